#pragma once

#include "ProcessSample.h"

#include <string>
#include <vector>

namespace DararizudEndurance {

/// Reads what a process holds: memory, kernel objects and threads. One implementation per platform:
/// /proc on Linux (resident memory, open descriptors, threads); the Win32 process functions on
/// Windows (working set and private bytes, handles, GDI and USER objects, threads).
class ProcessProbe {
public:
    /// What sample() gives, in its order.
    static const std::vector<ProcessMeasure>& measures();

    /// This process.
    static bool sampleSelf(ProcessSample& sample, std::string& error);

#ifndef _WIN32
    /// Another process of ours (Linux only), by its id.
    static bool sampleProcess(long pid, ProcessSample& sample, std::string& error);
#else
    /// Whether a library of that path (or file name) is still loaded in this process (Windows only: a
    /// worker thread of the plug-in keeps its library loaded until it ends).
    static bool isLibraryLoaded(const std::string& path);
#endif
};

} // namespace DararizudEndurance
