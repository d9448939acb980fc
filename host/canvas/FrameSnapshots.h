#pragma once

#include <cstdint>
#include <string>

namespace DararizudHost {

class HostCanvas;

/// The frames a headless show saves as it goes: numbered PNG files (frame-0001.png, …) in a folder,
/// one every so much show time and one whenever something worth a picture happens. A window's show
/// saves none. Host thread.
class FrameSnapshots {
public:
    /// An empty folder saves nothing.
    FrameSnapshots(std::string folder, uint32_t everyMS);

    /// Makes the folder. False, saying why, when it cannot; then nothing is saved.
    bool prepare(std::string& error);

    /// The first regular frame is due everyMS after time.
    void startAt(int64_t time) { nextAtMS = time + everyMS; }

    /// The next call of saveIfDue saves, whatever the time.
    void want() { wanted = true; }

    /// Saves the canvas's frame when one is due at time, or at once when now is set; a saved frame
    /// starts the wait for the next regular one anew. False, saying why, when the frame could not
    /// be read or written: then the series ends, so that a full disk is one message, not one a frame.
    bool saveIfDue(HostCanvas* canvas, int64_t time, bool now, std::string& error);

    int saved() const { return count; }

private:
    std::string folder;
    uint32_t everyMS;
    int64_t nextAtMS = 0;
    bool wanted = false;
    int count = 0;
};

} // namespace DararizudHost
