#pragma once

#include "media/MediaTrack.h"
#include "scripts/ScriptRunner.h"

#include <cstdio>
#include <string>

namespace DararizudHost {

/// A show's side of the protocol, on top of the script runner: a canvas with the plug-in shown on
/// it, tracks started the way a media player starts them ("Vply" for the first, "Ctrk" for the
/// ones after it), and cover art sent whenever the plug-in asks for it ("rart"). Host thread.
class ShowSession {
public:
    struct Settings {
        std::string pluginPath;
        PluginMainProc entryPoint = nullptr; // when set: the plug-in linked into this process
        std::FILE* output = stdout;
        std::FILE* diagnostics = stderr;
        std::FILE* trace = nullptr;
        bool settledWork = false; // headless: the plug-in settles its workers each frame (renders)
    };

    explicit ShowSession(const Settings& settings);
    ~ShowSession();
    ShowSession(const ShowSession&) = delete;
    ShowSession& operator=(const ShowSession&) = delete;

    /// Makes the canvas (a window, or headless), initialises the plug-in and shows it.
    bool open(bool window, uint32_t width, uint32_t height, std::string& error);

    /// Fills the track block, plays it (the first track) or changes to it, and answers the
    /// plug-in's request for its cover.
    bool startTrack(const MediaTrack& track, std::string& error);

    /// Runs one command of the given kind (number: its count or position).
    bool run(ScriptCommand::Kind kind, std::string& error, uint32_t number = 0);

    /// Sends the cover of the current track if the plug-in asked for it since the last time.
    bool answerCoverArtRequests(std::string& error);

    /// Switches the window to full screen or back, as a player does: the plug-in is hidden and
    /// shown again on the changed window ("Vdct", then "Vact" with the full-screen bit or without).
    bool toggleFullScreen(std::string& error);

    /// What a key of the window did to the view, whoever drives the show.
    enum class ViewKey {
        Other,    // not a key of the view's
        Answered, // f or F11 switched full screen, Escape left it (or there was none to leave)
        Failed,   // the switch failed: error says why
        Quit      // q: the listener ends the show
    };
    ViewKey answerViewKey(uint32_t key, std::string& error);

    /// The track block of "Vply" and "Ctrk" for a track.
    static ScriptCommand trackCommand(const MediaTrack& track);

    /// Stops playing and ends the session ("vstp", "Vdct", the two "clr "). Safe to call twice.
    void close();

    ScriptRunner& runner() { return scriptRunner; }
    const ScriptRunner& runner() const { return scriptRunner; }

private:
    ScriptRunner scriptRunner;
    const MediaTrack* currentTrack = nullptr;
    int answeredRequests = 0;
    bool playing = false;
    bool closed = false;
};

} // namespace DararizudHost
