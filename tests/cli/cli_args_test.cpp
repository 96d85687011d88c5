// The command line of tessera, its JSON strings and its progress bars:
// pure rules, no program run.

#include "cli/CliArgs.h"
#include "cli/CliCommands.h"
#include "cli/CliPrintWindows.h"
#include "cli/Json.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace tsr::cli {
namespace {

// Feeds argument lists to ParseArguments and compares the result with fixed expectations, then
// does the same for the JSON text and the progress display. A refused command line has to give a
// message and leave the command at None; an accepted one gives an empty error and filled options.
// Refusals are rows of one table run through a parameterized test, while accepted lines have tests
// of their own. The progress board writes through a callback, so its terminal output is collected
// in a string and compared byte by byte. One test also reads the manual page from the source tree,
// which must be there at run time.
struct ErrorCase {
    // The words after the program name, so an empty list stands for tessera called with nothing.
    std::vector<std::string> args;
    std::string error; // a part of the message
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ErrorCase. Without it a failing row would be shown as raw bytes instead of its arguments.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.args);
}

// Holds no state; it only ties the parameter type to the suite name that TEST_P and the table
// below share.
class CliArgsError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CliArgsError, IsRefusedWithItsReason) {
    const ParsedArgs parsed = ParseArguments(GetParam().args);
    // Only a part of the message is compared, so the wording around it may change. A row with an
    // empty text would match any result, even a line that was accepted.
    EXPECT_NE(parsed.error.find(GetParam().error), std::string::npos) << parsed.error;
    // The command is None even when its word was read before the error: "print a.pdf" names a
    // valid command but no printer, and must not come back as Print.
    EXPECT_EQ(parsed.options.command, Command::None);
}

// Rows mostly sit just past a limit. The two address ranges hold 200 and 56 addresses, 256
// together and so one over 255; timeouts 0 and 61 lie on both sides of 1 to 60; the file operands
// 1 to 11 are one too many; the long name has 260 + 4 = 264 characters. A password on the command
// line is refused in both spellings, with a space and with an equals sign. A new limit or option
// needs its refusals added here.
INSTANTIATE_TEST_SUITE_P(
    Table, CliArgsError,
    ::testing::Values(
        ErrorCase{{}, "no command"}, ErrorCase{{"scan"}, "unknown command 'scan'"},
        ErrorCase{{"discover", "--frobnicate"}, "unrecognized option '--frobnicate'"},
        ErrorCase{{"discover", "-x"}, "invalid option '-x'"},
        ErrorCase{{"discover", "--timeout"}, "requires an argument"},
        ErrorCase{{"discover", "--json=yes"}, "doesn't allow an argument"},
        ErrorCase{{"discover", "--timeout", "0"}, "1 to 60"},
        ErrorCase{{"discover", "--timeout", "61"}, "1 to 60"},
        ErrorCase{{"discover", "--timeout", "3s"}, "1 to 60"},
        ErrorCase{{"discover", "--address", "10.0.0.256"}, "IPv4 address"},
        ErrorCase{{"discover", "--address", "10.0.0.9-10.0.0.1"}, "range"},
        ErrorCase{{"discover", "--address", "10.0.0.0-10.0.1.0"}, "range"},
        ErrorCase{
            {"discover", "--address", "10.0.0.1-10.0.0.200", "--address", "10.0.1.1-10.0.1.56"},
            "more than 255"},
        ErrorCase{{"discover", "extra"}, "no operand"},
        ErrorCase{{"discover", "--copies", "2"}, "does not apply to 'discover'"},
        ErrorCase{{"status"}, "needs one ADDRESS"},
        ErrorCase{{"status", "1.2.3.4", "5.6.7.8"}, "one ADDRESS only"},
        ErrorCase{{"status", "printer.example"}, "not an IPv4 address"},
        ErrorCase{{"status", "--address", "1.2.3.4", "1.2.3.4"}, "does not apply to 'status'"},
        ErrorCase{{"print", "--dns-sd", "--printer", "q", "a.pdf"}, "does not apply to 'print'"},
        ErrorCase{{"print", "a.pdf"}, "at least one --printer"},
        ErrorCase{{"print", "--printer", "10.0.0.1"}, "at least one FILE"},
        ErrorCase{{"print", "--printer", "10.0.0.300", "a.pdf"}, "not an IPv4 address"},
        ErrorCase{{"print", "--printer", "10.0.0.1", "--printer", "10.0.0.1", "a.pdf"},
                  "named twice"},
        ErrorCase{{"print", "--printer", "", "a.pdf"}, "an address or a queue name"},
        ErrorCase{{"print", "--printer", "1.1.1.1", "--copies", "0", "a.pdf"}, "1 to 999"},
        ErrorCase{{"print", "--printer", "1.1.1.1", "--copies", "1000", "a.pdf"}, "1 to 999"},
        ErrorCase{{"print", "--printer", "1.1.1.1", "--duplex", "both", "a.pdf"}, "long or short"},
        ErrorCase{{"print", "--printer", "1.1.1.1", "--password", "s3cret", "a.pdf"},
                  "visible to other users"},
        ErrorCase{{"print", "--printer", "1.1.1.1", "--password=s3cret", "a.pdf"},
                  "visible to other users"},
        ErrorCase{{"print", "--printer", "1.1.1.1", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                   "10", "11"},
                  "at most 10 files"},
        ErrorCase{{"print", "--printer", "1.1.1.1", std::string(260, 'a') + ".pdf"}, "too long"}));

