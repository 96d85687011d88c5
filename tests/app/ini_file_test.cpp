/*
 * Checks how text records from INI files are split, turned into numbers and read through a file.
 * The first tests feed literal strings to the splitting and parsing functions, with no file
 * involved. The fixture tests then write files into a temporary folder, point the program path
 * there and read them through IniFile. An IniFile carries its current file and section from call
 * to call, so the order of reads within a test matters.
 */
#include "app/IniFile.h"
#include "platform/PrivateProfile.h"
#include "platform/SystemInfo.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

using Fields = std::vector<std::string_view>;

// An empty expected means the whole split must fail; there is no partial result for a record with
// too few fields.
struct SplitCase {
    const char* value;
    std::size_t count;
    std::optional<Fields> expected;
};

TEST(IniFileRecords, FieldSplittingRules) {
    const SplitCase cases[] = {
        {"a,b,c", 3, Fields{"a", "b", "c"}},
        {"a,b,c,d", 3, Fields{"a", "b", "c"}}, // text after the last field ignored
        {"a,b", 3, std::nullopt},              // value ends before the last field
        {"a,b,", 3, Fields{"a", "b", ""}},     // empty last field splits fine
        {"", 1, Fields{""}},
        {"", 2, std::nullopt},
        {",", 2, Fields{"", ""}},
        {" a , b", 2, Fields{" a ", " b"}},            // blanks are kept
        {"\"x, y\",1,2", 3, Fields{"x, y", "1", "2"}}, // quoted field may hold commas
        {"\"x, y\" junk ,1", 2, Fields{"x, y", "1"}},  // rest goes on after the next comma
        {"\"x, y\"", 1, Fields{"x, y"}},
        {"\"x, y\"", 2, std::nullopt},        // no comma after the closing quote
        {"\"open,1,2", 3, std::nullopt},      // missing closing quote
        {"abc,\"q\",7", 2, Fields{"q", "7"}}, // a quote anywhere in the rest wins
        {"1,\"q\"", 2, std::nullopt},         // the quoted field is taken first, nothing follows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SplitRecord(c.value, c.count), c.expected);
    }
}

TEST(IniFileRecords, RecordFormats) {
    // Blanks and a plus sign before a number are accepted, and reading stops at the first
    // character that is not a digit, so +4x gives 4.
    EXPECT_EQ(ParseRectRecord("1, 2,-3 ,+4x"), (Rect{1, 2, -3, 4}));
    EXPECT_EQ(ParseRectRecord("1,2,3,"), std::nullopt); // last field empty
    // An empty field in the middle reads as 0, while an empty last one makes the whole record
    // fail, as the line above shows.
    EXPECT_EQ(ParseRectRecord("1,,3,4"), (Rect{1, 0, 3, 4}));
    EXPECT_EQ(ParseRectRecord("1,2,3"), std::nullopt);

    const auto tr = ParseTextRectRecord("\"Save, then print\",7,8,90,14");
    ASSERT_TRUE(tr);
    EXPECT_EQ(tr->text, "Save, then print");
    EXPECT_EQ(tr->rect, (Rect{7, 8, 90, 14}));
    EXPECT_FALSE(ParseTextRectRecord("OK,1,2,3,"));
    EXPECT_FALSE(ParseTextRectRecord("OK,1,2,3"));

    const auto tn = ParseTextNumberRecord("Model,");
    ASSERT_TRUE(tn);
    EXPECT_EQ(tn->text, "Model");
    EXPECT_EQ(tn->number, 0); // an empty number reads as 0
    EXPECT_EQ(ParseTextNumberRecord("Status,120")->number, 120);
    EXPECT_FALSE(ParseTextNumberRecord("Model"));

    // A font record is the face name followed by thirteen numbers, and all fourteen fields must be
    // there.
    const auto font = ParseFontRecord("DejaVu Sans,-12,0,0,0,700,1,0,0,0,3,2,1,290");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->faceName, "DejaVu Sans");
    EXPECT_EQ(font->height, -12);
    EXPECT_EQ(font->weight, 700);
    EXPECT_EQ(font->italic, 1);
    EXPECT_EQ(font->outPrecision, 3);
    EXPECT_EQ(font->quality, 1);
    // 290 is 256 + 34, so 34 remains.
    EXPECT_EQ(font->pitchAndFamily, 290 & 0xFF); // byte fields keep the low 8 bits
    EXPECT_FALSE(ParseFontRecord("Arial,-12,0,0,0,400,0,0,0,0,0,0,0,"));
    EXPECT_FALSE(ParseFontRecord("Arial,-12,0,0,0,400,0,0,0,0,0,0,0"));
    // A face name longer than 31 characters is cut, not refused: of the 40 given here 31 are kept.
    EXPECT_EQ(ParseFontRecord(std::string(40, 'F') + ",1,2,3,4,5,6,7,8,9,10,11,12,13")->faceName,
              std::string(31, 'F'));
}

