// Windows: _putenv_s, which the C run-time shared with the plug-in DLL reads back through getenv.
#include "TestEnvironment.h"

#include <cstdlib>

void TestEnvironment::set(const char* name, const std::string& value) {
    _putenv_s(name, value.c_str());
}
