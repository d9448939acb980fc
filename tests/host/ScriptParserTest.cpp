// The host script language: what each line means, and what is wrong with a faulty one.
#include "scripts/ScriptParser.h"

#include <gtest/gtest.h>

using DararizudHost::ScriptCommand;
using DararizudHost::ScriptError;
using DararizudHost::ScriptParser;

namespace {

/// The fields that matter for the command's kind, in a canonical text.
std::string describe(const ScriptCommand& c) {
    using Kind = ScriptCommand::Kind;
    // The text starts with the parser's own name for the kind, so each expected meaning checks the
    // kind as well as the fields. Fields that are not printed for a kind are not checked by these
    // tests.
    std::string text = ScriptCommand::nameOf(c.kind);
    switch (c.kind) {
    case Kind::Canvas:
        // The word settled appears only when the flag is set, so a plain canvas line also proves
        // that the flag stays off by default.
        return text + (c.window ? " window " : " headless ") + std::to_string(c.width) + "x" +
               std::to_string(c.height) + (c.settled ? " settled" : "");
    case Kind::Resize:
        return text + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
    case Kind::Track:
        // Brackets mark where each text begins and ends, so an argument left out shows as [] and
        // stray spaces would be seen. Lyrics are added only when there are some, which keeps the
        // meanings of the other track lines short.
        return text + " [" + c.name + "][" + c.artist + "][" + c.album + "] " +
               std::to_string(c.totalTimeInMS) + (c.lyrics.empty() ? "" : " lyrics[" + c.lyrics + "]");
    case Kind::Stream:
        return text + " [" + c.title + "][" + c.url + "][" + c.message + "]";
    case Kind::Position:
    case Kind::Pulse:
    case Kind::PulseNoData:
    case Kind::Wait:
    case Kind::ExpectCoverArtRequests:
        // These kinds share the one number field: milliseconds for position and wait, a count for
        // the others. A bare pulse reads as "pulse 1", so the default count is visible here too.
        return text + " " + std::to_string(c.number);
    case Kind::CoverArt:
        // The number is the format code, 0 when the line gives none. An empty path stands for the
        // bare word none; a file really called none has to be quoted and then shows as [none].
        return text + " [" + c.path + "] " + std::to_string(c.number);
    case Kind::Key:
        // The code point is printed in decimal despite the U+ in front: d gives U+100 and é gives
        // U+233, one character although it takes two bytes in UTF-8.
        return text + " U+" + std::to_string(c.character);
    case Kind::Save:
    case Kind::Lyrics:
        // As with cover art, an empty path means that the script said none; an empty file name is
        // refused by the parser and cannot be confused with it.
        return text + " [" + c.path + "]";
    case Kind::ExpectStatus:
        return text + " " + std::to_string(c.status);
    case Kind::ExpectPixel:
        // The number field holds the tolerance here, and ~0 is what a line without one gets,
        // meaning an exact match.
        return text + " " + std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.red) +
               " " + std::to_string(c.green) + " " + std::to_string(c.blue) + " ~" + std::to_string(c.number);
    case Kind::Print:
    case Kind::Effect:
        return text + " [" + c.text + "]";
    case Kind::Send:
        // The code is printed as a number, so a code given as four characters and one given in
        // hexadecimal are compared in the same form.
        return text + " " + std::to_string(c.code) + (c.nullRecord ? " null" : "");
    default:
        // Kinds without arguments, such as init or draw, are fully described by their name. A kind
        // with fields needs a case of its own above, or its fields would go unchecked without any
        // test failing.
        return text;
    }
}

// One script line and the exact text expected from it. Both suites below use it, so what the
// second text means depends on the suite it is listed in.
struct LineCase {
    const char* line;
    const char* meaning; // describe() of the command, or the error message
};

// Two fixtures with the same parameter type keep the lists apart: one is run by the test that
// demands success, the other by the test that demands a refusal.
class ScriptParserValidLineTest : public ::testing::TestWithParam<LineCase> {};
class ScriptParserFaultyLineTest : public ::testing::TestWithParam<LineCase> {};

} // namespace

TEST_P(ScriptParserValidLineTest, LineMeansItsCommand) {
    ScriptCommand command;
    // Starts as the opposite of what is expected, so that the check below passes only if the
    // parser sets it.
    bool isCommand = false;
    std::string error;
    // The 7 is arbitrary; it only has to come back in the command. The assertion ends the test on
    // a refusal, because the command would then not be worth describing, and prints the parser's
    // reason.
    ASSERT_TRUE(ScriptParser::parseLine(GetParam().line, 7, command, isCommand, error)) << error;
    ASSERT_TRUE(isCommand);
    EXPECT_EQ(describe(command), GetParam().meaning);
    EXPECT_EQ(command.line, 7);
}

