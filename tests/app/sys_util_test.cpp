/*
 * Pins down small system helpers: reading a dotted address, cutting UTF-8 text to a byte limit,
 * shortening paths and choosing A4 or Letter by locale. Most tests walk a table and stream the
 * row's input or limit into the failure message. The program path and the locale variables are
 * process-wide, so the order of setting and checking them is part of those tests.
 */
#include "app/SysUtil.h"
#include "platform/SystemInfo.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

// glibc keeps the LOCPATH search list built by newlocale() for good; not ours.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer asks this hook for its built-in suppressions and drops a leak whose allocation
    // stack has a matching function.
    return "leak:__argz_add_sep\n";
}

namespace tsr {
namespace {

using Bytes = std::array<std::uint8_t, 4>;

// Fields are read leniently: a leading blank or sign is taken and text after the digits is
// dropped. A value keeps its low byte, so 300 - 256 gives 44 and -1 gives 255. The first three
// fields may be empty and count as 0, the fourth may not.
TEST(CSysUtil, ParseDottedAddress) {
    const struct {
        const char* text;
        bool ok;
        Bytes bytes;
    } cases[] = {
        {"192.168.1.10", true, {192, 168, 1, 10}},
        {"192.168.1.300", true, {192, 168, 1, 44}}, // low 8 bits, no range check
        {"10.0.0.1.junk", true, {10, 0, 0, 1}},     // text after a fourth "." ignored
        {" 10.+2.-1.7x", true, {10, 2, 255, 7}},
        {"..."
         "5",
         true,
         {0, 0, 0, 5}},
        {"192.168.1.", false, {192, 168, 1, 0}}, // empty fourth field
        {"192.168.1", false, {192, 168, 0, 0}},  // bytes read before the fault are kept
        {"", false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The 9s show that each byte is written even on failure. In "192.168.1" the last field has
        // no closing dot, so its byte comes back as 0, not 1.
        Bytes bytes{9, 9, 9, 9};
        EXPECT_EQ(CSysUtil::ParseDottedAddress(c.text, bytes), c.ok) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
}

TEST(CSysUtil, TruncateText) {
    const std::string ascii = "abcdefghijklmnopqrstuvwxy"; // 25 bytes
    std::string out;
    EXPECT_EQ(CSysUtil::TruncateText(ascii, out, 20, TruncateFrom::End), 20u);
    EXPECT_EQ(out, ascii.substr(5)); // bytes 6 to 25
    EXPECT_EQ(CSysUtil::TruncateText(ascii, out, 20, TruncateFrom::Start), 20u);
    EXPECT_EQ(out, ascii.substr(0, 20));
    EXPECT_EQ(CSysUtil::TruncateText(ascii, out, 25, TruncateFrom::End), 25u);
    EXPECT_EQ(CSysUtil::TruncateText("abc", out, 20, TruncateFrom::Start), 3u);
    EXPECT_EQ(out, "abc");

    // The literal is split because a hex escape takes as many hex digits as follow, and "b" is
    // one.
    const std::string mixed = "a\xC3\xA9"
                              "b\xE2\x82\xAC"; // a é b €: 1+2+1+3 bytes
    // A limit that falls inside a character drops that character. With 5 from the end the cut
    // lands on the second byte of é, so the kept text starts at "b" and is 4 bytes long, which is
    // also the returned size.
    const struct {
        std::size_t n;
        TruncateFrom from;
        const char* kept;
    } cases[] = {
        {2, TruncateFrom::Start, "a"},
        {3, TruncateFrom::Start, "a\xC3\xA9"},
        {6, TruncateFrom::Start,
         "a\xC3\xA9"
         "b"},
        {2, TruncateFrom::End, ""},
        {3, TruncateFrom::End, "\xE2\x82\xAC"},
        {5, TruncateFrom::End, "b\xE2\x82\xAC"},
        {6, TruncateFrom::End,
         "\xC3\xA9"
         "b\xE2\x82\xAC"},
        {0, TruncateFrom::Start, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSysUtil::TruncateText(mixed, out, c.n, c.from), std::string(c.kept).size());
        EXPECT_EQ(out, c.kept) << c.n;
    }
}

TEST(CSysUtil, PathsAndVersion) {
    EXPECT_EQ(CSysUtil::FileNameOnly("/home/u/docs/report.pdf"), "report.pdf");
    EXPECT_EQ(CSysUtil::FileNameOnly("report.pdf"), "report.pdf");
    EXPECT_EQ(CSysUtil::ShortDisplayName("/home/u/docs/report.pdf"), "/.../report.pdf");
    EXPECT_EQ(CSysUtil::ShortDisplayName("docs/report.pdf"), ".../report.pdf");

    SetProgramPathForTesting("/opt/tessera/TSR");
    EXPECT_EQ(CSysUtil::HelpFilePath(), "/opt/tessera/help/index.html");
    SetProgramPathForTesting({});
    EXPECT_EQ(CSysUtil::HelpFilePath().parent_path().filename(), "help");

    std::string version;
    EXPECT_TRUE(CSysUtil::GetFileVersionText(version));
    EXPECT_EQ(version, TSR_VERSION_TEXT);
}

TEST(CSysUtil, IsA4CountryFromThePaperLocale) {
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

    // The machine's own settings are cleared first. Each later step adds a stronger variable and
    // leaves the weaker ones set, and the answer flips each time.
    test::ScopedEnv all("LC_ALL", nullptr);
    test::ScopedEnv paper("LC_PAPER", nullptr);
    test::ScopedEnv lang("LANG", nullptr);
    EXPECT_EQ(CSysUtil::IsA4Country(), 0); // no locale at all: Letter
    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(CSysUtil::IsA4Country(), 1);
    setenv("LC_PAPER", "en_US.UTF-8", 1); // LC_PAPER before LANG
    EXPECT_EQ(CSysUtil::IsA4Country(), 0);
    setenv("LC_ALL", "en_GB.UTF-8", 1); // LC_ALL before both
    EXPECT_EQ(CSysUtil::IsA4Country(), 1);
}

// An installed locale answers with its own paper: a German locale compiled
// here with Letter paper must give Letter, which the territory would not.
TEST(CSysUtil, InstalledLocaleDecidesByItsPaper) {
    test::TempDir dir;
    const auto def = dir.write("letter.def", "LC_PAPER\nheight 279\nwidth 216\nEND LC_PAPER\n");
    const std::string command = "localedef -c -i " + def.string() + " -f ANSI_X3.4-1968 " +
                                (dir / "de_DE").string() + " >/dev/null 2>&1";
    // The definition holds the paper category alone, so localedef may complain and still write it.
    // The compiled file decides, not the exit status.
    if (std::system(command.c_str()) < 0 || !std::filesystem::exists(dir / "de_DE" / "LC_PAPER")) {
        TSR_SKIP_WITHOUT_PEER("localedef or its character maps (package locales) are missing");
    }
    EXPECT_EQ(IsA4Locale("de_DE"), 1); // not found without LOCPATH: by territory
    test::ScopedEnv locpath("LOCPATH", dir.path().c_str());
    EXPECT_EQ(IsA4Locale("de_DE"), 0);
}

} // namespace
} // namespace tsr