// Mixes the forms the parser must take alike: an option before the command, a file before the
// options, values after a space or an equals sign, and a repeated --printer.
TEST(CliArgs, PrintTakesEveryOptionInAnyOrder) {
    const ParsedArgs parsed = ParseArguments({"--json",
                                              "print",
                                              "a.pdf",
                                              "--printer=10.0.0.1",
                                              "--printer",
                                              "zr_usb",
                                              "--copies",
                                              "3",
                                              "--collate",
                                              "--duplex=short",
                                              "--paper",
                                              "Letter",
                                              "--tray",
                                              "Tray 1",
                                              "--media",
                                              "THICK",
                                              "--password-file",
                                              "-",
                                              "--dept-code",
                                              "0042",
                                              "--owner",
                                              "alice",
                                              "--check-identity",
                                              "--",
                                              "--help.pdf"});
    // Stops here on a refusal, since the options checked below would then say nothing about the
    // parsing.
    ASSERT_EQ(parsed.error, "");
    const CliOptions& o = parsed.options;
    EXPECT_EQ(o.command, Command::Print);
    EXPECT_TRUE(o.json);
    EXPECT_FALSE(o.help) << "after --, --help.pdf is a file";
    // Addresses and queue names share one list and keep the order in which they were given.
    EXPECT_EQ(o.printers, (std::vector<std::string>{"10.0.0.1", "zr_usb"}));
    EXPECT_EQ(o.files, (std::vector<std::string>{"a.pdf", "--help.pdf"}));
    EXPECT_EQ(o.copies, 3);
    EXPECT_TRUE(o.collate);
    // The word "short" is stored as the number 2.
    EXPECT_EQ(o.duplex, 2);
    EXPECT_EQ(o.paper, "Letter");
    EXPECT_EQ(o.tray, "Tray 1");
    EXPECT_EQ(o.media, "THICK");
    // The parser keeps "-" as it stands.
    EXPECT_EQ(o.passwordFile, "-");
    // Kept as text: as a number, 0042 would lose its leading zeros.
    EXPECT_EQ(o.deptCode, "0042");
    EXPECT_EQ(o.owner, "alice");
    EXPECT_TRUE(o.checkIdentity);
    EXPECT_FALSE(ParseArguments({"print", "--printer", "10.0.0.1", "a.pdf"}).options.checkIdentity)
        << "off unless asked";
    EXPECT_NE(ParseArguments({"status", "--check-identity", "10.0.0.1"}).error, "") << "print only";
}

