/*
 * Turns the text of a host script into a list of commands, line by line, and stops at the first
 * line it cannot read. A line is cut into tokens, its first token is looked up in the table of
 * command words, and the rest are read in order through a cursor that checks their form and range.
 * A step that fails leaves its message in an error string handed down by reference and returns
 * false, which the callers pass up until the line number is added. Nothing is run or opened here:
 * file names are only stored as text.
 */
#include "scripts/ScriptParser.h"

#include "protocol/CountedStringEncoder.h"
#include "protocol/PluginPreferences.h"

#include <cstdlib>
#include <initializer_list>
#include <set>

namespace DararizudHost {

namespace {

// Limits the sides in canvas and resize. The coordinates of expect-pixel stop one lower, at 16383,
// because pixels count from 0.
constexpr uint32_t kLargestCanvasSide = 16384;
constexpr uint32_t kLargestPulseCount = 1000000;

// One piece of a line. Quoting is kept apart from the text because it can change the meaning
// later: a bare none means no file, but "none" in quotes is a file of that name. For key="a b"
// both flags are set.
struct Token {
    std::string key; // before '=' in key=value; empty for a plain word or string
    std::string value;
    bool quoted = false;
    bool hasKey = false;

    /// The token as the script wrote it, less quotes and escapes.
    std::string plain() const { return hasKey ? key + "=" + value : value; }
};

// Other control characters count as part of a word, which is why parseLine takes the carriage
// return off the line end first.
bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// Expects i on the opening quote and, on success, leaves it just past the closing one, where
// tokenize goes on. The text is appended to value with its escapes resolved; after a failure value
// may be half filled.
bool readQuoted(const std::string& line, size_t& i, std::string& value, std::string& error) {
    ++i; // opening quote
    while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
            // Text glued to a closing quote, as in "a"b, is refused instead of becoming a second
            // token. The end of the line is fine.
            if (i < line.size() && !isSpace(line[i])) {
                error = "a space must follow the closing quote";
                return false;
            }
            return true;
        }
        if (c != '\\') {
            value += c;
            continue;
        }
        // A backslash at the very end has nothing to escape, so the line is reported as an
        // unterminated string.
        if (i >= line.size()) {
            break;
        }
        const char escaped = line[i++];
        switch (escaped) {
        case '"':
        case '\\':
            value += escaped;
            break;
        case 'n':
            value += '\n';
            break;
        case 't':
            value += '\t';
            break;
        default:
            error = std::string("unknown escape '\\") + escaped + "' (use \\\" \\\\ \\n or \\t)";
            return false;
        }
    }
    error = "unterminated string: a closing quote is missing";
    return false;
}

// Yields bare words, quoted strings and key=value pairs whose value may be quoted. The line track
// name="A b" total=5 gives three tokens: track, name with A b, and total with 5. An empty line or
// a mere comment succeeds with no tokens.
bool tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error) {
    size_t i = 0;
    while (true) {
        while (i < line.size() && isSpace(line[i])) {
            ++i;
        }
        // A comment starts only where a token could: print a#b keeps a#b, while print a #b drops
        // the #b. Within quotes '#' is plain text.
        if (i >= line.size() || line[i] == '#') {
            return true;
        }
        Token token;
        if (line[i] == '"') {
            token.quoted = true;
            if (!readQuoted(line, i, token.value, error)) {
                return false;
            }
            tokens.push_back(token);
            continue;
        }
        const size_t start = i;
        // A quote also ends the word and is not passed over, so name="x" stops after name= with i
        // where readQuoted expects it.
        while (i < line.size() && !isSpace(line[i]) && line[i] != '"') {
            ++i;
        }
        std::string word = line.substr(start, i - start);
        const size_t equals = word.find('=');
        if (i < line.size() && line[i] == '"') {
            // The quote must come right after the word's first '='. With name="x" the '=' is at 4
            // and the word has 5 characters, so it passes; ab"x" and name=a"x" fail.
            if (equals == std::string::npos || equals + 1 != word.size()) {
                error = "unexpected quote after '" + word + "' (write key=\"value\" or put a space first)";
                return false;
            }
            token.quoted = true;
            if (!readQuoted(line, i, token.value, error)) {
                return false;
            }
        } else if (equals != std::string::npos) {
            token.value = word.substr(equals + 1);
        } else {
            token.value = word;
        }
        // Only the first '=' divides, so url=a?b=c has the key url and the value a?b=c. The word
        // ends before a quote, so an '=' inside quotes never divides anything.
        if (equals != std::string::npos) {
            token.hasKey = true;
            token.key = word.substr(0, equals);
            // A lone = ends up here too, so typing that character takes quotes: key "=".
            if (token.key.empty()) {
                error = "'" + word + "' has no name before '='";
                return false;
            }
        }
        tokens.push_back(token);
    }
}

