/*
 * Turns either the built-in songs or a list of audio files into a ShowPlan. The demo gets three
 * fixed steps, while files give tracks only; an unreadable file is reported and passed over, so
 * the rest still play.
 */
#include "shows/ShowPlanMaker.h"

#include "media/MediaTagReader.h"
#include "shows/DemoTracks.h"

namespace DararizudHost {

bool ShowPlanMaker::demo(ShowPlan& plan, std::string& error) {
    plan.tracks = DemoTracks::tracks(error);
    plan.steps.clear();
    // Checked before the steps are made, because they refer to tracks by index and the length of
    // track 1 is read below.
    if (plan.tracks.size() < 4) {
        if (error.empty()) {
            error = "the demo has too few tracks";
        }
        return false;
    }
    using Action = ShowStep::Action;
    plan.steps.push_back(ShowStep{0, 12000, Action::Pause, 4000});
    const uint32_t second = plan.tracks[1].lengthInMS;
    // Jumps to 15 s before the end: a length of 47000 gives 32000. For a track of 15 s or less the
    // target is 0, as the unsigned subtraction would wrap.
    plan.steps.push_back(ShowStep{1, 10000, Action::Seek, second > 15000 ? second - 15000 : 0});
    plan.steps.push_back(ShowStep{2, 15000, Action::Next, 0});
    return true;
}

ShowPlan ShowPlanMaker::fromFiles(const std::vector<std::string>& paths, std::FILE* diagnostics,
                                  bool& allRead) {
    ShowPlan plan;
    allRead = true;
    for (const std::string& path : paths) {
        MediaTrack track;
        std::string error;
        if (!MediaTagReader::read(path, track, error)) {
            std::fprintf(diagnostics, "dararizud-host: %s\n", error.c_str());
            allRead = false;
            continue;
        }
        for (const std::string& problem : track.problems) {
            std::fprintf(diagnostics, "dararizud-host: %s\n", problem.c_str());
            allRead = false;
        }
        // A length of 0 would end the track at once, since the player runs while the position is
        // below the length. Filling it in leaves allRead as it is.
        if (track.lengthInMS == 0) {
            std::fprintf(diagnostics, "dararizud-host: %s: its length is unknown; it plays %u s\n",
                         path.c_str(), kUnknownLengthInMS / 1000);
            track.lengthInMS = kUnknownLengthInMS;
        }
        plan.tracks.push_back(std::move(track));
    }
    return plan;
}

} // namespace DararizudHost