TEST(CliArgs, DiscoverListsAddressesAndRanges) {
    const ParsedArgs parsed =
        ParseArguments({"discover", "--timeout", "60", "--address", "10.0.0.5",
                        "--address=10.0.1.2-10.0.1.255", "--dns-sd"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.timeout, 60);
    EXPECT_TRUE(parsed.options.dnsSd);
    EXPECT_FALSE(ParseArguments({"discover"}).options.dnsSd) << "off unless asked for";
    ASSERT_EQ(parsed.options.addresses.size(), 2u);
    // A single address leaves the second address zero and the last field 0; a range fills both
    // ends and sets that field to 1.
    EXPECT_EQ(parsed.options.addresses[0], (AddressRange{{10, 0, 0, 5}, {}, 0}));
    EXPECT_EQ(parsed.options.addresses[1], (AddressRange{{10, 0, 1, 2}, {10, 0, 1, 255}, 1}));
}

TEST(CliArgs, HelpAndVersionWinOverEverythingElse) {
    EXPECT_TRUE(ParseArguments({"print", "--bogus-value-later", "--help"}).error.size() > 0)
        << "an unknown option is still an error";
    EXPECT_TRUE(ParseArguments({"print", "-h"}).options.help);
    EXPECT_TRUE(ParseArguments({"status", "--version"}).options.version);
    // The unknown command and the bad number of copies come after --help and are not reported,
    // whereas the unknown option above, which comes before it, is.
    EXPECT_EQ(ParseArguments({"--help", "nonsense", "--copies", "x"}).error, "");
}

// Ties the option list to its two descriptions: an option added to OptionNames fails here until
// both the usage text and the manual page name it.
TEST(CliArgs, HelpAndManualPageNameEveryOption) {
    const std::string manual =
        test::ReadFile(std::filesystem::path(TSR_SOURCE_DIR) / "doc/tessera.1");
    ASSERT_FALSE(manual.empty());
    for (const std::string_view name : OptionNames()) {
        // The manual page writes a hyphen as \- in troff, so dns-sd is looked up as \-\-dns\-sd.
        std::string troff = "\\-\\-";
        for (const char c : name) {
            troff += c == '-' ? std::string("\\-") : std::string(1, c);
        }
        EXPECT_NE(UsageText().find("--" + std::string(name)), std::string::npos) << name;
        EXPECT_NE(manual.find(troff), std::string::npos) << troff;
    }
}

TEST(CliArgs, OnlyDigitsAndDotsLookLikeAnAddress) {
    EXPECT_TRUE(LooksLikeAddress("10.0.0.1"));
    EXPECT_TRUE(LooksLikeAddress("10.0.0.300"));
    EXPECT_FALSE(LooksLikeAddress("zr520"));
    EXPECT_FALSE(LooksLikeAddress("lab-10.0"));
    EXPECT_FALSE(LooksLikeAddress(""));
}

// Invalid UTF-8 gives one replacement character per bad byte: the overlong pair C0 AF becomes two,
// the encoded surrogate ED A0 80 three. Valid multi-byte characters pass through unescaped, while
// DEL is escaped like the control characters.
TEST(Json, StringsAreEscapedAndAlwaysValidUtf8) {
    const struct {
        // The input is a std::string so that it can hold a zero byte; that row passes its length,
        // 13, because a bare literal would end at the zero.
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nfeed\ttab\r", "\"line\\nfeed\\ttab\\r\""},
        {std::string("nul\0esc\x1B del\x7F", 13), "\"nul\\u0000esc\\u001b del\\u007f\""},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC",
         "\"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC\""},
        {"bad \xFF\xC3 end", "\"bad \\ufffd\\ufffd end\""},
        {"overlong \xC0\xAF", "\"overlong \\ufffd\\ufffd\""},
        {"surrogate \xED\xA0\x80", "\"surrogate \\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonString(c.in), c.out) << c.in;
    }
}

