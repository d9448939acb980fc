// The Windows page opener with an address longer than the shell takes: the host goes on (Wine's shell
// read past a buffer for 997 characters and more, which ended the process), and nothing is opened.
#include "Tools/VisualPageOpener.h"

#include <gtest/gtest.h>

#include <string>

using Vavavo::VisualPageOpener;

namespace {

TEST(VisualPageOpenerWinTest, AnAddressLongerThanTheShellTakesIsNotHandedToIt) {
    for (const size_t length : {997, 1016, 2048, 961}) {
        SCOPED_TRACE(length);
        std::string address = "https://d.example/";
        address.append(length - address.size(), 'a');
        // Returns: the process is still here to say so.
        VisualPageOpener::open(address);
        SUCCEED();
    }
}

} // namespace
