// libFuzzer target for what crosses the pipe between the plug-in and the Linux settings window: a
// change line must read back as written, and a settings state text, once read, must write a text
// that reads back to the same state; indices read must lie inside their lists.
#include "VisualSettingsChange.h"
#include "VisualSettingsState.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Vavavo;

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool inside(int32_t index, size_t count) {
    return index == VisualSettingsState::kNoSelection || (index >= 0 && static_cast<size_t>(index) < count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    VisualSettingsChange change;
    if (VisualSettingsChange::fromLine(text, change)) {
        check(change.isValid(), "a line read is a valid change");
        VisualSettingsChange again;
        check(VisualSettingsChange::fromLine(change.toLine(), again), "a change's line reads back");
        check(again.toLine() == change.toLine(), "a change's line reads back the same");
    }

    VisualSettingsState state;
    if (VisualSettingsState::fromText(text, state)) {
        check(inside(state.effectIndex, state.effectNames.size()), "effect index inside its list");
        // A stored face or size that the lists lack is an item of its page's list of its own.
        for (const VisualSettingsState::TextPage* page : {&state.track, &state.lyrics}) {
            check(inside(page->fontIndex, page->listedFonts(state.fontNames).size()),
                  "font index inside its list");
            check(inside(page->sizeIndex, page->listedSizes(state.fontSizes).size()),
                  "size index inside its list");
        }
        VisualSettingsState again;
        check(VisualSettingsState::fromText(state.toText(), again), "a state's text reads back");
        check(again.toText() == state.toText(), "a state's text reads back the same");
    }
    return 0;
}