class IniFileTest : public ::testing::Test {
protected:
    // Relative file names resolve against the folder of the program path, so this must run before
    // an IniFile opens one. The path outlives the test object, which is why TearDown clears it.
    void SetUp() override { SetProgramPathForTesting(dir.path() / "TSR"); }
    void TearDown() override { SetProgramPathForTesting({}); }
    test::TempDir dir;
};

TEST_F(IniFileTest, ReadsValuesAndKeepsCurrentSection) {
    // In the file IDS_TWO holds a backslash and an n, not a line break; reading turns the pair
    // into carriage return and line feed. The lone backslash ending IDS_END must survive that
    // step.
    dir.write("lang/English.ini", "[Message]\n"
                                  "IDS_TWO=first\\nsecond\n"
                                  "IDS_EMPTY=\n"
                                  "IDS_END=ends with \\\n"
                                  "[IDD_MAIN]\n"
                                  "ID_TITLE=\"Print, now\",0,0,335,280\n"
                                  "ID_FONT=Arial,-12,0,0,0,400,0,0,0,0,0,0,0,34\n"
                                  "IDC_LIST=5,6,7,8\n"
                                  "IDC_COL=Name,120\n"
                                  "Count= 42 \n");
    IniFile ini;
    ini.SetFile("lang/English.ini");
    EXPECT_EQ(ini.path(), dir.path() / "lang/English.ini");
    EXPECT_GT(ini.Exists(), 0u);

    std::string text = "stale";
    // Naming the section here makes it current, so the reads below leave it out.
    EXPECT_TRUE(ini.ReadString(text, 256, "IDS_TWO", "Message"));
    EXPECT_EQ(text, "first\r\nsecond");
    // An empty value returns false just like a missing key, yet the output is still overwritten.
    EXPECT_FALSE(ini.ReadString(text, 256, "IDS_EMPTY"));
    EXPECT_EQ(text, "");
    text = "stale";
    EXPECT_FALSE(ini.ReadString(text, 256, "IDS_MISSING"));
    EXPECT_EQ(text, ""); // the default is written
    EXPECT_TRUE(ini.ReadString(text, 256, "IDS_END"));
    EXPECT_EQ(text, "ends with \\");
    // The size counts the terminating zero: 6 leaves room for the five letters of first.
    EXPECT_TRUE(ini.ReadString(text, 6, "IDS_TWO"));
    EXPECT_EQ(text, "first");
    FixedText<8> fixed;
    // Eight bytes hold seven characters, the five letters plus the two of the line break.
    EXPECT_TRUE(ini.ReadString(fixed, "IDS_TWO"));
    EXPECT_EQ(fixed, "first\r\n");

    Rect rect;
    EXPECT_TRUE(ini.ReadTextRect("ID_TITLE", "IDD_MAIN", text, rect));
    EXPECT_EQ(ini.section(), "IDD_MAIN");
    EXPECT_EQ(text, "Print, now");
    EXPECT_EQ(rect, (Rect{0, 0, 335, 280}));
    EXPECT_TRUE(ini.ReadRect("IDC_LIST", {}, {}, rect));
    EXPECT_EQ(rect, (Rect{5, 6, 7, 8}));
    int number = 0;
    EXPECT_TRUE(ini.ReadTextNumber("IDC_COL", {}, text, number));
    EXPECT_EQ(text, "Name");
    EXPECT_EQ(number, 120);
    LogFont font;
    EXPECT_TRUE(ini.ReadFont("ID_FONT", {}, font));
    EXPECT_EQ(font.faceName, "Arial");
    EXPECT_EQ(font.pitchAndFamily, 34);
    EXPECT_EQ(ini.ReadInt("Count"), 42);
    EXPECT_EQ(ini.ReadInt("Missing"), 0);

    // A failed record read leaves the outputs alone.
    rect = Rect{9, 9, 9, 9};
    EXPECT_FALSE(ini.ReadRect("IDC_COL", {}, {}, rect));
    EXPECT_EQ(rect, (Rect{9, 9, 9, 9}));
    EXPECT_FALSE(ini.ReadFont("ID_MISSING", {}, font));
}

