// Linux: /proc/PID/status for VmRSS and Threads, /proc/PID/fd for the open descriptors.
#include "ProcessProbe.h"

#include <dirent.h>

#include <fstream>
#include <sstream>

namespace DararizudEndurance {

namespace {

// Reads the file line by line and picks two fields by their first word; from "VmRSS: 81234 kB" it
// takes 81234 and leaves the unit.
bool readStatus(const std::string& folder, int64_t& rssKiB, int64_t& threads, std::string& error) {
    std::ifstream status(folder + "/status");
    if (!status) {
        error = "cannot read " + folder + "/status";
        return false;
    }
    // Below any real value, so a field that never turned up is noticed after the loop. A process
    // that has ended but is not yet waited for still has a status file, without VmRSS.
    rssKiB = -1;
    threads = -1;
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "VmRSS:") {
            words >> rssKiB;
        } else if (key == "Threads:") {
            words >> threads;
        }
    }
    if (rssKiB < 0 || threads < 0) {
        error = folder + "/status has no VmRSS or Threads (the process has ended?)";
        return false;
    }
    return true;
}

bool countDescriptors(const std::string& folder, int64_t& count, std::string& error) {
    DIR* fds = opendir((folder + "/fd").c_str());
    if (fds == nullptr) {
        error = "cannot list " + folder + "/fd";
        return false;
    }
    count = 0;
    while (const dirent* entry = readdir(fds)) {
        // Skips the entries "." and ".."; the others are named by descriptor number. When a
        // process lists itself, the descriptor opendir holds is counted too.
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(fds);
    return true;
}

bool sampleFolder(const std::string& folder, ProcessSample& sample, std::string& error) {
    int64_t rss = 0;
    int64_t threads = 0;
    int64_t descriptors = 0;
    if (!readStatus(folder, rss, threads, error) || !countDescriptors(folder, descriptors, error)) {
        return false;
    }
    // Must keep the order of measures(), as readers match the two by index. The sample stays
    // untouched when either reading failed.
    sample.values = {rss, descriptors, threads};
    return true;
}

} // namespace

const std::vector<ProcessMeasure>& ProcessProbe::measures() {
    static const std::vector<ProcessMeasure> list = {
        {"rss", "KiB", true}, {"fds", "", false}, {"threads", "", false}};
    return list;
}

bool ProcessProbe::sampleSelf(ProcessSample& sample, std::string& error) {
    return sampleFolder("/proc/self", sample, error);
}

bool ProcessProbe::sampleProcess(long pid, ProcessSample& sample, std::string& error) {
    return sampleFolder("/proc/" + std::to_string(pid), sample, error);
}

} // namespace DararizudEndurance