// Takes digits only, with no sign or blank, and refuses empty text. The value is built up in
// place, so it means something only when the result is true. No error text is set here; the
// callers word their own.
bool parseUnsigned(const std::string& text, uint64_t largest, bool allowHex, uint64_t& value) {
    if (text.empty()) {
        return false;
    }
    int base = 10;
    size_t start = 0;
    // Something must follow the prefix: a bare 0x stays decimal and fails at the x.
    if (allowHex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        // The limit is checked after each digit, so value is at most largest before the next
        // multiplication. Callers pass limits up to UINT32_MAX, which leaves ample room in 64
        // bits. With largest 255, the text 256 goes through 2 and 25 and fails at 256.
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (value > largest) {
            return false;
        }
    }
    return true;
}

/// Reads the arguments of one command and words its complaints.
class Arguments {
public:
    // The tokens are held by value, but the command word and the error string are only referred
    // to, so both must outlive this object.
    Arguments(const char* commandName, std::vector<Token> arguments, std::string& errorText)
        : command(commandName), tokens(std::move(arguments)), error(errorText) {}

    bool atEnd() const { return next >= tokens.size(); }
    // Neither peek nor take checks the range, so atEnd must be asked first. peek leaves the token
    // in place, which lets a caller choose between the forms format=N and format N.
    const Token& peek() const { return tokens[next]; }
    Token take() { return tokens[next++]; }

    // Called after a command's last argument, so that leftover words are an error instead of being
    // ignored.
    bool end() {
        if (!atEnd()) {
            return fail("unexpected argument '" + tokens[next].plain() + "'");
        }
        return true;
    }

    // The result is false in every case, so callers can return it directly. A later call replaces
    // the earlier text, which lets a caller put its own wording over that of word or number.
    bool fail(const std::string& message) {
        error = std::string(command) + ": " + message;
        return false;
    }

    // Takes a bare word or a quoted string and refuses key=value, though the cursor has moved on
    // by then. Callers to whom quotes matter must look at token.quoted themselves.
    bool word(const char* what, Token& token) {
        if (atEnd()) {
            return fail(std::string("missing ") + what);
        }
        token = tokens[next++];
        if (token.hasKey) {
            return fail(std::string("expected ") + what + ", got '" + token.plain() + "'");
        }
        return true;
    }

    bool number(const char* what, uint64_t largest, uint32_t& value) {
        Token token;
        if (!word(what, token)) {
            return false;
        }
        return toNumber(what, token.value, largest, value);
    }

    // Separate from number so that a value already split from its key, as in total=MS, gets the
    // same range check and wording. On failure value keeps what it had. The limit must fit 32
    // bits, or the cast would cut the result.
    bool toNumber(const char* what, const std::string& text, uint64_t largest, uint32_t& value) {
        uint64_t parsed = 0;
        if (!parseUnsigned(text, largest, false, parsed)) {
            return fail(std::string(what) + " must be a whole number from 0 to " + std::to_string(largest) +
                        ", got '" + text + "'");
        }
        value = static_cast<uint32_t>(parsed);
        return true;
    }

    bool optionalCount(uint32_t& count) {
        // Set before the check for an end, so pulse alone means 1 and pulse 3 means 3. The text 0
        // is a valid number, so it is refused separately below.
        count = 1;
        if (atEnd()) {
            return true;
        }
        if (!number("the count", kLargestPulseCount, count)) {
            return false;
        }
        if (count == 0) {
            return fail("the count must be at least 1");
        }
        return true;
    }

