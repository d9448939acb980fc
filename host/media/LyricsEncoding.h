#pragma once

#include <string>

namespace DararizudHost {

/// The text of a lyrics file in whatever encoding it was saved: UTF-8 (with or without a byte order
/// mark), UTF-16 with a byte order mark (what Notepad's "Unicode" saves), or an 8-bit or multi-byte
/// encoding that a detector made for it recognises (Latin-1, Windows-1252, Shift-JIS, GB 18030,
/// ...). Linux: uchardet guesses, iconv converts. Windows: no detector; only UTF-8 and UTF-16.
class LyricsEncoding {
public:
    /// The bytes as UTF-8 text (the byte order mark dropped), and the encoding they were in
    /// ("UTF-8", "UTF-16LE", "WINDOWS-1252", ...). False when they are not text in an encoding it
    /// knows: ill-formed, or holding control characters other than tab and line ends.
    static bool toUtf8(const std::string& bytes, std::string& text, std::string& encoding);

private:
    /// The platform's guess of an encoding other than UTF-8 and UTF-16, converted; false when there
    /// is none.
    static bool guessed(const std::string& bytes, std::string& text, std::string& encoding);
    static bool isText(const std::string& utf8);
};

} // namespace DararizudHost
