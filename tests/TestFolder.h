#pragma once

// A folder of the test's own under the system's temporary folder, named so that test programs
// running at the same time (ctest -j, several build trees) never share one.
#include <chrono>
#include <filesystem>
#include <random>
#include <string>

inline std::filesystem::path uniqueTestFolder(const std::string& prefix) {
    std::random_device device;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::filesystem::temp_directory_path() /
           (prefix + std::to_string(device()) + "-" + std::to_string(now));
}