TEST_F(IniFileTest, OtherFileAndMissingFiles) {
    const auto other = dir.write("other.ini", "[S]\nN=7\nR=1,2,3,4\n");
    dir.write("empty.ini", "");
    IniFile ini(dir / "absent.ini", "S");
    EXPECT_EQ(ini.Exists(), 0u);
    EXPECT_EQ(ini.ReadInt("N"), 0);
    // The file argument counts for this call alone; the read of N further down goes to absent.ini
    // again and fails.
    EXPECT_EQ(ini.ReadInt("N", {}, other), 7);
    Rect rect;
    EXPECT_TRUE(ini.ReadRect("R", "S", other, rect));
    EXPECT_EQ(rect, (Rect{1, 2, 3, 4}));
    std::string text = "x";
    EXPECT_FALSE(ini.ReadString(text, 256, "N"));
    EXPECT_EQ(text, "");

    ini.SetFile("empty.ini");
    EXPECT_EQ(ini.Exists(), 0u); // an empty file counts as absent
    ini.SetFile(".");
    EXPECT_EQ(ini.Exists(), 0u); // a folder is no file
    IniFile unset;
    EXPECT_FALSE(unset.ReadString(text, 256, "N", "S"));
    EXPECT_EQ(unset.ReadInt("N", "S"), 0);
}

TEST_F(IniFileTest, RecordValueIsCutToItsBuffer) {
    // 250 bytes of text push the last number past the 256-byte buffer.
    const std::string longText(250, 'T');
    // Fits is 240 + 8 = 248 bytes and stays whole. Long needs 252 bytes for the quoted text, so
    // only the first number gets in before the cut.
    dir.write("a.ini", "[S]\nLong=\"" + longText + "\",1,2,3,4567\nFits=" + std::string(240, 'x') +
                           ",1,2,3,4\n");
    IniFile ini(dir / "a.ini", "S");
    std::string text;
    Rect rect;
    EXPECT_TRUE(ini.ReadTextRect("Fits", {}, text, rect));
    EXPECT_EQ(rect.height, 4);
    // The numbers after the text fall outside the buffer, so the record fails.
    EXPECT_FALSE(ini.ReadTextRect("Long", {}, text, rect));
}

TEST_F(IniFileTest, BadFilesGiveDefaults) {
    std::string garbage("[S]\nA=1,2,3,4\n");
    for (int i = 0; i < 4096; ++i) {
        // 7919 leaves 239 modulo 256, an odd number, so the 4096 steps give every byte value 16
        // times.
        garbage += static_cast<char>((i * 7919) % 256); // NULs, stray brackets and quotes
    }
    garbage += "\n[S]\nB=\"\"\"\n" + std::string(100000, ',') + "\n";
    dir.write("garbage.ini", garbage);
    std::string huge = "[S]\nA=5\n";
    // One byte over the limit, with a good A=5 at the front: the file is refused as a whole, not
    // read up to the limit.
    huge.resize(kMaxProfileBytes + 1, ' ');
    dir.write("huge.ini", huge);

    IniFile ini(dir / "garbage.ini", "S");
    Rect rect;
    EXPECT_TRUE(ini.ReadRect("A", {}, {}, rect));
    EXPECT_FALSE(ini.ReadRect("B", {}, {}, rect));
    LogFont font;
    EXPECT_FALSE(ini.ReadFont("B", {}, font));
    std::string text;
    EXPECT_FALSE(ini.ReadString(text, 256, "Missing"));

    IniFile big(dir / "huge.ini", "S");
    EXPECT_EQ(big.ReadInt("A"), 0); // too large: read as missing
    IniFile folder(dir.path(), "S");
    EXPECT_EQ(folder.ReadInt("A"), 0);
}

} // namespace
} // namespace tsr
