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

bool newerThanOwn(const VisualVersionRecord& record) {
    return record.isNewerThan(VisualConfiguration::getMajorVersion(), VisualConfiguration::getMinorVersion(),
                              VisualConfiguration::getRevisionVersion());
}

VisualVersionRecord read(const std::string& text) {
    VisualVersionRecord record;
    // The answer of initWithText is dropped, so an unreadable text also gives back a record, which
    // the tests then question through its getters.
    record.initWithText(text.data(), text.size());
    return record;
}

} // namespace

// The tables below are written around this version. When it is raised, this test fails first and
// shows that their expectations, such as 2.1.6 being newer, need another look.
TEST(VisualVersionRecordTest, OwnVersionIsTwoOneFive) {
    ASSERT_EQ(VisualConfiguration::getMajorVersion(), 2);
    ASSERT_EQ(VisualConfiguration::getMinorVersion(), 1);
    ASSERT_EQ(VisualConfiguration::getRevisionVersion(), 5);
}

TEST(VisualVersionRecordTest, VersionsAreComparedByMajorThenMinorThenRevision) {
    struct Case {
        const char* record;
        bool readable;
        bool newer;
    };
    // Missing parts count as 0, so \"2.1\" is 2.1.0 and older than 2.1.5. Empty parts are skipped
    // before counting, so \"..3\" is version 3, and what follows the third part is ignored even
    // when it is no number. The value 4294967302 is 2 to the power of 32 plus 6: cut to 32 bits it
    // would pass for 2.1.6 and be announced.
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
        // The two answers are checked apart because an old version and an unreadable one are both
        // not newer, and only hasVersion tells them from each other.
        EXPECT_EQ(record.hasVersion(), c.readable) << '"' << c.record << '"';
        EXPECT_EQ(newerThanOwn(record), c.newer) << '"' << c.record << '"';
    }
}

TEST(VisualVersionRecordTest, NumbersAreTheDecimalPartsInOrder) {
    const VisualVersionRecord record = read(" 255.0.17 |");
    ASSERT_TRUE(record.hasVersion());
    EXPECT_EQ(record.getMajorVersion(), 255);
    EXPECT_EQ(record.getMinorVersion(), 0);
    EXPECT_EQ(record.getRevisionVersion(), 17);
    // The text is kept as it stood in the record, blanks included, although the numbers were read
    // without them.
    EXPECT_EQ(record.getVersionText(), " 255.0.17 ");
    EXPECT_EQ(read("4").getMinorVersion(), 0) << "missing parts count as 0";
}

TEST(VisualVersionRecordTest, FieldsAreTakenByPositionAmongTheNonEmptyParts) {
    struct Case {
        const char* record;
        const char* info;
        const char* download;
    };
    // Parts without a single character are dropped before positions are counted, so the version
    // may follow a leading bar and a later address may move up. A part that is blank or holds an
    // unfit address keeps its position and only yields an empty address. Among the last cases, the
    // replacement character for undecodable bytes spoils an address, while a properly encoded
    // accented letter does not.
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
        {"2.1.6|https://i.example/\xEF\xBF\xBD|https://d.example/caf\xC3\xA9", "",
         "https://d.example/caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        const VisualVersionRecord record = read(c.record);
        EXPECT_EQ(record.getInfoPageAddress(), c.info) << '"' << c.record << '"';
        EXPECT_EQ(record.getDownloadPageAddress(), c.download) << '"' << c.record << '"';
    }
}

TEST(VisualVersionRecordTest, ReadingAgainReplacesEverything) {
    VisualVersionRecord record = read("3.0.0|https://i.example|https://d.example");
    ASSERT_TRUE(newerThanOwn(record));
    // The failed reading must also clear what the first one left, or the old version would still
    // count as newer and its pages could still be opened.
    EXPECT_FALSE(record.initWithText("junk", 4));
    EXPECT_FALSE(newerThanOwn(record));
    EXPECT_EQ(record.getInfoPageAddress(), "");
    EXPECT_EQ(record.getDownloadPageAddress(), "");
    // A null text is refused even with a count above zero, before anything is read from it.
    EXPECT_FALSE(record.initWithText(nullptr, 12));
}

TEST(VisualVersionRecordTest, TextIsReadUpToItsCountOnly) {
    const std::string text = "2.1.6|https://i.example";
    VisualVersionRecord record;
    // The count ends the text after \"2.1\", although the buffer goes on with \".6\" and an
    // address. Reading on would give revision 6 and an information page.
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
        std::string record;
        const char* expected;
    };
    // Excerpts longer than 24 characters are cut there and get three dots. Control characters and
    // each byte of the replacement character appear as question marks, so a record cannot bring
    // escape sequences into the log. The backslashes in the last expected text keep two question
    // marks and a slash from being read as a trigraph.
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
        // A new capture for each case, so the count of lines below belongs to this record alone.
        LogCapture capture;
        read(c.record);
        const std::vector<std::string> lines = capture.texts();
        // Fatal on purpose: with no line captured, the checks below would read past the end of the
        // list.
        ASSERT_EQ(lines.size(), 1u) << c.expected;
        // Searching backwards from position 0 can match only at the start, so this tests the
        // beginning of the line and leaves its ending open.
        EXPECT_EQ(lines[0].rfind(c.expected, 0), 0u) << lines[0];
        // The line's own words and place, and two excerpts at most.
        EXPECT_LT(lines[0].size(), 160u + 2 * (VisualVersionRecord::kLogExcerptLength + 3)) << lines[0];
    }
    LogCapture capture;
    // The line break at the end is trimmed and is no fault, so it must not cause a log line
    // either.
    read("2.1.6|https://i.example|https://d.example\r\n");
    EXPECT_TRUE(capture.texts().empty()) << "a good record logs nothing";
}
