// Windows text conversion: the system's UTF-8 code page, no flags.
#include "Tools/VisualTextConversion.h"

#include <climits>
#include <windows.h>

namespace Vavavo {

// A null output passes capacity 0, so the system only counts units; copyFaceName relies on that
// first pass to learn the size, then converts in a second call.
size_t VisualTextConversion::utf8ToUtf16(const char* bytes, size_t byteCount, uint16_t* output,
                                         size_t capacity) {
    if (bytes == nullptr || byteCount == 0 || byteCount > INT_MAX) {
        return 0;
    }
    // The explicit length means no terminator is written: the two bytes C3 A9 yield one unit,
    // 00E9.
    const int written = MultiByteToWideChar(
        CP_UTF8, 0, bytes, static_cast<int>(byteCount), reinterpret_cast<wchar_t*>(output),
        output ? static_cast<int>(capacity > INT_MAX ? INT_MAX : capacity) : 0);
    // An output that is too small makes the call fail, reported as 0.
    return written > 0 ? static_cast<size_t>(written) : 0;
}

size_t VisualTextConversion::utf16ToUtf8(const uint16_t* units, size_t unitCount, char* output,
                                         size_t capacity) {
    if (units == nullptr || unitCount == 0 || unitCount > INT_MAX) {
        return 0;
    }
    // The last two arguments must stay null, because the UTF-8 code page rejects them otherwise.
    const int written = WideCharToMultiByte(
        CP_UTF8, 0, reinterpret_cast<const wchar_t*>(units), static_cast<int>(unitCount), output,
        output ? static_cast<int>(capacity > INT_MAX ? INT_MAX : capacity) : 0, nullptr, nullptr);
    return written > 0 ? static_cast<size_t>(written) : 0;
}

} // namespace Vavavo