    bool size(uint32_t& width, uint32_t& height) {
        Token token;
        if (!word("a size WxH, such as 640x480", token)) {
            return false;
        }
        // Only a small x divides, and only the first one: 640x480 gives 640 and 480, while 640X480
        // and 640x480x2 fail. The sides are parsed with a wide limit, so that 20000x480 is told
        // about the range and not about the form.
        const size_t cross = token.value.find('x');
        uint64_t w = 0;
        uint64_t h = 0;
        if (cross == std::string::npos ||
            !parseUnsigned(token.value.substr(0, cross), UINT32_MAX, false, w) ||
            !parseUnsigned(token.value.substr(cross + 1), UINT32_MAX, false, h)) {
            return fail("expected a size WxH, such as 640x480, got '" + token.value + "'");
        }
        if (w < 1 || h < 1 || w > kLargestCanvasSide || h > kLargestCanvasSide) {
            return fail("each side must be 1 to " + std::to_string(kLargestCanvasSide) + " pixels, got '" +
                        token.value + "'");
        }
        width = static_cast<uint32_t>(w);
        height = static_cast<uint32_t>(h);
        return true;
    }

    /// key=value arguments out of the allowed set, each at most once.
    bool keyValues(std::initializer_list<const char*> allowed,
                   std::vector<std::pair<std::string, std::string>>& values) {
        // Collects the allowed keys for the messages, such as "title=, url=, message=".
        std::string names;
        for (const char* name : allowed) {
            names += names.empty() ? "" : ", ";
            names += std::string(name) + "=";
        }
        std::set<std::string> seen;
        // Reads up to the last token, so track and stream need no call of end. With no arguments
        // at all it succeeds and leaves values empty.
        while (!atEnd()) {
            const Token& token = tokens[next++];
            if (!token.hasKey) {
                return fail("expected key=value arguments (" + names + "), got '" + token.plain() + "'");
            }
            bool known = false;
            for (const char* name : allowed) {
                known = known || token.key == name;
            }
            if (!known) {
                return fail("unknown argument '" + token.key + "=' (known: " + names + ")");
            }
            // insert reports false for a key already in the set, so name=a name=b is refused
            // instead of the last one winning.
            if (!seen.insert(token.key).second) {
                return fail("'" + token.key + "=' is given twice");
            }
            values.emplace_back(token.key, token.value);
        }
        return true;
    }

private:
    const char* command;
    std::vector<Token> tokens;
    size_t next = 0;
    std::string& error;
};

struct CommandName {
    const char* word;
    ScriptCommand::Kind kind;
};

// Used in both directions: parseLine finds the kind by the word, nameOf the word by the kind. A
// new kind needs a row here before scripts can use it, and a case in parseArguments if it takes
// arguments.
const CommandName kCommandNames[] = {
    {"canvas", ScriptCommand::Kind::Canvas},
    {"resize", ScriptCommand::Kind::Resize},
    {"fullscreen", ScriptCommand::Kind::FullScreen},
    {"init", ScriptCommand::Kind::Init},
    {"activate", ScriptCommand::Kind::Activate},
    {"deactivate", ScriptCommand::Kind::Deactivate},
    {"cleanup", ScriptCommand::Kind::Cleanup},
    {"track", ScriptCommand::Kind::Track},
    {"stream", ScriptCommand::Kind::Stream},
    {"nostream", ScriptCommand::Kind::NoStream},
    {"play", ScriptCommand::Kind::Play},
    {"change", ScriptCommand::Kind::Change},
    {"stop", ScriptCommand::Kind::Stop},
    {"position", ScriptCommand::Kind::Position},
    {"pulse", ScriptCommand::Kind::Pulse},
    {"pulse-nodata", ScriptCommand::Kind::PulseNoData},
    {"draw", ScriptCommand::Kind::Draw},
    {"frame-changed", ScriptCommand::Kind::FrameChanged},
    {"window-changed", ScriptCommand::Kind::WindowChanged},
    {"display-changed", ScriptCommand::Kind::DisplayChanged},
    {"idle", ScriptCommand::Kind::Idle},
    {"enable", ScriptCommand::Kind::Enable},
    {"disable", ScriptCommand::Kind::Disable},
    {"configure", ScriptCommand::Kind::Configure},
    {"coverart", ScriptCommand::Kind::CoverArt},
    {"lyrics", ScriptCommand::Kind::Lyrics},
    {"effect", ScriptCommand::Kind::Effect},
    {"expect-coverart-requests", ScriptCommand::Kind::ExpectCoverArtRequests},
    {"key", ScriptCommand::Kind::Key},
    {"wait", ScriptCommand::Kind::Wait},
    {"save", ScriptCommand::Kind::Save},
    {"expect-status", ScriptCommand::Kind::ExpectStatus},
    {"expect-pixel", ScriptCommand::Kind::ExpectPixel},
    {"print", ScriptCommand::Kind::Print},
    {"send", ScriptCommand::Kind::Send},
};

