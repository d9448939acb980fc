#pragma once

#include <cstddef>
#include <cstdint>

namespace Vavavo {

/// The system's UTF-8 / UTF-16 conversion. Windows: MultiByteToWideChar and WideCharToMultiByte
/// with code page UTF-8 and no flags. Linux: a decoder with the same results: every ill-formed
/// sequence (maximal subpart) becomes U+FFFD, a lone surrogate is encoded as U+FFFD; nothing is
/// read past the given count. Any thread.
class VisualTextConversion {
public:
    /// Decodes byteCount bytes. With output null, returns the number of units needed; otherwise
    /// writes at most capacity units and returns the number written (0 when they do not fit).
    static size_t utf8ToUtf16(const char* bytes, size_t byteCount, uint16_t* output, size_t capacity);

    /// Encodes unitCount units, with the same conventions as utf8ToUtf16.
    static size_t utf16ToUtf8(const uint16_t* units, size_t unitCount, char* output, size_t capacity);
};

} // namespace Vavavo
