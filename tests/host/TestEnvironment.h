#pragma once

#include <string>

/// Sets environment variables of the test process, which a plug-in loaded into it reads.
class TestEnvironment {
public:
    static void set(const char* name, const std::string& value);
};