// Quotes decide the reading: "1234" is four characters, a bare 1234 is a number.
bool parseCoverArtFormat(Arguments& arguments, const Token& token, uint32_t& format) {
    if (token.quoted) {
        if (token.value.size() != 4) {
            return arguments.fail("a format code in quotes has four characters, got \"" + token.value + "\"");
        }
        format = 0;
        for (char c : token.value) {
            // The first character ends up in the highest byte, so "PNGf" becomes 0x504E4766.
            // Without the cast a byte above 0x7F could be negative and its sign bits would
            // overwrite the bytes before it.
            format = format << 8 | static_cast<uint8_t>(c);
        }
        return true;
    }
    uint64_t value = 0;
    if (!parseUnsigned(token.value, UINT32_MAX, true, value)) {
        return arguments.fail(
            "the format must be a number (such as 13 or 0x0D) or four characters in quotes, "
            "got '" +
            token.value + "'");
    }
    format = static_cast<uint32_t>(value);
    return true;
}

// Relies on command.kind being set and the other fields holding their defaults, since only the
// arguments given are written. Arguments must be read in the order the script writes them. After
// false the command may be partly filled and is not to be used.
bool parseArguments(ScriptCommand& command, Arguments& arguments) {
    using Kind = ScriptCommand::Kind;
    Token token;
    switch (command.kind) {
    case Kind::Canvas:
        if (!arguments.word("headless or window", token)) {
            return false;
        }
        if (token.value != "headless" && token.value != "window") {
            return arguments.fail("expected headless or window, got '" + token.value + "'");
        }
        command.window = token.value == "window";
        if (!arguments.size(command.width, command.height)) {
            return false;
        }
        // A headless canvas may ask the plug-in to let its workers (lyrics, the cover's colours) end
        // before each frame, as renders do, so that what they bring lands in the same frame every time.
        if (!command.window && !arguments.atEnd()) {
            if (!arguments.word("settled", token) || token.value != "settled" || token.quoted) {
                return arguments.fail("expected 'settled' after the size");
            }
            command.settled = true;
        }
        // For a window canvas a settled after the size is still unread here, so it fails as an
        // unexpected argument.
        return arguments.end();
    case Kind::Resize:
        return arguments.size(command.width, command.height) && arguments.end();
    case Kind::Track: {
        std::vector<std::pair<std::string, std::string>> values;
        if (!arguments.keyValues({"name", "artist", "album", "total", "lyrics"}, values)) {
            return false;
        }
        // keyValues has let only five keys through, so the last branch can only be total. A key
        // left out keeps its field empty, or 0 for the total.
        for (const auto& [key, value] : values) {
            if (key == "name") {
                command.name = value;
            } else if (key == "artist") {
                command.artist = value;
            } else if (key == "album") {
                command.album = value;
            } else if (key == "lyrics") {
                command.lyrics = value;
            } else if (!arguments.toNumber("total", value, UINT32_MAX, command.totalTimeInMS)) {
                return false;
            }
        }
        return true;
    }
    case Kind::Stream: {
        std::vector<std::pair<std::string, std::string>> values;
        if (!arguments.keyValues({"title", "url", "message"}, values)) {
            return false;
        }
        // What is neither title nor url must be message, as keyValues has refused other keys. The
        // conditional picks the field itself, so the assignment goes straight into the command.
        for (const auto& [key, value] : values) {
            (key == "title" ? command.title : key == "url" ? command.url : command.message) = value;
        }
        return true;
    }
    case Kind::Position:
        return arguments.number("the position in ms", UINT32_MAX, command.number) && arguments.end();
    case Kind::Wait:
        return arguments.number("the time in ms", UINT32_MAX, command.number) && arguments.end();
    case Kind::ExpectCoverArtRequests:
        return arguments.number("the number of requests", UINT32_MAX, command.number) && arguments.end();
    case Kind::Pulse:
    case Kind::PulseNoData:
        return arguments.optionalCount(command.number) && arguments.end();
    case Kind::CoverArt:
        if (!arguments.word("a file name (or none)", token)) {
            return false;
        }
        // An empty path stands for none, so an empty string in quotes has to be refused below or
        // it would pass for none.
        command.path = !token.quoted && token.value == "none" ? std::string() : token.value;
        if (command.path.empty() && token.quoted) {
            return arguments.fail("the file name is empty");
        }
        if (!arguments.atEnd()) {
            // Takes both format=13 and format 13. Either way token then holds the code in place of
            // the file name, which is already in command.path. Only its value and quoting are used
            // afterwards, so format="PNGf" works too.
            const Token& option = arguments.peek();
            if (option.hasKey && option.key == "format") {
                token = arguments.take();
            } else {
                Token formatWord;
                if (!arguments.word("format", formatWord) || formatWord.value != "format" ||
                    formatWord.quoted) {
                    return arguments.fail("expected 'format N' after the file name");
                }
                if (!arguments.word("the format code", token)) {
                    return false;
                }
            }
            if (!parseCoverArtFormat(arguments, token, command.number)) {
                return false;
            }
        }
        return arguments.end();
    case Kind::Lyrics:
        if (!arguments.word("a file name (or none)", token)) {
            return false;
        }
        // The same rule as for cover art: a bare none clears the path, a quoted "none" names a
        // file.
        command.path = !token.quoted && token.value == "none" ? std::string() : token.value;
        if (command.path.empty() && token.quoted) {
            return arguments.fail("the file name is empty");
        }
        return arguments.end();
    case Kind::Effect:
        if (!arguments.word("an effect name", token)) {
            return false;
        }
        // Checked while parsing, so a misspelt name is reported with its script line.
        if (!PluginPreferences::isEffectName(token.value)) {
            return arguments.fail("unknown effect '" + token.value +
                                  "' (None, Flag, Cuboid, Kaleidoscope, Vertigo, Slide or Plasma)");
        }
        command.text = token.value;
        return arguments.end();
    case Kind::Key: {
        if (!arguments.word("a character", token)) {
            return false;
        }
        // Counts characters, not bytes: é is one character although UTF-8 needs two bytes for it.
        // A space or '#' must be quoted, as tokenize would otherwise skip it or start a comment.
        const std::vector<uint32_t> characters = CountedStringEncoder::decodeUTF8(token.value);
        if (characters.size() != 1) {
            return arguments.fail("expected one character, got '" + token.value + "'");
        }
        command.character = characters[0];
        return arguments.end();
    }
    // Here none has no special meaning and is taken as a file name.
    case Kind::Save:
        if (!arguments.word("a file name", token)) {
            return false;
        }
        if (token.value.empty()) {
            return arguments.fail("the file name is empty");
        }
        command.path = token.value;
        return arguments.end();
    case Kind::ExpectStatus: {
        if (!arguments.word("the status", token)) {
            return false;
        }
        // The sign is taken off first because parseUnsigned knows none. The limits differ by one
        // because a 32-bit signed number runs from -2147483648 to 2147483647.
        const bool negative = !token.value.empty() && token.value[0] == '-';
        uint64_t magnitude = 0;
        if (!parseUnsigned(negative ? token.value.substr(1) : token.value,
                           negative ? 2147483648u : 2147483647u, false, magnitude)) {
            return arguments.fail("the status must be a whole number, such as 0 or -50, got '" + token.value +
                                  "'");
        }
        // Negated in 64 bits, since the magnitude 2147483648 does not fit a signed 32-bit number
        // until it has its minus sign.
        command.status = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                                  : static_cast<int32_t>(magnitude);
        return arguments.end();
    }
    case Kind::ExpectPixel: {
        // number writes 32-bit values, so the colours pass through this array on their way to the
        // 8-bit fields. The limit of 255 means the casts lose nothing.
        uint32_t channel[3] = {0, 0, 0};
        if (!arguments.number("x", kLargestCanvasSide - 1, command.x) ||
            !arguments.number("y", kLargestCanvasSide - 1, command.y) ||
            !arguments.number("red", 255, channel[0]) || !arguments.number("green", 255, channel[1]) ||
            !arguments.number("blue", 255, channel[2])) {
            return false;
        }
        command.red = static_cast<uint8_t>(channel[0]);
        command.green = static_cast<uint8_t>(channel[1]);
        command.blue = static_cast<uint8_t>(channel[2]);
        command.number = 0;
        if (!arguments.atEnd()) {
            // Takes both tolerance=T and tolerance T; without either the number stays 0. A bad
            // value in the second form gets the general message below, while tolerance=300 keeps
            // the range message from toNumber.
            const Token& option = arguments.peek();
            if (option.hasKey && option.key == "tolerance") {
                token = arguments.take();
                if (!arguments.toNumber("the tolerance", token.value, 255, command.number)) {
                    return false;
                }
            } else if (!arguments.word("tolerance", token) || token.value != "tolerance" ||
                       !arguments.number("the tolerance", 255, command.number)) {
                return arguments.fail("expected 'tolerance T' after the colour");
            }
        }
        return arguments.end();
    }
    case Kind::Print: {
        std::string text;
        while (!arguments.atEnd()) {
            // Tokens are joined by one space, so wider gaps last only inside quotes. plain puts
            // key=value together again, because x=1 is just text here.
            text += text.empty() ? "" : " ";
            text += arguments.take().plain();
        }
        command.text = text;
        return true;
    }
    case Kind::Send: {
        if (!arguments.word("a four-character code", token)) {
            return false;
        }
        uint64_t value = 0;
        // A bare word of four characters is a code unless it starts with 0x: zzzz and 1234 are
        // characters, 0x41 is the number 65, and "0x41" in quotes is characters again. Other
        // numbers need the 0x prefix. A code that contains a space, such as "clr ", needs quotes.
        if (token.quoted || (token.value.size() == 4 && token.value.rfind("0x", 0) != 0)) {
            if (token.value.size() != 4) {
                return arguments.fail("the code must be four characters, got \"" + token.value + "\"");
            }
            for (char c : token.value) {
                // Only printable ASCII passes, the space included, so each character is one byte
                // of the code.
                if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) > 0x7E) {
                    return arguments.fail("the code must be four ASCII characters, got '" + token.value +
                                          "'");
                }
                // Shifts the earlier characters up by a byte each time: zzzz becomes 0x7A7A7A7A.
                value = value << 8 | static_cast<uint8_t>(c);
            }
        } else if (token.value.rfind("0x", 0) != 0 || !parseUnsigned(token.value, UINT32_MAX, true, value)) {
            return arguments.fail(
                "expected a four-character code such as zzzz or a number such as 0x7A7A7A7A, "
                "got '" +
                token.value + "'");
        }
        command.code = static_cast<VisualCode>(value);
        if (!arguments.atEnd()) {
            if (!arguments.word("null", token) || token.value != "null" || token.quoted) {
                return arguments.fail("expected 'null' after the code");
            }
            command.nullRecord = true;
        }
        return arguments.end();
    }
    // Kinds without a case of their own, such as init or draw, take no arguments. A kind whose
    // case was forgotten would land here too and refuse its arguments.
    default:
        return arguments.end();
    }
}

} // namespace

