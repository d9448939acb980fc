// The version record: fields by position among the non-empty parts, versions read strictly (decimal
// 0 to 255, blanks around allowed), addresses trimmed and kept only when they are http or https, and
// the comparison with the plug-in's own version 2.1.5.
#include "VisualVersionRecord.h"
#include "LogCapture.h"
#include "VisualConfiguration.h"

#include <gtest/gtest.h>

#include <string>

using namespace Vavavo;

namespace {

// Compares with the configured version, not a literal. A record that could not be read gives
// false.
bool newerThanOwn(const VisualVersionRecord& record) {
    return record.isNewerThan(VisualConfiguration::getMajorVersion(), VisualConfiguration::getMinorVersion(),
                              VisualConfiguration::getRevisionVersion());
}

// Drops initWithText's result on purpose: callers look at the state the record is left in, after a
// failure too.
VisualVersionRecord read(const std::string& text) {
    VisualVersionRecord record;
    record.initWithText(text.data(), text.size());
    return record;
}

} // namespace

// The tables below are written against 2.1.5. When the plug-in's version changes, this test fails
// and points to the expectations that have to be worked out again.
TEST(VisualVersionRecordTest, OwnVersionIsTwoOneFive) {
    ASSERT_EQ(VisualConfiguration::getMajorVersion(), 2);
    ASSERT_EQ(VisualConfiguration::getMinorVersion(), 1);
    ASSERT_EQ(VisualConfiguration::getRevisionVersion(), 5);
}

TEST(VisualVersionRecordTest, VersionsAreComparedByMajorThenMinorThenRevision) {
    struct Case {
        const char* record;
        // Kept apart from newer, because a record can be readable and still not newer, while an
        // unreadable one must not count as newer.
        bool readable;
        bool newer;
    };
    const Case cases[] = {
        {"2.1.6|https://i.example|https://d.example", true, true},
        {"3", true, true},
        {"2.2", true, true},
        {"2.2.0", true, true},
        {"10.0.0", true, true},
        {"2.1.255", true, true},
        {"2.1.5", true, false},
        {"1.9.9", true, false},
        {"2.0.9", true, false},
        {"2.1.4", true, false},
        {"2.1", true, false},
        {"0", true, false},
        // Blanks and line breaks around numbers, leading zeros, empty parts and parts beyond the third.
        {" 2 . 1 . 6 ", true, true},
        {"2.1.6\r\n", true, true},
        {"\t002.001.006", true, true},
        {"2..1.6", true, true},
        {"..3", true, true},
        {"2.1.5.9", true, false},
        {"2.1.6.beta", true, true},
        // Unreadable versions are never newer: out of range (no wrap to the low eight bits), signs,
        // other characters, no digits at all, overlong numbers, bytes that were not UTF-8.
        {"258", false, false},
        {"2.1.256", false, false},
        {"2.1.4294967302", false, false},
        {"99999999999999999999999999.1.1", false, false},
        {"+3", false, false},
        {"2.1.-6", false, false},
        {"2.1.6beta", false, false},
        {"2.x.6", false, false},
        {"2.1 6", false, false},
        {"3\xEF\xBF\xBD", false, false},
        {"v3", false, false},
        {" ", false, false},
        {".", false, false},
        {"", false, false},
        {"|||", false, false},
    };
    for (const Case& c : cases) {
        const VisualVersionRecord record = read(c.record);
        // The quotes in the message make records of blanks, or of nothing, visible in a failure.
        EXPECT_EQ(record.hasVersion(), c.readable) << '"' << c.record << '"';
        EXPECT_EQ(newerThanOwn(record), c.newer) << '"' << c.record << '"';
    }
}