// A # starts a comment only at the start of a word and outside quotes, so frame#1.png stays whole.
// Quotes also turn a keyword into plain text: none means no file, "none" a file of that name.
// Four-character codes are packed with the first character in the highest byte: "JPEG" is
// 0x4A504547, or 1246774599. Unquoted words of print are joined by single spaces, while spaces
// inside quotes are kept. The last case shows that a carriage return left at the end of a line is
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Commands, ScriptParserValidLineTest,
    ::testing::Values(
        LineCase{"canvas headless 640x480", "canvas headless 640x480"},
        LineCase{"canvas headless 640x360 settled", "canvas headless 640x360 settled"},
        LineCase{"  canvas\twindow 1x16384   # a comment", "canvas window 1x16384"},
        LineCase{"resize 320x200", "resize 320x200"}, LineCase{"fullscreen", "fullscreen"},
        LineCase{"init", "init"}, LineCase{"activate", "activate"}, LineCase{"deactivate", "deactivate"},
        LineCase{"cleanup", "cleanup"},
        LineCase{"track name=\"Hé said \\\"hi\\\"\" artist=Solo total=215000",
                 "track [Hé said \"hi\"][Solo][] 215000"},
        LineCase{"track album=\"A # not a comment\"", "track [][][A # not a comment] 0"},
        LineCase{"track", "track [][][] 0"},
        LineCase{"track name=Song lyrics=\"One\\nTwo \\\"quoted\\\"\"",
                 "track [Song][][] 0 lyrics[One\nTwo \"quoted\"]"},
        LineCase{"lyrics words.lrc", "lyrics [words.lrc]"}, LineCase{"lyrics none", "lyrics []"},
        LineCase{"lyrics \"none\"", "lyrics [none]"},
        LineCase{"effect Kaleidoscope", "effect [Kaleidoscope]"},
        LineCase{"stream title=\"Radio ☃\" url=http://radio.example/a?b=c message=\"\"",
                 "stream [Radio ☃][http://radio.example/a?b=c][]"},
        LineCase{"nostream", "nostream"}, LineCase{"play", "play"}, LineCase{"change", "change"},
        LineCase{"stop", "stop"}, LineCase{"position 4294967295", "position 4294967295"},
        LineCase{"pulse", "pulse 1"}, LineCase{"pulse 30", "pulse 30"},
        LineCase{"pulse-nodata 2", "pulse-nodata 2"}, LineCase{"draw", "draw"},
        LineCase{"frame-changed", "frame-changed"}, LineCase{"window-changed", "window-changed"},
        LineCase{"display-changed", "display-changed"}, LineCase{"idle", "idle"},
        LineCase{"enable", "enable"}, LineCase{"disable", "disable"}, LineCase{"configure", "configure"},
        LineCase{"coverart art/cover.jpg", "coverart [art/cover.jpg] 0"},
        LineCase{"coverart \"my cover.png\" format 13", "coverart [my cover.png] 13"},
        LineCase{"coverart cover.png format=0x0E", "coverart [cover.png] 14"},
        LineCase{"coverart none format \"JPEG\"", "coverart [] 1246774599"},
        LineCase{"coverart \"none\"", "coverart [none] 0"},
        LineCase{"expect-coverart-requests 2", "expect-coverart-requests 2"}, LineCase{"key d", "key U+100"},
        LineCase{"key \" \"", "key U+32"}, LineCase{"key é", "key U+233"}, LineCase{"wait 0", "wait 0"},
        LineCase{"save \"out/frame 1.png\"", "save [out/frame 1.png]"},
        LineCase{"save frame#1.png", "save [frame#1.png]"},
        LineCase{"expect-status -50", "expect-status -50"},
        LineCase{"expect-status -2147483648", "expect-status -2147483648"},
        LineCase{"expect-pixel 3 4 255 0 128", "expect-pixel 3,4 255 0 128 ~0"},
        LineCase{"expect-pixel 3 4 255 0 128 tolerance 8", "expect-pixel 3,4 255 0 128 ~8"},
        LineCase{"print", "print []"}, LineCase{"print time is {time}  ms", "print [time is {time} ms]"},
        LineCase{"print \"a  b\" c=d e=\"f g\"", "print [a  b c=d e=f g]"},
        LineCase{"send zzzz", "send 2054847098"}, LineCase{"send \"clr \" null", "send 1668051488 null"},
        LineCase{"send 0x56647277", "send 1449423479"}, LineCase{"init\r", "init"}));

