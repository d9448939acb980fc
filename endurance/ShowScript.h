#pragma once

#include "CoverSet.h"

#include <string>
#include <vector>

namespace DararizudEndurance {

/// Writes the host script of an endurance show: a track change every ten seconds of show, covers
/// of every format and size, lyrics of 0 to 300 lines, pauses, seeks, canvas size changes and a
/// switch of the cover effect (a reload of the visualizer) every three minutes. After each show
/// minute it prints a marker line, kMinuteMarker and the minute, at which the caller samples the host.
class ShowScript {
public:
    static constexpr const char* kMinuteMarker = "endurance-minute ";
    /// Minutes in which the show passes through every effect, size, cover and lyrics; after them it
    /// repeats itself exactly, so minute m + 21 is in the state of minute m.
    static constexpr int kCycleMinutes = 21;

    /// Writes the lyrics files the show refers to into folder; false with the reason in error.
    bool writeLyrics(const std::string& folder, std::string& error);

    /// The script for the given show length.
    std::string compose(int minutes, const std::vector<CoverSet::Cover>& covers) const;

private:
    std::vector<std::string> lyricsFiles; // "" for a track without lyrics
};

} // namespace DararizudEndurance
