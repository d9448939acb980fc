#pragma once

#include <cstdio>
#include <string>

namespace DararizudHost {

/// The messages of the libraries the host reads and writes media with (FFmpeg, TagLib) as the host's
/// own lines, each naming the file the library was working on:
///   dararizud-host: song.mp3: FFmpeg: Header missing
/// A file gets at most kLinesPerFile of them, then one line that says the rest are left out.
/// Linux routes FFmpeg's log and TagLib's debug output; Windows has neither library.
class LibraryMessages {
public:
    static constexpr int kLinesPerFile = 5;

    /// Sends the libraries' messages to out from now on; null gives them back their own output.
    static void install(std::FILE* out);

    /// While one lives, library messages are about this file (the latest one made, on any thread:
    /// the libraries' own threads log too). The one before comes back when it ends.
    class Subject {
    public:
        explicit Subject(const std::string& file);
        ~Subject();
        Subject(const Subject&) = delete;
        Subject& operator=(const Subject&) = delete;

    private:
        std::string previous;
    };
};

} // namespace DararizudHost