// A kind that has no row in the table gives "?", never null, so the result can go straight into a
// message.
const char* ScriptCommand::nameOf(Kind kind) {
    for (const CommandName& entry : kCommandNames) {
        if (entry.kind == kind) {
            return entry.word;
        }
    }
    return "?";
}

// There are three outcomes: true with isCommand set, true without it for a blank or comment line,
// and false with an error text. command must be used only in the first.
bool ScriptParser::parseLine(const std::string& rawLine, int lineNumber, ScriptCommand& command,
                             bool& isCommand, std::string& error) {
    isCommand = false;
    std::string line = rawLine;
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // Checked before the line is split. Splitting then keeps characters whole, because the blanks,
    // quotes and '=' it looks for are ASCII and never occur inside a longer UTF-8 sequence.
    if (!CountedStringEncoder::isWellFormedUTF8(line)) {
        error = "the line is not valid UTF-8";
        return false;
    }
    std::vector<Token> tokens;
    if (!tokenize(line, tokens, error)) {
        return false;
    }
    if (tokens.empty()) {
        return true;
    }
    // A quoted "draw" or a draw=1 is refused even though the word is known.
    const Token& first = tokens.front();
    if (first.quoted || first.hasKey) {
        error = "a line starts with a command, got '" + first.plain() + "'";
        return false;
    }
    const CommandName* found = nullptr;
    for (const CommandName& entry : kCommandNames) {
        if (first.value == entry.word) {
            found = &entry;
        }
    }
    if (found == nullptr) {
        error = "unknown command '" + first.value + "'";
        return false;
    }
    // Starts from the defaults, so nothing stays behind from an earlier line if the caller passes
    // the same object again.
    command = ScriptCommand();
    command.kind = found->kind;
    command.line = lineNumber;
    // The command word is left out of the arguments and goes in front of the messages instead, as
    // in "pulse: the count must be at least 1".
    Arguments arguments(found->word, std::vector<Token>(tokens.begin() + 1, tokens.end()), error);
    if (!parseArguments(command, arguments)) {
        return false;
    }
    isCommand = true;
    return true;
}