TEST(VisualVersionRecordTest, NumbersAreTheDecimalPartsInOrder) {
    // 255 is the highest number accepted, and 0 is a valid part. The trailing separator adds no
    // further field.
    const VisualVersionRecord record = read(" 255.0.17 |");
    ASSERT_TRUE(record.hasVersion());
    EXPECT_EQ(record.getMajorVersion(), 255);
    EXPECT_EQ(record.getMinorVersion(), 0);
    EXPECT_EQ(record.getRevisionVersion(), 17);
    // The version text keeps its blanks as they came; only the reading of the numbers skips them.
    EXPECT_EQ(record.getVersionText(), " 255.0.17 ");
    EXPECT_EQ(read("4").getMinorVersion(), 0) << "missing parts count as 0";
}

TEST(VisualVersionRecordTest, FieldsAreTakenByPositionAmongTheNonEmptyParts) {
    struct Case {
        const char* record;
        const char* info;
        const char* download;
    };
    // Empty parts are dropped before positions are counted, so "|2.1.6|..." still starts with the
    // version. A part of blanks holds its position and trims to nothing, which leaves the third
    // part as the download page. A wrong scheme costs only its own address: after "javascript:"
    // the download page survives, with its capitals unchanged. A raw non-ASCII byte costs both,
    // even when the other address is good.
    const Case cases[] = {
        {"2.1.6|http://i.example/a|https://d.example/b", "http://i.example/a", "https://d.example/b"},
        // An empty second field: the third is the information page, there is no download page.
        {"2.1.6||https://d.example/b", "https://d.example/b", ""},
        {"2.1.6|https://i.example", "https://i.example", ""},
        {"2.1.6", "", ""},
        {"|2.1.6|https://i.example|", "https://i.example", ""},
        {"2.1.6|http://i.example|http://d.example|http://extra.example", "http://i.example",
         "http://d.example"},
        // Surrounding blanks and line breaks go; a field of blanks only is a field, and empty.
        {"2.1.6| https://i.example/x \r\n|\thttps://d.example/y\r\n", "https://i.example/x",
         "https://d.example/y"},
        {"2.1.6|  |https://d.example", "", "https://d.example"},
        {"2.1.6|https://i.example|\r\n", "https://i.example", ""},
        // Only http and https addresses with a host are kept.
        {"2.1.6|ftp://i.example|file:///etc/passwd", "", ""},
        {"2.1.6|javascript:alert(1)|HTTPS://D.EXAMPLE/", "", "HTTPS://D.EXAMPLE/"},
        {"2.1.6|https:///nohost|http://", "", ""},
        {"2.1.6|https://i.example/a b|https://d.example/\x01", "", ""},
        // Bytes an address carries only percent-encoded make the whole record unreadable.
        {"2.1.6|https://i.example/\xEF\xBF\xBD|https://d.example/caf\xC3\xA9", "", ""},
        {"2.1.6|https://i.example/|https://d.example/caf\xC3\xA9", "", ""},
        {"2.1.6|https://i.example/caf%C3%A9|https://d.example/", "https://i.example/caf%C3%A9",
         "https://d.example/"},
    };
    // Only the addresses are compared here; whether the record as a whole stays readable is
    // checked through initWithText's result in the tests below.
    for (const Case& c : cases) {
        const VisualVersionRecord record = read(c.record);
        EXPECT_EQ(record.getInfoPageAddress(), c.info) << '"' << c.record << '"';
        EXPECT_EQ(record.getDownloadPageAddress(), c.download) << '"' << c.record << '"';
    }
}

namespace {

// An address of exactly length bytes.
std::string addressOfLength(size_t length) {
    // The prefix takes 18 bytes, so 2048 is filled up with 2030 letters. The length must be at
    // least 18: below that the unsigned subtraction wraps to a huge count.
    std::string address = "https://d.example/";
    address.append(length - address.size(), 'a');
    return address;
}

} // namespace

