#pragma once

#include "VisualHostProtocol.h"

#include <string>
#include <vector>

namespace DararizudHost {

/// UTF-8 text to the protocol's counted UTF-16 strings.
class CountedStringEncoder {
public:
    static constexpr size_t kMaximumCount = 255;

    /// Fills the counted string: the count in the first unit, then at most 255 UTF-16 units, the
    /// rest zero. Ill-formed UTF-8 becomes U+FFFD (one per maximal ill-formed subpart); text that
    /// does not fit is cut after the last whole character. Returns whether all of it fit.
    static bool encode(const std::string& utf8, VisualCountedString& out);

    /// UTF-16 of the text, with the same replacement of ill-formed sequences.
    static std::vector<VisualUniChar> toUTF16(const std::string& utf8);

    /// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
    static bool isWellFormedUTF8(const std::string& text);

    /// Code points of the text; ill-formed subparts become U+FFFD and count in replaced.
    static std::vector<uint32_t> decodeUTF8(const std::string& text, size_t* replaced = nullptr);
};

} // namespace DararizudHost
