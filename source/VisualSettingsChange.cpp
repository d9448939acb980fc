/*
 * Builds settings changes, checks their values and converts them to and from one line of text. The
 * with... methods only fill in a change; isValid decides whether its value is allowed. Both toLine
 * and fromLine work from kControlWords, so a keyword and its value format are the same in both
 * directions. Reading passes each change through isValid before handing it over, whereas toLine
 * writes whatever the change holds.
 */
#include "VisualSettingsChange.h"

#include "VisualSettingsState.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Vavavo {

namespace {

using Control = VisualSettingsChange::Control;

// Selects the member that carries the value: number for kNumber and kSwitch, text for kText, color
// for kColor.
enum class ValueKind { kNumber, kSwitch, kText, kColor };

struct ControlWord {
    Control control;
    const char* keyword;
    ValueKind kind;
};

// Every control needs a row here: one without it would be written under the first row's keyword
// and could not be read back. Keywords must hold no space, because fromLine splits at the first
// one.
constexpr ControlWord kControlWords[] = {
    {Control::kPage, "page", ValueKind::kNumber},
    {Control::kCoverEffect, "effect", ValueKind::kText},
    {Control::kCoverReflection, "reflection", ValueKind::kSwitch},
    {Control::kCoverShown, "cover", ValueKind::kSwitch},
    {Control::kTrackFont, "track-font", ValueKind::kText},
    {Control::kTrackFontSize, "track-size", ValueKind::kNumber},
    {Control::kTrackColor, "track-color", ValueKind::kColor},
    {Control::kTrackShown, "track", ValueKind::kSwitch},
    {Control::kLyricsFont, "lyrics-font", ValueKind::kText},
    {Control::kLyricsFontSize, "lyrics-size", ValueKind::kNumber},
    {Control::kLyricsColor, "lyrics-color", ValueKind::kColor},
    {Control::kLyricsAlignment, "lyrics-alignment", ValueKind::kText},
    {Control::kLyricsShown, "lyrics", ValueKind::kSwitch},
    {Control::kCheckForUpdate, "update", ValueKind::kSwitch},
    {Control::kLyricsTimed, "lyrics-timed", ValueKind::kSwitch},
};

const ControlWord& wordOf(Control control) {
    for (const ControlWord& word : kControlWords) {
        if (word.control == control) {
            return word;
        }
    }
    return kControlWords[0];
}

// Length is counted in bytes. The unsigned cast keeps UTF-8 bytes from 0x80 up from looking
// negative and so below 0x20. Refusing control characters also keeps a name on a single line in
// toLine.
bool isFontName(const std::string& name) {
    if (name.empty() || name.size() > VisualSettingsChange::kMaxTextLength) {
        return false;
    }
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Checks only the fixed list, so a size that was stored by hand and is not in it cannot be chosen
// through a change.
bool isOfferedSize(int32_t size) {
    const std::vector<int32_t>& sizes = VisualSettingsState::getFontSizes();
    return std::find(sizes.begin(), sizes.end(), size) != sizes.end();
}

// Whole decimal numbers only: no sign, blanks or trailing text.
bool parseNumber(const std::string& text, int32_t& number) {
    // Nine digits reach 999999999 at most, which fits in 32 bits, so strtol cannot overflow.
    // Leading zeros pass: "012" is 12.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    number = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
    return true;
}

bool parseColor(const std::string& text, uint32_t& color) {
    // The digits are checked first because strtoul by itself would also take blanks, a sign or a
    // "0x" prefix. "#ff8000" becomes 0xff8000.
    if (text.size() != 7 || text[0] != '#' || !std::all_of(text.begin() + 1, text.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        })) {
        return false;
    }
    color = static_cast<uint32_t>(std::strtoul(text.c_str() + 1, nullptr, 16));
    return true;
}

} // namespace

// The members not set keep their defaults, and the value is not checked here.
VisualSettingsChange VisualSettingsChange::withNumber(Control control, int32_t number) {
    VisualSettingsChange change;
    change.control = control;
    change.number = number;
    return change;
}

VisualSettingsChange VisualSettingsChange::withText(Control control, const std::string& text) {
    VisualSettingsChange change;
    change.control = control;
    change.text = text;
    return change;
}

VisualSettingsChange VisualSettingsChange::withColor(Control control, uint32_t color) {
    VisualSettingsChange change;
    change.control = control;
    change.color = color;
    return change;
}

bool VisualSettingsChange::isValid() const {
    switch (control) {
    case Control::kPage:
        return number >= 0 && number < VisualSettingsState::kPageCount;
    case Control::kCoverEffect: {
        const std::vector<std::string>& names = VisualSettingsState::getEffectNames();
        return std::find(names.begin(), names.end(), text) != names.end();
    }
    case Control::kCoverReflection:
    case Control::kCoverShown:
    case Control::kTrackShown:
    case Control::kLyricsShown:
    case Control::kCheckForUpdate:
    case Control::kLyricsTimed:
        return number == 0 || number == 1;
    case Control::kTrackFont:
    case Control::kLyricsFont:
        return isFontName(text);
    case Control::kTrackFontSize:
    case Control::kLyricsFontSize:
        return isOfferedSize(number);
    case Control::kTrackColor:
    case Control::kLyricsColor:
        return color <= 0xffffffu;
    case Control::kLyricsAlignment:
        return text == "left" || text == "center";
    }
    // Reached only by a control value outside the enumeration.
    return false;
}

const char* VisualSettingsChange::getKeyword() const {
    return wordOf(control).keyword;
}

std::string VisualSettingsChange::toLine() const {
    const ControlWord& word = wordOf(control);
    std::string line = std::string(word.keyword) + " ";
    switch (word.kind) {
    case ValueKind::kNumber:
    case ValueKind::kSwitch:
        line += std::to_string(number);
        break;
    case ValueKind::kText:
        line += text;
        break;
    case ValueKind::kColor: {
        char hex[8];
        // The mask holds the value to six digits, which with '#' and the terminator fill the eight
        // bytes exactly.
        std::snprintf(hex, sizeof(hex), "#%06x", static_cast<unsigned>(color & 0xffffffu));
        line += hex;
        break;
    }
    }
    return line;
}

bool VisualSettingsChange::fromLine(const std::string& line, VisualSettingsChange& change) {
    std::string body = line;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) {
        body.pop_back();
    }
    // Only the first space separates, so "track-font DejaVu Sans" keeps the space inside the font
    // name. A line with a keyword alone is refused.
    const size_t blank = body.find(' ');
    if (blank == std::string::npos) {
        return false;
    }
    const std::string keyword = body.substr(0, blank);
    const std::string value = body.substr(blank + 1);
    for (const ControlWord& word : kControlWords) {
        // Keywords are compared whole, so "track" does not match "track-size".
        if (keyword != word.keyword) {
            continue;
        }
        // Filled in apart from the caller's change, which is assigned only after both checks pass.
        VisualSettingsChange read;
        read.control = word.control;
        bool parsed = false;
        switch (word.kind) {
        case ValueKind::kNumber:
        case ValueKind::kSwitch:
            parsed = parseNumber(value, read.number);
            break;
        case ValueKind::kText:
            read.text = value;
            parsed = true;
            break;
        case ValueKind::kColor:
            parsed = parseColor(value, read.color);
            break;
        }
        // Parsing checks the form and isValid the range: "reflection 2" parses as a number but is
        // refused, since a switch is 0 or 1.
        if (!parsed || !read.isValid()) {
            return false;
        }
        change = read;
        return true;
    }
    return false;
}

} // namespace Vavavo
