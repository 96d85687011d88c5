/*
 * Checks the INI lookup that follows the Windows profile rules, from raw text to converted value.
 * The ReadProfile calls take a path, section, key and default, while FindProfileValue works on
 * text in memory and ParseProfileInt on a value already cut out. Names match without regard to
 * case, and a missing file, section or key yields the default or an empty optional. Loaded files
 * are kept parsed, so the tests also change a file between reads to prove that stale contents are
 * not served.
 */
#include "platform/PrivateProfile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;

TEST(PrivateProfile, WindowsLookupRules) {
    test::TempDir dir;
    const auto ini = dir.write("a.ini", "\xEF\xBB\xBF"
                                        "; comment\n"
                                        "[Main]\n"
                                        "  Name  =  first value  \r\n"
                                        "name=second\n"
                                        ";Hidden=1\n"
                                        "Quoted=\"  spaced, \"\n"
                                        "Half=\"open\n"
                                        "Empty=\n"
                                        "Number= -42xyz\n"
                                        "[Other]\n"
                                        "Name=other\n"
                                        "[main]\n"
                                        "Late=ignored\n");
    // The first of two equal keys wins: "Name" comes before "name" in [Main]. The blanks around
    // key and value and the carriage return at the line end are dropped.
    EXPECT_EQ(ReadProfileString(ini, "MAIN", "NAME"), "first value");
    EXPECT_EQ(ReadProfileString(ini, "main", "Hidden", "dflt"), "dflt");
    EXPECT_EQ(ReadProfileString(ini, "Main", "Quoted"), "  spaced, ");
    // A quote is stripped only with its partner at the other end, so a lone opening quote stays
    // part of the value.
    EXPECT_EQ(ReadProfileString(ini, "Main", "Half"), "\"open");
    // The optional tells a key with an empty value from a missing key; ReadProfileString would
    // give "" for both here.
    EXPECT_EQ(ReadProfileValue(ini, "Main", "Empty"), std::optional<std::string>(""));
    EXPECT_EQ(ReadProfileInt(ini, "Main", "Number", 7), -42);
    EXPECT_EQ(ReadProfileInt(ini, "Main", "Missing", 7), 7);
    EXPECT_EQ(ReadProfileString(ini, "Other", "name"), "other");
    // The second [main] is not merged into the first, so a key found just there counts as missing.
    EXPECT_FALSE(ReadProfileValue(ini, "Main", "Late"));
    EXPECT_EQ(ReadProfileString(dir / "absent.ini", "Main", "Name", "d"), "d");
}

// Quotes and integers as GetPrivateProfileString / GetPrivateProfileInt take them.
TEST(PrivateProfile, QuotesAndIntegersFollowThePlatform) {
    const struct {
        std::string_view value;
        std::string_view text;
        int number;
    } cases[] = {
        {"\"a b\"", "a b", 0},
        {"'a b'", "a b", 0},
        {"'a\"", "'a\"", 0},
        {"\"a'", "\"a'", 0},
        {"'", "'", 0},
        {"''", "", 0},
        {"\"'x'\"", "'x'", 0},
        {"0x1F", "0x1F", 31},
        {"0X1f", "0X1f", 31},
        {"-0x10", "-0x10", -16},
        {" +0x7fffffff", "+0x7fffffff", 2147483647},
        {"0x", "0x", 0},
        {"0xg", "0xg", 0},
        {"010", "010", 10},
        {"12abc", "12abc", 12},
        {"0x100000000", "0x100000000", 2147483647},
    };
    for (const auto& c : cases) {
        const std::string content = "[S]\nK=" + std::string(c.value) + "\n";
        // Quotes are taken off here and the number is read from what remains. One matching pair
        // goes, so "'x'" inside double quotes keeps its single quotes.
        EXPECT_EQ(FindProfileValue(content, "S", "K"), std::optional<std::string>(c.text))
            << c.value;
        EXPECT_EQ(ParseProfileInt(std::string(c.text)), c.number) << c.value;
    }
    EXPECT_EQ(ParseLeadingInt("0x1F"), 0); // record fields stay decimal
}

// Files are kept parsed; a change, even one of the same size right after the
// first read, is seen; what is not a readable file reads as missing and says why.
TEST(PrivateProfile, ParsedOnceAndChangesSeen) {
    test::TempDir dir;
    const auto ini = dir.write("a.ini", "[M]\nK=1\n");
    EXPECT_EQ(ReadProfileInt(ini, "M", "K", 0), 1);
    dir.write("a.ini", "[M]\nK=2\n");
    EXPECT_EQ(ReadProfileInt(ini, "M", "K", 0), 2);
    // Every version of the file has 8 bytes, so size cannot reveal a change. With the time moved
    // back an hour, two loads must agree, and the next write brings a new time.
    std::filesystem::last_write_time(ini, std::filesystem::last_write_time(ini) - 1h);
    const auto first = LoadProfile(ini).contents;
    EXPECT_EQ(LoadProfile(ini).contents, first);
    dir.write("a.ini", "[M]\nK=3\n");
    EXPECT_EQ(ReadProfileInt(ini, "M", "K", 0), 3);

    EXPECT_EQ(LoadProfile(dir / "absent.ini").state, ProfileFileState::Missing);
    const LoadedProfile folder = LoadProfile(dir.path());
    EXPECT_EQ(folder.state, ProfileFileState::NotAFile);
    EXPECT_NE(folder.problem.find(dir.path().string()), std::string::npos) << folder.problem;
    EXPECT_FALSE(ReadProfileValue(dir.path(), "M", "K"));
}

TEST(PrivateProfile, LeadingIntConversion) {
    EXPECT_EQ(ParseLeadingInt("  12abc"), 12);
    EXPECT_EQ(ParseLeadingInt("+5"), 5);
    EXPECT_EQ(ParseLeadingInt("abc"), 0);
    EXPECT_EQ(ParseLeadingInt(""), 0);
    // Digits beyond the int range clamp to its limits instead of wrapping. The lower limit is
    // written as a subtraction because 2147483648 does not fit an int.
    EXPECT_EQ(ParseLeadingInt("99999999999999999999"), 2147483647);
    EXPECT_EQ(ParseLeadingInt("-99999999999999999999"), -2147483647 - 1);
}

} // namespace
} // namespace tsr