// Callers never write a comma themselves. The nesting checks that the writer remembers its place:
// no comma between a key and its value or inside an empty {} or [], but one before "c" after the
// inner array closes. The finished text ends in a line feed.
TEST(Json, WriterPutsCommasAndKeysWhereTheyBelong) {
    JsonWriter json;
    json.BeginObject().Key("a").Number(-1).Key("b").BeginArray();
    json.Bool(true).Null().BeginObject().EndObject().BeginArray().EndArray();
    json.EndArray().Key("c").String("x").EndObject();
    EXPECT_EQ(json.str(), "{\"a\":-1,\"b\":[true,null,{},[]],\"c\":\"x\"}\n");
}

TEST(ProgressBar, ShowsShareSentAndEndsWithoutOverflowingTheLine) {
    // 512 of 1024 bytes is 50 %, which fills 10 of the bar's 20 cells.
    ProgressState bar{"Corvane ZR520 (10.0.0.5)", "report.pdf", 512, 1024};
    EXPECT_EQ(ProgressBarLine(bar, 80),
              "Corvane ZR520 (10.0.0.5)  report.pdf  [##########----------] 50%");
    bar.sent = 4096; // more than the total: a repeated pass is never above 100 %
    EXPECT_NE(ProgressBarLine(bar, 80).find("[####################] 100%"), std::string::npos);
    // The share must not be worked out by dividing by this zero; it shows 0 % although sent is
    // still 4096.
    bar.total = 0; // nothing known yet
    EXPECT_NE(ProgressBarLine(bar, 80).find("[--------------------] 0%"), std::string::npos);
    bar.end = ProgressState::End::Cancelled;
    EXPECT_EQ(ProgressBarLine(bar, 80), "Corvane ZR520 (10.0.0.5)  report.pdf  cancelled");
    bar.end = ProgressState::End::Running;
    bar.file = "\xC3\xA9t\xC3\xA9\nname.pdf"; // a line feed in a name never breaks the bar
    // Uncut, the line would take 24 + 2 + 14 + 2 + 25 = 67 bytes, so all three widths force the
    // names to be shortened while the 25 bytes of bar and percentage stay whole.
    for (std::size_t width : {40u, 45u, 60u}) {
        const std::string line = ProgressBarLine(bar, width);
        EXPECT_LE(line.size(), width);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_NE(line.find("] 0%"), std::string::npos) << "the state is never cut";
    }
}

// The escape sequences move the cursor up by the number of bars drawn before, return to the first
// column and clear to the end of the screen. The count follows the bars: 1 after the first update,
// 2 after the second. A note is written where the first bar stood and the bars are drawn again
// below it, so it is not wiped by the next redraw, as Close shows.
TEST(ProgressBoard, RedrawsItsBarsInPlaceAndKeepsNotesAboveThem) {
    std::string screen;
    ProgressBoard board(true, 80, [&](std::string_view text) { screen += text; });
    board.Update(0, {"P0", "a.pdf", 0, 10, ProgressState::End::Finished});
    board.Update(1, {"P1", "b.pdf", 0, 10, ProgressState::End::Finished});
    board.Note("P1: the printer does not take data");
    board.Close();
    // Each redraw climbs back over the bars it drew before.
    EXPECT_EQ(screen, "P0  a.pdf  done\n"
                      "\x1B[1A\r\x1B[JP0  a.pdf  done\nP1  b.pdf  done\n"
                      "\x1B[2A\r\x1B[JP1: the printer does not take data\n"
                      "P0  a.pdf  done\nP1  b.pdf  done\n"
                      "\x1B[2A\r\x1B[JP0  a.pdf  done\nP1  b.pdf  done\n");

    std::string plain;
    // With the first argument false, neither Update nor Close writes anything, which keeps escape
    // sequences out of redirected output.
    ProgressBoard noBars(false, 80, [&](std::string_view text) { plain += text; });
    noBars.Update(0, {"P0", "a.pdf", 5, 10});
    noBars.Note("a note");
    noBars.Close();
    EXPECT_EQ(plain, "a note\n") << "without a terminal only the notes";
}

} // namespace
} // namespace tsr::cli
