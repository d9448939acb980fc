#include "ShowScript.h"

#include <fstream>
#include <sstream>

namespace DararizudEndurance {

namespace {

constexpr int kTracksPerMinute = 6;  // a change every ten seconds
constexpr int kTracksPerEffect = 18; // an effect switch every three minutes
constexpr int kTracksPerCycle = ShowScript::kCycleMinutes * kTracksPerMinute;
static_assert(kTracksPerCycle == 7 * kTracksPerEffect, "seven effects a cycle");
const char* const kEffects[] = {"Flag", "Cuboid", "Kaleidoscope", "Vertigo", "Slide", "Plasma", "None"};
// Seven sizes, one every six tracks: 42 tracks, a third of a cycle.
const char* const kSizes[] = {"1024x576", "320x180", "1280x720", "480x480", "800x450", "640x360", "960x540"};
constexpr int kTracksPerSize = 6;
static_assert(kTracksPerCycle % (kTracksPerSize * 7) == 0, "the sizes repeat with the cycle");
// Covers and lyrics are picked from runs of tracks that divide the cycle too, so that every minute of
// a cycle meets the state of the same minute of the cycle before: memory is compared like for like.
constexpr int kCoverRun = 14;
constexpr int kLyricsRun = 7;
constexpr int kNoCoverEvery = 9;
static_assert(kTracksPerCycle % kCoverRun == 0 && kTracksPerCycle % kLyricsRun == 0 &&
                  kTracksPerCycle % kNoCoverEvery == 0 && kTracksPerCycle % 6 == 0,
              "every choice repeats with the cycle");

std::string lyricsLine(int line) {
    // Short and long lines (the long ones wrap), some with accents and other scripts.
    static const char* const words[] = {"the",   "sea",    "wind", "Shenandoah", "rolling",   "river", "away",
                                        "bound", "across", "wide", "Mätrosen",   "Überfahrt", "ночь",  "海"};
    std::string text;
    const int length = 1 + (line * 7) % 23;
    for (int w = 0; w < length; ++w) {
        text += (w == 0 ? "" : " ") + std::string(words[(line * 3 + w * 5) % 14]);
    }
    return text;
}

} // namespace

bool ShowScript::writeLyrics(const std::string& folder, std::string& error) {
    lyricsFiles.clear();
    for (int lines : {0, 1, 12, 60, 300}) {
        if (lines == 0) {
            lyricsFiles.emplace_back();
            continue;
        }
        const std::string path = folder + "/lyrics-" + std::to_string(lines) + ".txt";
        std::ofstream file(path, std::ios::binary);
        for (int line = 0; line < lines; ++line) {
            // A blank line between verses, as lyrics have.
            file << (line % 8 == 7 ? std::string() : lyricsLine(line)) << '\n';
        }
        if (!file.flush()) {
            error = "cannot write " + path;
            return false;
        }
        lyricsFiles.push_back(path);
    }
    return true;
}

std::string ShowScript::compose(int minutes, const std::vector<CoverSet::Cover>& covers) const {
    std::ostringstream s;
    s << "# An endurance show of " << minutes << " minutes.\n"
      << "canvas headless 640x360\neffect None\ninit\nactivate\n"
      << "print " << kMinuteMarker << "0 time={time} frames={frames}\n";
    const int tracks = minutes * kTracksPerMinute;
    bool playing = false;
    for (int t = 0; t < tracks; ++t) {
        if (t > 0 && t % kTracksPerEffect == 0) {
            // The user picks another effect in the settings: the player reloads the visualizer.
            s << "stop\ndeactivate\ncleanup\neffect " << kEffects[(t / kTracksPerEffect - 1) % 7]
              << "\ninit\nactivate\n";
            playing = false;
        }
        const uint32_t total = 10000 + static_cast<uint32_t>(t) * 7919u % 600000u;
        s << "track name=\"Endurance track " << t + 1 << "\" artist=\"Artist " << t % 7 + 1
          << "\" album=\"Album " << t % 11 + 1 << "\" total=" << total << "\n";
        const std::string& lyrics =
            lyricsFiles.empty() ? std::string() : lyricsFiles[size_t(t % kLyricsRun) % lyricsFiles.size()];
        s << "lyrics " << (lyrics.empty() ? std::string("none") : "\"" + lyrics + "\"") << "\n";
        s << (playing ? "change\n" : "play\n");
        playing = true;
        if (covers.empty() || t % kNoCoverEvery == kNoCoverEvery - 1) {
            s << "coverart none\n";
        } else {
            const CoverSet::Cover& cover = covers[size_t(t % kCoverRun) % covers.size()];
            s << "coverart \"" << cover.path << "\" format " << cover.format << "\n";
        }
        // Ten seconds of show at the plug-in's 30 Hz, with something happening in most tracks.
        switch (t % 6) {
        case 0:
            s << "pulse 300\n";
            break;
        case 1: // a pause of two seconds
            s << "pulse 90\nstop\nwait 2000\nplay\npulse 150\n";
            break;
        case 2: // a seek forward
            s << "pulse 120\nposition " << total / 2 << "\npulse 180\n";
            break;
        case 3: // the window changes size
            s << "pulse 150\nresize " << kSizes[(t / kTracksPerSize) % 7] << "\nframe-changed\npulse 150\n";
            break;
        case 4: // a redraw, and pulses without audio data
            s << "pulse 150\ndraw\npulse-nodata 150\n";
            break;
        default: // a seek back to the start
            s << "pulse 100\nposition 0\npulse 200\n";
            break;
        }
        if ((t + 1) % kTracksPerMinute == 0) {
            s << "print " << kMinuteMarker << (t + 1) / kTracksPerMinute << " time={time} frames={frames}\n";
        }
    }
    // Ten more seconds of show: the host is still there while the last minute is sampled.
    s << "pulse 300\nstop\ndeactivate\ncleanup\n";
    return s.str();
}

} // namespace DararizudEndurance