TEST(VisualVersionRecordTest, AddressesLongerThan2048BytesMakeTheRecordUnreadable) {
    struct Case {
        size_t length;
        bool readable;
    };
    // 2048 is the last length allowed, with its neighbours on both sides. The very long address
    // also shows that the log line does not grow with the input.
    const Case cases[] = {{2047, true}, {2048, true}, {2049, false}, {200000, false}};
    for (const Case& c : cases) {
        // Each length is tried in both fields while the other holds a good address, so a refusal
        // can come only from the one under test.
        for (const bool info : {true, false}) {
            SCOPED_TRACE(std::to_string(c.length) + (info ? " information page" : " download page"));
            const std::string address = addressOfLength(c.length);
            const std::string text =
                info ? "2.1.6|" + address + "|https://d.example/" : "2.1.6|https://i.example/|" + address;
            // Made anew in each round and before the reading, so it holds the lines of this record
            // only.
            LogCapture capture;
            VisualVersionRecord record;
            EXPECT_EQ(record.initWithText(text.data(), text.size()), c.readable);
            // 2.1.6 would be newer by itself, so a false here is due to the address alone.
            EXPECT_EQ(newerThanOwn(record), c.readable);
            EXPECT_EQ(info ? record.getInfoPageAddress() : record.getDownloadPageAddress(),
                      c.readable ? address : "");
            // The good address has to go along with the overlong one.
            if (!c.readable) {
                EXPECT_EQ(record.getInfoPageAddress(), "");
                EXPECT_EQ(record.getDownloadPageAddress(), "");
            }
            if (LogCapture::isAvailable()) {
                const std::vector<std::string> lines = capture.texts();
                // ASSERT, because lines[0] is used below and must exist.
                ASSERT_EQ(lines.size(), c.readable ? 0u : 1u);
                if (!c.readable) {
                    // The quoted address is cut to 24 characters: the 18 of the prefix and six
                    // letters.
                    EXPECT_NE(
                        lines[0].find("address \"https://d.example/aaaaaa...\" is longer than 2048 bytes; "
                                      "the record is unreadable"),
                        std::string::npos)
                        << lines[0];
                    EXPECT_LT(lines[0].size(), 260u);
                }
            }
        }
    }
}

TEST(VisualVersionRecordTest, EachRefusedCharacterInAnAddressMakesTheRecordUnreadable) {
    // Covers quotes, angle brackets, the backtick, blanks, control characters and bytes from 0x80
    // up. Well-formed UTF-8 such as "\xC3\xA9" is refused just like the stray bytes "\x80" and
    // "\xFF", since an address may carry them only percent-encoded.
    const std::string refused[] = {"\"",           "'",        "<",    ">",    "`",    " ",
                                   "\t",           "\x01",     "\x1b", "\x7f", "\x80", "\xC2\x85",
                                   "\xE2\x80\xAE", "\xC3\xA9", "\xFF"};
    for (const std::string& character : refused) {
        for (const bool info : {true, false}) {
            // PrintToString escapes control characters and high bytes, which keeps the trace
            // legible.
            SCOPED_TRACE(::testing::PrintToString(character) +
                         (info ? " information page" : " download page"));
            // The character stands between two letters because trimming would remove a blank or
            // tab at either end before it could be refused.
            const std::string address = "https://d.example/a" + character + "b";
            const std::string text =
                info ? "2.1.6|" + address + "|https://d.example/" : "2.1.6|https://i.example/|" + address;
            LogCapture capture;
            VisualVersionRecord record;
            EXPECT_FALSE(record.initWithText(text.data(), text.size()));
            EXPECT_FALSE(newerThanOwn(record));
            EXPECT_EQ(record.getInfoPageAddress(), "");
            EXPECT_EQ(record.getDownloadPageAddress(), "");
            if (LogCapture::isAvailable()) {
                const std::vector<std::string> lines = capture.texts();
                ASSERT_EQ(lines.size(), 1u);
                EXPECT_NE(lines[0].find("the record is unreadable"), std::string::npos) << lines[0];
                // The line quotes the address cleaned: printable ASCII only.
                for (const char c : lines[0]) {
                    // Holds whether char is signed or not: a high byte is either negative and
                    // fails the first comparison, or above 0x7f and fails the second.
                    EXPECT_TRUE(c >= 0x20 && c < 0x7f) << lines[0];
                }
            }
        }
    }
    // What may stand unencoded in an address does.
    const std::string kept = "https://d.example/a-._~:/?#[]@!$&()*+,;=%20b";
    const std::string text = "2.1.6|" + kept;
    VisualVersionRecord record;
    EXPECT_TRUE(record.initWithText(text.data(), text.size()));
    // The address comes back exactly as written; "%20" is not decoded.
    EXPECT_EQ(record.getInfoPageAddress(), kept);
}

