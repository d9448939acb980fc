// Linux: uchardet guesses the encoding of text that is not UTF-8, iconv converts it.
#include "media/LyricsEncoding.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <cerrno>
#include <vector>

namespace DararizudHost {

namespace {

// Gives an empty name when the detector cannot be made, refuses the bytes or settles on no
// charset.
std::string guessOf(const std::string& bytes) {
    uchardet_t detector = uchardet_new();
    if (detector == nullptr) {
        return std::string();
    }
    std::string name;
    if (uchardet_handle_data(detector, bytes.data(), bytes.size()) == 0) {
        uchardet_data_end(detector);
        const char* charset = uchardet_get_charset(detector);
        // Copied into a string here, since the charset's characters belong to the detector deleted
        // below.
        name = charset != nullptr ? charset : "";
    }
    uchardet_delete(detector);
    return name;
}

// Leaves text untouched unless iconv takes every input byte.
bool converted(const std::string& bytes, const std::string& from, std::string& text) {
    iconv_t converter = iconv_open("UTF-8", from.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    std::vector<char> input(bytes.begin(), bytes.end());
    // A UTF-8 character needs at most four bytes, so 10 bytes of input get room for 56; if that
    // were too little, iconv would fail, not overrun.
    std::vector<char> output(bytes.size() * 4 + 16);
    char* in = input.data();
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    // A positive result only counts inexact conversions and is accepted; -1 covers invalid or
    // cut-off sequences.
    if (result == static_cast<size_t>(-1) || inLeft != 0) {
        return false;
    }
    text.assign(output.data(), output.size() - outLeft);
    return true;
}

} // namespace

// On false, both text and encoding keep what the caller had in them.
bool LyricsEncoding::guessed(const std::string& bytes, std::string& text, std::string& encoding) {
    const std::string name = guessOf(bytes);
    // uchardet names "ASCII" and "UTF-8" for text that UTF-8 already took.
    if (name.empty() || name == "ASCII" || name == "UTF-8") {
        return false;
    }
    if (!converted(bytes, name, text)) {
        return false;
    }
    encoding = name;
    return true;
}

} // namespace DararizudHost
