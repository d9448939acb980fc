/*
 * Makes stereo test tones by running ffmpeg through the shell. The short makeTone passes empty
 * options to the long one, which builds the command, collects what ffmpeg prints and returns it in
 * the error text if the run fails. available() tells beforehand whether ffmpeg can be run.
 */
#include "GeneratedAudio.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace DararizudHost {

namespace {

// Single quotes make the path one word for the shell whatever it holds.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // A quote closes the word, adds an escaped quote and opens it again: it's becomes
        // 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

} // namespace

bool GeneratedAudio::available() {
    return std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0;
}

bool GeneratedAudio::makeTone(const std::string& path, double seconds, int frequencyHz, std::string& error) {
    return makeTone(path, seconds, frequencyHz, std::string(), error);
}

bool GeneratedAudio::makeTone(const std::string& path, double seconds, int frequencyHz,
                              const std::string& options, std::string& error) {
    char source[96];
    std::snprintf(source, sizeof source, "sine=frequency=%d:sample_rate=44100:duration=%.3f", frequencyHz,
                  seconds);
    // The options go in unquoted, so they may be several words, and after the input, so they apply
    // to the output file.
    const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i " +
                                std::string(source) + " -ac 2 " + options + " " + quoted(path) + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        error = "cannot start ffmpeg";
        return false;
    }
    std::string output;
    char buffer[256];
    // Reads to the end before pclose, so ffmpeg cannot block on a full pipe.
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    if (pclose(pipe) != 0) {
        error = "ffmpeg could not make " + path + ": " + output;
        return false;
    }
    return true;
}

} // namespace DararizudHost
