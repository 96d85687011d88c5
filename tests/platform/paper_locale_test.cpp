#include "platform/PaperLocale.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// glibc keeps the LOCPATH search list built by newlocale() for good; not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n";
}

namespace tsr {
namespace {

TEST(PaperLocale, IsA4CountryFromThePaperLocale) {
    const struct {
        const char* locale;
        int a4;
    } cases[] = {
        {"", 0},        {"C", 0},           {"POSIX", 0}, {"C.UTF-8", 0},
        {"de", 0},      {"en_US.UTF-8", 0}, {"fr_CA", 0}, {"es_MX.UTF-8", 0},
        {"en_PH@x", 0}, {"de_DE.UTF-8", 1}, {"en_GB", 1}, {"ja_JP.eucJP", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsA4Locale(c.locale), c.a4) << c.locale;
    }

    test::ScopedEnv all("LC_ALL", nullptr);
    test::ScopedEnv paper("LC_PAPER", nullptr);
    test::ScopedEnv lang("LANG", nullptr);
    EXPECT_EQ(IsA4Country(), 0); // no locale at all: Letter
    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(IsA4Country(), 1);
    setenv("LC_PAPER", "en_US.UTF-8", 1); // LC_PAPER before LANG
    EXPECT_EQ(IsA4Country(), 0);
    setenv("LC_ALL", "en_GB.UTF-8", 1); // LC_ALL before both
    EXPECT_EQ(IsA4Country(), 1);
}

// An installed locale answers with its own paper: a German locale compiled
// here with Letter paper must give Letter, which the territory would not.
TEST(PaperLocale, InstalledLocaleDecidesByItsPaper) {
    test::TempDir dir;
    const auto def = dir.write("letter.def", "LC_PAPER\nheight 279\nwidth 216\nEND LC_PAPER\n");
    const std::string command = "localedef -c -i " + def.string() + " -f ANSI_X3.4-1968 " +
                                (dir / "de_DE").string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) < 0 || !std::filesystem::exists(dir / "de_DE" / "LC_PAPER")) {
        TSR_SKIP_WITHOUT_PEER("localedef or its character maps (package locales) are missing");
    }
    EXPECT_EQ(IsA4Locale("de_DE"), 1); // not found without LOCPATH: by territory
    test::ScopedEnv locpath("LOCPATH", dir.path().c_str());
    EXPECT_EQ(IsA4Locale("de_DE"), 0);
}

} // namespace
} // namespace tsr