TEST_P(ScriptParserFaultyLineTest, LineIsRefusedWithItsReason) {
    ScriptCommand command;
    // Starts as true to prove that a refused line clears it; a caller must not run a command from
    // a faulty line.
    bool isCommand = true;
    std::string error;
    EXPECT_FALSE(ScriptParser::parseLine(GetParam().line, 3, command, isCommand, error));
    EXPECT_FALSE(isCommand);
    // The whole message is compared, so changing any wording in the parser means changing the list
    // below as well.
    EXPECT_EQ(error, GetParam().meaning);
}

// Several cases fix which check speaks first. A count of 0 is within the number range and is
// refused by the later check for at least 1, while 1000001 already fails the range, hence the two
// different messages. The word settled is an unexpected argument for a window, but after a
// headless size any other word is told that settled belongs there. A quoted "settled" does not
// count as the keyword. In the last case the byte C3 opens a two-byte character and the quote
// cannot complete it.
INSTANTIATE_TEST_SUITE_P(
    Errors, ScriptParserFaultyLineTest,
    ::testing::Values(
        LineCase{"dance", "unknown command 'dance'"},
        LineCase{
            "effect flag",
            "effect: unknown effect 'flag' (None, Flag, Cuboid, Kaleidoscope, Vertigo, Slide or Plasma)"},
        LineCase{"effect", "effect: missing an effect name"},
        LineCase{"\"init\"", "a line starts with a command, got 'init'"},
        LineCase{"name=x", "a line starts with a command, got 'name=x'"},
        LineCase{"canvas", "canvas: missing headless or window"},
        LineCase{"canvas offscreen 64x64", "canvas: expected headless or window, got 'offscreen'"},
        LineCase{"canvas headless", "canvas: missing a size WxH, such as 640x480"},
        LineCase{"canvas headless 64*64", "canvas: expected a size WxH, such as 640x480, got '64*64'"},
        LineCase{"canvas headless 0x64", "canvas: each side must be 1 to 16384 pixels, got '0x64'"},
        LineCase{"canvas window 64x64 settled", "canvas: unexpected argument 'settled'"},
        LineCase{"canvas headless 64x64 calm", "canvas: expected 'settled' after the size"},
        LineCase{"canvas headless 64x64 \"settled\"", "canvas: expected 'settled' after the size"},
        LineCase{"canvas headless 64x64 settled settled", "canvas: unexpected argument 'settled'"},
        LineCase{"canvas window 16385x2", "canvas: each side must be 1 to 16384 pixels, got '16385x2'"},
        LineCase{"resize 64x64 now", "resize: unexpected argument 'now'"},
        LineCase{"init now", "init: unexpected argument 'now'"},
        LineCase{"track \"Song\"",
                 "track: expected key=value arguments (name=, artist=, album=, total=, lyrics=), got 'Song'"},
        LineCase{"track lyrics=a lyrics=b", "track: 'lyrics=' is given twice"},
        LineCase{"lyrics", "lyrics: missing a file name (or none)"},
        LineCase{"lyrics \"\"", "lyrics: the file name is empty"},
        LineCase{"lyrics a.txt b.txt", "lyrics: unexpected argument 'b.txt'"},
        LineCase{"track title=x",
                 "track: unknown argument 'title=' (known: name=, artist=, album=, total=, lyrics=)"},
        LineCase{"track name=a name=b", "track: 'name=' is given twice"},
        LineCase{"track total=-1", "track: total must be a whole number from 0 to 4294967295, got '-1'"},
        LineCase{"track total=4294967296",
                 "track: total must be a whole number from 0 to 4294967295, got '4294967296'"},
        LineCase{"track name=\"open", "unterminated string: a closing quote is missing"},
        LineCase{"track name=\"a\\qb\"", "unknown escape '\\q' (use \\\" \\\\ \\n or \\t)"},
        LineCase{"track name=\"a\"b", "a space must follow the closing quote"},
        LineCase{"track name\"a\"",
                 "unexpected quote after 'name' (write key=\"value\" or put a space first)"},
        LineCase{"track =x", "'=x' has no name before '='"},
        LineCase{"stream name=x", "stream: unknown argument 'name=' (known: title=, url=, message=)"},
        LineCase{"position", "position: missing the position in ms"},
        LineCase{"position 1.5",
                 "position: the position in ms must be a whole number from 0 to 4294967295, got '1.5'"},
        LineCase{"pulse 0", "pulse: the count must be at least 1"},
        LineCase{"pulse 1000001", "pulse: the count must be a whole number from 0 to 1000000, got '1000001'"},
        LineCase{"pulse-nodata x",
                 "pulse-nodata: the count must be a whole number from 0 to 1000000, got 'x'"},
        LineCase{"coverart", "coverart: missing a file name (or none)"},
        LineCase{"coverart \"\"", "coverart: the file name is empty"},
        LineCase{"coverart a.png 13", "coverart: expected 'format N' after the file name"},
        LineCase{"coverart a.png format", "coverart: missing the format code"},
        LineCase{"coverart a.png format \"PNG\"",
                 "coverart: a format code in quotes has four characters, got \"PNG\""},
        LineCase{"coverart a.png format png", "coverart: the format must be a number (such as 13 or 0x0D) or "
                                              "four characters in quotes, got 'png'"},
        LineCase{"key", "key: missing a character"},
        LineCase{"key dd", "key: expected one character, got 'dd'"},
        LineCase{"key d e", "key: unexpected argument 'e'"},
        LineCase{"wait soon", "wait: the time in ms must be a whole number from 0 to 4294967295, got 'soon'"},
        LineCase{"save", "save: missing a file name"},
        LineCase{"expect-status ok",
                 "expect-status: the status must be a whole number, such as 0 or -50, got 'ok'"},
        LineCase{"expect-status 2147483648",
                 "expect-status: the status must be a whole number, such as 0 or -50, got '2147483648'"},
        LineCase{"expect-pixel 1 2 3 4 256",
                 "expect-pixel: blue must be a whole number from 0 to 255, got '256'"},
        LineCase{"expect-pixel 1 2 3 4", "expect-pixel: missing blue"},
        LineCase{"expect-pixel 1 2 3 4 5 6", "expect-pixel: expected 'tolerance T' after the colour"},
        LineCase{
            "send zzz",
            "send: expected a four-character code such as zzzz or a number such as 0x7A7A7A7A, got 'zzz'"},
        LineCase{"send \"zz\"", "send: the code must be four characters, got \"zz\""},
        LineCase{"send Vpls nil", "send: expected 'null' after the code"},
        LineCase{"print \"caf\xC3\"", "the line is not valid UTF-8"}));

