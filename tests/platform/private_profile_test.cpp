#include "platform/PrivateProfile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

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
    EXPECT_EQ(ReadProfileString(ini, "MAIN", "NAME"), "first value");
    EXPECT_EQ(ReadProfileString(ini, "main", "Hidden", "dflt"), "dflt");
    EXPECT_EQ(ReadProfileString(ini, "Main", "Quoted"), "  spaced, ");
    EXPECT_EQ(ReadProfileString(ini, "Main", "Half"), "\"open");
    EXPECT_EQ(ReadProfileValue(ini, "Main", "Empty"), std::optional<std::string>(""));
    EXPECT_EQ(ReadProfileInt(ini, "Main", "Number", 7), -42);
    EXPECT_EQ(ReadProfileInt(ini, "Main", "Missing", 7), 7);
    EXPECT_EQ(ReadProfileString(ini, "Other", "name"), "other");
    EXPECT_FALSE(ReadProfileValue(ini, "Main", "Late"));
    EXPECT_EQ(ReadProfileString(dir / "absent.ini", "Main", "Name", "d"), "d");
}

TEST(PrivateProfile, LeadingIntConversion) {
    EXPECT_EQ(ParseLeadingInt("  12abc"), 12);
    EXPECT_EQ(ParseLeadingInt("+5"), 5);
    EXPECT_EQ(ParseLeadingInt("abc"), 0);
    EXPECT_EQ(ParseLeadingInt(""), 0);
    EXPECT_EQ(ParseLeadingInt("99999999999999999999"), 2147483647);
    EXPECT_EQ(ParseLeadingInt("-99999999999999999999"), -2147483647 - 1);
}

} // namespace
} // namespace tsr
