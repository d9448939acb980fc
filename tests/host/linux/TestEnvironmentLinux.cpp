// Linux: setenv.
#include "TestEnvironment.h"

#include <cstdlib>

// The 1 makes setenv replace a value already set.
void TestEnvironment::set(const char* name, const std::string& value) {
    setenv(name, value.c_str(), 1);
}