TEST(ScriptParserTest, BlankAndCommentLinesGiveNoCommand) {
    // The flag is what tells these lines from commands: parseLine succeeds for them, so a caller
    // that looked only at the result would run an empty command. The last line is what a blank
    // line with a Windows line end leaves after splitting at the newline.
    for (const char* line : {"", "   ", "\t", "# init", "   # activate", "\r"}) {
        ScriptCommand command;
        bool isCommand = true;
        std::string error;
        EXPECT_TRUE(ScriptParser::parseLine(line, 1, command, isCommand, error)) << line;
        EXPECT_FALSE(isCommand) << line;
    }
}

TEST(ScriptParserTest, CommandsKeepTheLineNumbersOfTheScriptIncludingCommentsAndWindowsLineEnds) {
    std::vector<ScriptCommand> commands;
    ScriptError error;
    ASSERT_TRUE(ScriptParser::parse("\xEF\xBB\xBF# a session\r\ninit\r\n\r\n  # next\r\nactivate\r\npulse 3",
                                    commands, error))
        << error.describe("script");
    // Stops here on a wrong count, because the checks below index the list.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].kind, ScriptCommand::Kind::Init);
    EXPECT_EQ(commands[0].line, 2);
    EXPECT_EQ(commands[1].kind, ScriptCommand::Kind::Activate);
    EXPECT_EQ(commands[1].line, 5);
    EXPECT_EQ(commands[2].kind, ScriptCommand::Kind::Pulse);
    EXPECT_EQ(commands[2].line, 6);
    EXPECT_EQ(commands[2].number, 3u);
}

TEST(ScriptParserTest, FirstFaultyLineStopsTheParseAndIsNamed) {
    std::vector<ScriptCommand> commands;
    ScriptError error;
    EXPECT_FALSE(ScriptParser::parse("init\n# fine so far\nwait 10 20\ndance\n", commands, error));
    EXPECT_EQ(error.line, 3);
    EXPECT_EQ(error.message, "wait: unexpected argument '20'");
    // The script's name is known to the caller only, so it is handed in here and put in front as
    // name:line: message.
    EXPECT_EQ(error.describe("show.txt"), "show.txt:3: wait: unexpected argument '20'");
}
