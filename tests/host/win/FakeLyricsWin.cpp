// Windows: the fake plug-in reads no lyrics yet.
#include "FakeLyrics.h"

bool FakeLyrics::read(std::string&, std::string& problem) {
    problem = "not on Windows";
    return false;
}
