// A fake media player in a process of its own, for tests that need a player another process owns:
//   dararizud_fake_mpris_player BUSNAME METADATA
// Prints "ready" (or the reason it is not) on a line, then plays until its standard input closes.
#include "FakeMprisPlayer.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BUSNAME METADATA\n", argv[0]);
        return 2;
    }
    FakeMprisPlayer player(argv[1], argv[2]);
    std::printf("%s\n", player.isReady() ? "ready" : player.failure().c_str());
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return player.isReady() ? 0 : 1;
}