// On failure commands still holds the lines read before the bad one, so the result must be checked
// before they are used. error is written only on failure.
bool ScriptParser::parse(const std::string& script, std::vector<ScriptCommand>& commands,
                         ScriptError& error) {
    commands.clear();
    size_t start = 0;
    // A byte order mark from a Windows editor is not part of the first line.
    if (script.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        start = 3;
    }
    int lineNumber = 0;
    while (start < script.size()) {
        // The last line may lack a line feed and then runs to the end of the script. A line feed
        // at the very end adds no empty line, because start then equals the size and the loop
        // stops.
        size_t end = script.find('\n', start);
        if (end == std::string::npos) {
            end = script.size();
        }
        // Blank and comment lines count too, so the number agrees with what an editor shows.
        ++lineNumber;
        ScriptCommand command;
        bool isCommand = false;
        std::string message;
        if (!parseLine(script.substr(start, end - start), lineNumber, command, isCommand, message)) {
            error.line = lineNumber;
            error.message = message;
            return false;
        }
        if (isCommand) {
            commands.push_back(std::move(command));
        }
        start = end + 1;
    }
    return true;
}

// The pieces join into one literal that lasts for the whole run, so the caller frees nothing. The
// text does not come from kCommandNames and has to be changed by hand along with it.
const char* ScriptParser::commandSummary() {
    return "script commands (one per line, '#' starts a comment, strings in \"double quotes\"):\n"
           "  canvas headless WxH | canvas window WxH   where the plug-in draws (before activate)\n"
           "  canvas headless WxH settled   the plug-in's workers (lyrics) end before each frame\n"
           "  resize WxH                 change the canvas size (then frame-changed)\n"
           "  fullscreen                 full screen: the window fills the screen, Vact gets option bit 0\n"
           "  init                       iTunesPluginMain 'init', then the visualizer's 'init'\n"
           "  activate | deactivate      'Vact' with the canvas | 'Vdct'\n"
           "  cleanup                    visualizer 'clr ', then iTunesPluginMain 'clr ', unload\n"
           "  track name=\"..\" artist=\"..\" album=\"..\" total=MS   the track information block\n"
           "    [lyrics=\"..\"]               and its lyrics, which the host publishes (MPRIS, Linux)\n"
           "  stream title=\"..\" url=\"..\" message=\"..\" | nostream   the stream information block\n"
           "  play | change | stop       'Vply' | 'Ctrk' with the blocks | 'vstp'\n"
           "  position MS                'setp'; the play clock jumps there\n"
           "  pulse [N] | pulse-nodata [N]   N 'Vpls' at the pulse rate, with audio data or without\n"
           "  draw | frame-changed | window-changed | display-changed   'Vdrw' | 'Vfrm' | 'Vmov' | 'dchn'\n"
           "  idle | enable | disable | configure   'null' | 'von ' | 'voff' | 'cnfg'\n"
           "  coverart FILE|none [format N]   'Vart' with the file's bytes (none: no data)\n"
           "  lyrics FILE|none           the track's lyrics from a .txt or .lrc file (none: no lyrics)\n"
           "  effect NAME                the visualizer's cover effect preference (read at activate)\n"
           "  expect-coverart-requests N the plug-in asked for cover art ('rart') N times so far\n"
           "  key C                      type the character C into the window\n"
           "  wait MS                    let time pass (virtual time on a headless canvas)\n"
           "  save FILE.png              save the frame the host sees\n"
           "  expect-status N            the last message was answered with status N\n"
           "  expect-pixel X Y R G B [tolerance T]   the frame's pixel (0,0 top left) has this colour\n"
           "  print TEXT                 print a line; {status} {time} {position} {pulse-rate}\n"
           "                             {coverart-requests} {frames} {width} {height} are filled in\n"
           "  send CODE [null]           any visualizer message, with a zeroed record (or none)\n";
}

} // namespace DararizudHost
