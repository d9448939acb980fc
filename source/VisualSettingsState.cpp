/*
 * Turns a settings state into lines of text and back, and works out the list items that its font
 * and size indexes count in. Writing goes through toText, which hands each text page to a shared
 * helper. Reading goes through fromText, which fills a fresh state line by line using small strict
 * parsers and checks the indexes once everything has been read. Those checks call the same
 * list-building methods that give the items, so an index means the same row on both sides. A
 * keyword added to the writer needs a matching branch in the reader, which refuses unknown ones.
 */
#include "VisualSettingsState.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace Vavavo {

namespace {

// The name is the prefix that fromText uses to choose the page, as in "track-font-index 0"; the
// bare name carries the shown switch.
void writeTextPage(std::ostringstream& out, const char* name, const VisualSettingsState::TextPage& page) {
    // Room for '#', six digits and the terminator; the mask below keeps the number to six digits,
    // so 0x00ff80 becomes "#00ff80".
    char color[8];
    std::snprintf(color, sizeof(color), "#%06x", static_cast<unsigned>(page.color & 0xffffffu));
    out << name << "-font-index " << page.fontIndex << '\n'
        << name << "-size-index " << page.sizeIndex << '\n'
        << name << "-color " << color << '\n'
        << name << ' ' << (page.shown ? 1 : 0) << '\n';
    // The unlisted lines are left out when unset because fromText refuses an empty face and a size
    // of 0.
    if (!page.unlistedFont.empty()) {
        out << name << "-unlisted-font " << page.unlistedFont << '\n';
    }
    if (!page.unlistedFontFace.empty()) {
        out << name << "-unlisted-face " << page.unlistedFontFace << '\n';
    }
    if (page.unlistedSize != 0) {
        out << name << "-unlisted-size " << page.unlistedSize << '\n';
    }
}

// Names travel one to a line.
bool isOneLine(const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos;
}

// Accepts a leading minus, since kNoSelection travels as "-1". On refusal the number keeps its
// former value.
bool parseInteger(const std::string& text, int32_t& number) {
    if (text.empty() || text.size() > 10) {
        return false;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // A rest after the digits, as in "12px", is refused. strtol alone would skip a leading blank
    // and accept a plus sign.
    if (end == nullptr || *end != '\0' || text[0] == ' ' || text[0] == '+') {
        return false;
    }
    number = static_cast<int32_t>(value);
    return true;
}

bool parseSwitch(const std::string& text, bool& value) {
    if (text != "0" && text != "1") {
        return false;
    }
    value = text == "1";
    return true;
}

bool parseColor(const std::string& text, uint32_t& color) {
    // With the length and all six digits checked first, the conversion below has nothing left to
    // reject.
    if (text.size() != 7 || text[0] != '#' ||
        text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) {
        return false;
    }
    color = static_cast<uint32_t>(std::strtoul(text.c_str() + 1, nullptr, 16));
    return true;
}

// With a count of 0 only kNoSelection can pass. The sign is tested before the cast, which would
// turn a negative index into a huge one.
bool isIndexOf(int32_t index, size_t count, bool noneAllowed) {
    return (noneAllowed && index == VisualSettingsState::kNoSelection) ||
           (index >= 0 && static_cast<size_t>(index) < count);
}

} // namespace

std::vector<std::string>
VisualSettingsState::TextPage::listedFonts(const std::vector<std::string>& installed) const {
    std::vector<std::string> items;
    if (!unlistedFont.empty()) {
        // The resolved face is added only when it tells the reader something new, so a face
        // resolving to itself shows its name once.
        items.push_back(unlistedFontFace.empty() || unlistedFontFace == unlistedFont
                            ? unlistedFont
                            : unlistedFont + " (" + unlistedFontFace + ")");
    }
    items.insert(items.end(), installed.begin(), installed.end());
    return items;
}

std::string VisualSettingsState::TextPage::fontAt(const std::vector<std::string>& installed,
                                                  int32_t index) const {
    if (index < 0) {
        return std::string();
    }
    // Undoes the shift made by listedFonts: with an unlisted face, index 0 is that face without
    // the bracketed label, and index 3 is installed[2].
    if (!unlistedFont.empty()) {
        if (index == 0) {
            return unlistedFont;
        }
        --index;
    }
    return static_cast<size_t>(index) < installed.size() ? installed[static_cast<size_t>(index)]
                                                         : std::string();
}

std::vector<int32_t> VisualSettingsState::TextPage::listedSizes(const std::vector<int32_t>& sizes) const {
    std::vector<int32_t> items = sizes;
    // A size already present is not added twice, which would shift later indexes. With 12, 16, ...
    // 136 and an unlisted 50, the 50 lands at index 10, between 48 and 52. The binary search
    // relies on ascending sizes.
    if (unlistedSize > 0 && std::find(items.begin(), items.end(), unlistedSize) == items.end()) {
        items.insert(std::upper_bound(items.begin(), items.end(), unlistedSize), unlistedSize);
    }
    return items;
}

const std::vector<std::string>& VisualSettingsState::getEffectNames() {
    static const std::vector<std::string> names = {"None",         "Flag",    "Cuboid",
                                                   "Kaleidoscope", "Vertigo", "Slide"};
    return names;
}

const std::vector<int32_t>& VisualSettingsState::getFontSizes() {
    static const std::vector<int32_t> sizes = [] {
        std::vector<int32_t> list;
        for (int32_t size = 12; size < 140; size += 4) {
            list.push_back(size);
        }
        return list;
    }();
    return sizes;
}

std::string VisualSettingsState::toText() const {
    std::ostringstream out;
    out << "page " << page << '\n';
    for (const std::string& name : effectNames) {
        out << "effect-item " << name << '\n';
    }
    out << "effect-index " << effectIndex << '\n'
        << "reflection " << (reflection ? 1 : 0) << '\n'
        << "reflection-visible " << (reflectionVisible ? 1 : 0) << '\n'
        << "cover " << (coverShown ? 1 : 0) << '\n';
    for (const std::string& name : fontNames) {
        out << "font-item " << name << '\n';
    }
    for (int32_t size : fontSizes) {
        out << "size-item " << size << '\n';
    }
    writeTextPage(out, "track", track);
    writeTextPage(out, "lyrics", lyrics);
    out << "lyrics-alignment-index " << lyricsAlignment << '\n'
        << "lyrics-timed " << (lyricsTimed ? 1 : 0) << '\n'
        << "update " << (checkForUpdate ? 1 : 0) << '\n'
        << "end\n";
    return out.str();
}

bool VisualSettingsState::fromText(const std::string& text, VisualSettingsState& state) {
    // Everything is read into this local, so an early return leaves the caller's state alone.
    // Scalars without a line keep their defaults.
    VisualSettingsState read;
    std::istringstream in(text);
    std::string line;
    bool ended = false;
    while (!ended && std::getline(in, line)) {
        if (line == "end") {
            ended = true;
            break;
        }
        // Only the first blank separates, so "font-item DejaVu Sans" keeps the whole face name.
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) {
            return false;
        }
        const std::string keyword = line.substr(0, blank);
        const std::string value = line.substr(blank + 1);
        int32_t number = 0;
        bool ok = true;
        if (keyword == "effect-item") {
            read.effectNames.push_back(value);
        } else if (keyword == "font-item") {
            read.fontNames.push_back(value);
        } else if (keyword == "size-item") {
            ok = parseInteger(value, number) && number > 0;
            read.fontSizes.push_back(number);
        } else if (keyword == "page") {
            ok = parseInteger(value, read.page) && read.page >= 0 && read.page < kPageCount;
        } else if (keyword == "effect-index") {
            ok = parseInteger(value, read.effectIndex);
        } else if (keyword == "reflection") {
            ok = parseSwitch(value, read.reflection);
        } else if (keyword == "reflection-visible") {
            ok = parseSwitch(value, read.reflectionVisible);
        } else if (keyword == "cover") {
            ok = parseSwitch(value, read.coverShown);
        } else if (keyword == "lyrics-timed") {
            ok = parseSwitch(value, read.lyricsTimed);
        } else if (keyword == "update") {
            ok = parseSwitch(value, read.checkForUpdate);
        } else if (keyword == "lyrics-alignment-index") {
            ok = parseInteger(value, read.lyricsAlignment) && read.lyricsAlignment >= kNoSelection &&
                 read.lyricsAlignment <= 1;
        } else {
            // Tests the start of the keyword, so "lyrics-timed" and "lyrics-alignment-index" must
            // be handled above; here they would be taken for page fields and refused.
            TextPage* page = keyword.rfind("track", 0) == 0    ? &read.track
                             : keyword.rfind("lyrics", 0) == 0 ? &read.lyrics
                                                               : nullptr;
            const std::string field = page == nullptr ? std::string() : keyword.substr(keyword.find('-') + 1);
            if (page == nullptr) {
                ok = false;
            } else if (keyword == "track" || keyword == "lyrics") {
                ok = parseSwitch(value, page->shown);
            } else if (field == "font-index") {
                ok = parseInteger(value, page->fontIndex);
            } else if (field == "size-index") {
                ok = parseInteger(value, page->sizeIndex);
            } else if (field == "color") {
                ok = parseColor(value, page->color);
            } else if (field == "unlisted-font") {
                page->unlistedFont = value;
                ok = !value.empty() && isOneLine(value);
            } else if (field == "unlisted-face") {
                page->unlistedFontFace = value;
                ok = !value.empty() && isOneLine(value);
            } else if (field == "unlisted-size") {
                ok = parseInteger(value, page->unlistedSize) && page->unlistedSize > 0;
            } else {
                ok = false;
            }
        }
        if (!ok) {
            return false;
        }
    }
    // Index ranges wait until the end because toText writes a page's font index before its
    // unlisted face, which lengthens the list by one: with three installed fonts, index 3 is valid
    // only if that face is present. Text that stops before "end" is refused as incomplete.
    if (!ended || !isIndexOf(read.effectIndex, read.effectNames.size(), true)) {
        return false;
    }
    for (const TextPage* page : {&read.track, &read.lyrics}) {
        if (!isIndexOf(page->fontIndex, page->listedFonts(read.fontNames).size(), true) ||
            !isIndexOf(page->sizeIndex, page->listedSizes(read.fontSizes).size(), true)) {
            return false;
        }
    }
    state = std::move(read);
    return true;
}

} // namespace Vavavo
