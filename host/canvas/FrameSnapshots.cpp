/*
 * Saves headless frames as numbered files, at a regular interval or on request. An empty folder
 * name is the off switch: a failure in prepare or saveIfDue clears it, so later calls succeed
 * without saving.
 */
#include "canvas/FrameSnapshots.h"

#include "canvas/HostCanvas.h"
#include "media/FrameWriter.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace DararizudHost {

FrameSnapshots::FrameSnapshots(std::string folderIn, uint32_t everyMSIn)
    : folder(std::move(folderIn)), everyMS(everyMSIn) {}

bool FrameSnapshots::prepare(std::string& error) {
    if (folder.empty()) {
        return true;
    }
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code) {
        error = "cannot make the folder '" + folder + "' for frames: " + code.message();
        folder.clear();
        return false;
    }
    return true;
}

bool FrameSnapshots::saveIfDue(HostCanvas* canvas, int64_t time, bool now, std::string& error) {
    if (folder.empty() || canvas == nullptr || !canvas->isHeadless()) {
        return true;
    }
    if (!now && !wanted && time < nextAtMS) {
        return true;
    }
    wanted = false;
    // Counted from this save, not from the old due time: with everyMS 1000, a forced save at 2500
    // puts the next at 3500.
    nextAtMS = time + everyMS;
    char name[32];
    // count grows only after a successful write, so the numbers have no gaps.
    std::snprintf(name, sizeof name, "frame-%04d.png", count + 1);
    const std::string path = (std::filesystem::path(folder) / name).string();
    HostFrame frame;
    if (!canvas->captureFrame(frame, error) || !FrameWriter::writePng(frame, path, error)) {
        folder.clear();
        return false;
    }
    ++count;
    return true;
}

} // namespace DararizudHost
