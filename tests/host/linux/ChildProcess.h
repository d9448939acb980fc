#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

/// A program a test runs beside itself, its standard output and error into files of the test's.
/// Ended (SIGTERM, then SIGKILL) and waited for when the object goes.
class ChildProcess {
public:
    /// outputPath, errorPath: files for standard output and error ("" for /dev/null).
    ChildProcess(const std::vector<std::string>& arguments, const std::string& outputPath = "",
                 const std::string& errorPath = "");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool isStarted() const { return child > 0; }
    /// Sends the signal; then waits up to timeoutMS for the end. The exit status, or -1 when it did
    /// not end (or ended by a signal).
    int stop(int signal, int timeoutMS = 10000);

private:
    pid_t child = -1;
    int exitStatus = -1;
};