TEST(VisualVersionRecordTest, ReadingAgainReplacesEverything) {
    // Starts from a record with all three fields set, so anything left over from the first reading
    // would show below.
    VisualVersionRecord record = read("3.0.0|https://i.example|https://d.example");
    ASSERT_TRUE(newerThanOwn(record));
    // Failure clears the record too: neither the old version nor the old addresses survive.
    EXPECT_FALSE(record.initWithText("junk", 4));
    EXPECT_FALSE(newerThanOwn(record));
    EXPECT_EQ(record.getInfoPageAddress(), "");
    EXPECT_EQ(record.getDownloadPageAddress(), "");
    // A null text is refused whatever count comes with it.
    EXPECT_FALSE(record.initWithText(nullptr, 12));
}

TEST(VisualVersionRecordTest, TextIsReadUpToItsCountOnly) {
    const std::string text = "2.1.6|https://i.example";
    VisualVersionRecord record;
    // Three bytes cover just "2.1", so the revision falls back to 0 and the address behind the
    // separator is not seen, although both follow in memory.
    ASSERT_TRUE(record.initWithText(text.data(), 3));
    EXPECT_EQ(record.getMinorVersion(), 1);
    EXPECT_EQ(record.getRevisionVersion(), 0);
    EXPECT_EQ(record.getInfoPageAddress(), "");
}

TEST(VisualVersionRecordTest, EachFaultIsOneShortCleanLogLine) {
    if (!LogCapture::isAvailable()) {
        GTEST_SKIP() << "no log capture on this platform";
    }
    struct Case {
        // A std::string, because some rows are built at run time from repeated characters.
        std::string record;
        const char* expected;
    };
    // Excerpts are cut at 24 characters and show each unprintable byte as a question mark, so the
    // three bytes "\xEF\xBF\xBD" give three of them. Some question marks are written with a
    // backslash because two of them before a slash would form a trigraph.
    const Case cases[] = {
        {"2.1.258|https://i.example",
         "Err: Version \"2.1.258\" unreadable: \"258\" is no number from 0 to 255"},
        {"2.1.\x01\x1b[2J|https://i.example",
         "Err: Version \"2.1.??[2J\" unreadable: \"??[2J\" is no number"},
        {std::string(200, '7'), "Err: Version \"777777777777777777777777...\" unreadable"},
        {"|", "Err: Version record without a version in file: "},
        {"2.1.6|gopher://i.example|https://d.example",
         "Err: Version record: information page address \"gopher://i.example\" is no http or https address"},
        {"2.1.6|https://i.example|https://d.example/\xEF\xBF\xBD/" + std::string(100, 'x'),
         "Err: Version record: download page address \"https://d.example/?\?\?/xx...\" is not UTF-8"},
    };
    for (const Case& c : cases) {
        // Has to exist before read() runs, or the line would be missed.
        LogCapture capture;
        read(c.record);
        const std::vector<std::string> lines = capture.texts();
        ASSERT_EQ(lines.size(), 1u) << c.expected;
        // Searching backwards from position 0 can match only at the start, so this tests the
        // beginning of the line and leaves its ending free.
        EXPECT_EQ(lines[0].rfind(c.expected, 0), 0u) << lines[0];
        // The line's own words and place, and two excerpts at most.
        EXPECT_LT(lines[0].size(), 160u + 2 * (VisualVersionRecord::kLogExcerptLength + 3)) << lines[0];
    }
    LogCapture capture;
    // The closing line break is part of a normal record and must not be reported.
    read("2.1.6|https://i.example|https://d.example\r\n");
    EXPECT_TRUE(capture.texts().empty()) << "a good record logs nothing";
}
