/*
 * Feeds printer replies to CPjlAnswerReader as raw strings and checks when it takes a job as
 * printed, and with how many pages. The readers share kWatch, which holds the job's name, its echo
 * token and a page limit. The echo has to arrive first: a job message read before it is not
 * counted as the job's own. Most inputs run as a table through PagesAfter, and the last test joins
 * the reader to the virtual printer's answers.
 */
#include "print/job/PjlAnswers.h"

#include "vprinter/PjlJobAnswers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsr {
namespace {

// The last value is the most pages the job may report: PAGES=40 is taken below and PAGES=41 is
// not.
const PjlJobWatch kWatch{"report.pdf", "TSR00AB-1", 40};

const std::string kEcho = "@PJL ECHO TSR00AB-1\r\n\f";
const std::string kEnd = "@PJL USTATUS JOB\r\nEND\r\nNAME=\"report.pdf\"\r\nPAGES=3\r\n\f";

std::string JobMessage(const std::string& lines) {
    return "@PJL USTATUS JOB\r\n" + lines + "NAME=\"report.pdf\"\r\nPAGES=3\r\n\f";
}

// Each string goes in as one Feed call, so the borders between strings act as read borders. End()
// stands for the printer closing the connection, which completes a last message that still lacks
// its form feed.
std::optional<std::uint32_t> PagesAfter(const std::vector<std::string>& reads, bool closed = true) {
    CPjlAnswerReader reader(kWatch);
    for (const std::string& bytes : reads) {
        reader.Feed(bytes);
    }
    if (closed) {
        reader.End();
    }
    // A page count without an ended job would be a contradiction, whatever the input.
    EXPECT_TRUE(!reader.printedPages() || reader.ended());
    return reader.printedPages();
}

TEST(PjlAnswerReader, ReportsTheJobsEndOnlyForItsOwnNameAndToken) {
    struct Case {
        const char* what;
        std::vector<std::string> reads;
        std::optional<std::uint32_t> pages;
    };
    // kEcho is 22 bytes long, so the cut at 30 in the split case falls 8 bytes into kEnd, after
    // "@PJL UST".
    const std::string whole = kEcho + kEnd;
    // The token must match as a whole: TSR00AB-12 begins with the watched token and still fails.
    // After CANCELED, a later END does not bring a count back. In the over-long case the spaces
    // push the PAGES line past kMaxLine, and dropping it whole leaves the message without a count.
    const std::vector<Case> cases = {
        {"echo then end", {kEcho, kEnd}, 3},
        {"end before echo (another job's)", {kEnd, kEcho}, {}},
        {"end before echo, then its own", {kEnd, kEcho, kEnd}, 3},
        {"spaces around =",
         {kEcho, "@PJL USTATUS JOB\nEND\nNAME = \"report.pdf\"\nPAGES = 12\n\f"},
         12},
        {"a byte per read",
         [&] {
             std::vector<std::string> bytes;
             for (const char c : whole) {
                 bytes.emplace_back(1, c);
             }
             return bytes;
         }(),
         3},
        {"split inside a line", {whole.substr(0, 30), whole.substr(30)}, 3},
        {"last message without form feed, then close",
         {kEcho, "@PJL USTATUS JOB\r\nEND\r\nNAME=\"report.pdf\"\r\nPAGES=2"},
         2},
        {"device status between", {"@PJL USTATUS DEVICE\r\nCODE=10001\r\n\f", kEcho, kEnd}, 3},
        {"start only", {kEcho, "@PJL USTATUS JOB\r\nSTART\r\nNAME=\"report.pdf\"\r\n\f"}, {}},
        {"no echo", {kEnd}, {}},
        {"another token", {"@PJL ECHO TSR00AB-12\r\n\f", kEnd}, {}},
        {"another job's name",
         {kEcho, "@PJL USTATUS JOB\r\nEND\r\nNAME=\"other.pdf\"\r\nPAGES=3\r\n\f"},
         {}},
        {"name without quotes",
         {kEcho, "@PJL USTATUS JOB\r\nEND\r\nNAME=report.pdf\r\nPAGES=3\r\n\f"},
         {}},
        {"pages not a number",
         {kEcho, "@PJL USTATUS JOB\r\nEND\r\nNAME=\"report.pdf\"\r\nPAGES=3x\r\n\f"},
         {}},
        {"zero pages",
         {kEcho, "@PJL USTATUS JOB\r\nEND\r\nNAME=\"report.pdf\"\r\nPAGES=0\r\n\f"},
         {}},
        {"more pages than the job holds",
         {kEcho, "@PJL USTATUS JOB\r\nEND\r\nNAME=\"report.pdf\"\r\nPAGES=41\r\n\f"},
         {}},
        {"all it holds",
         {kEcho, "@PJL USTATUS JOB\r\nEND\r\nNAME=\"report.pdf\"\r\nPAGES=40\r\n\f"},
         40},
        {"largest count",
         {kEcho, "@PJL USTATUS JOB\r\nEND\r\nNAME=\"report.pdf\"\r\nPAGES=4294967295\r\n\f"},
         {}},
        {"canceled", {kEcho, JobMessage("CANCELED\r\n")}, {}},
        {"end with a cancel result", {kEcho, JobMessage("END\r\nRESULT=USER_CANCELED\r\n")}, {}},
        {"end with result ok", {kEcho, JobMessage("END\r\nRESULT=OK\r\n")}, 3},
        {"canceled, then end", {kEcho, JobMessage("CANCELED\r\n"), kEnd}, {}},
        {"pages out of range",
         {kEcho, "@PJL USTATUS JOB\r\nEND\r\nNAME=\"report.pdf\"\r\nPAGES=99999999999\r\n\f"},
         {}},
        {"end outside a job message", {kEcho, "END\r\nNAME=\"report.pdf\"\r\nPAGES=3\r\n\f"}, {}},
        {"garbage", {std::string("\0\xff\x1b%-12345X\n\f\f\n", 16), kEcho, "@@@@\n", kEnd}, 3},
        {"over-long line is dropped whole",
         {kEcho, "@PJL USTATUS JOB\r\nEND\r\nNAME=\"report.pdf\"\r\nPAGES=" +
                     std::string(CPjlAnswerReader::kMaxLine, ' ') + "3\r\n\f"},
         {}},
        {"over-long line, then a good message", {std::string(10000, 'x') + "\n", kEcho, kEnd}, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PagesAfter(c.reads), c.pages) << c.what;
    }
}

TEST(PjlAnswerReader, StopsLookingAfterItsBound) {
    CPjlAnswerReader reader(kWatch);
    reader.Feed(kEcho);
    // Empty lines use up kMaxTotal without saying anything, so kEnd, which would otherwise give 3
    // pages, comes too late. The echo was read before the bound and stays known.
    reader.Feed(std::string(CPjlAnswerReader::kMaxTotal, '\n'));
    reader.Feed(kEnd);
    reader.End();
    EXPECT_TRUE(reader.echoed());
    EXPECT_EQ(reader.printedPages(), std::nullopt);
}

// An end reported for the job ends it, whether it printed or not.
TEST(PjlAnswerReader, TellsEndedAndCancelledApart) {
    CPjlAnswerReader reader(kWatch);
    reader.Feed(kEnd);
    EXPECT_FALSE(reader.ended()) << "before the echo";
    reader.Feed(kEcho);
    reader.Feed(JobMessage("CANCELED\r\n"));
    EXPECT_TRUE(reader.ended());
    EXPECT_TRUE(reader.cancelled());
}

// With true the first argument is the limit itself, but at least 1, so 0 gives 1. With false the
// result can be higher than the first argument (2 and 160 give 20), and a huge third argument
// stops at kMaxJobPages.
TEST(PjlAnswerReader, JobPageLimit) {
    EXPECT_EQ(JobPageLimit(3, true, 1'000'000), 3u);
    EXPECT_EQ(JobPageLimit(2, false, 160), 20u);
    EXPECT_EQ(JobPageLimit(1, false, 5), 1u);
    EXPECT_EQ(JobPageLimit(0, true, 5), 1u);
    EXPECT_EQ(JobPageLimit(999, false, 1ull << 40), kMaxJobPages);
}

// The virtual printer's answers are what the reader understands.
TEST(PjlAnswerReader, ReadsTheVirtualPrintersAnswers) {
    const std::string header = "\x1B%-12345X@PJL COMMENT TREATASCHARACTER\n"
                               "@PJL USTATUS JOB = ON\n@PJL ECHO TSR00AB-1\n"
                               "@PJL JOB NAME=\"report.pdf\"\n@PJL ENTER LANGUAGE=PDF\n";
    vprinter::PjlJobAnswers printer(7);
    CPjlAnswerReader reader(kWatch);
    // The cut at 20 falls inside the word COMMENT, so the virtual printer has to join a command
    // that spans two reads.
    reader.Feed(printer.Received(header.substr(0, 20)));
    reader.Feed(printer.Received(header.substr(20) + "%PDF-1.4 ..."));
    EXPECT_TRUE(reader.echoed());
    EXPECT_EQ(reader.printedPages(), std::nullopt) << "only START so far";
    reader.Feed(printer.Ended());
    EXPECT_EQ(reader.printedPages(), 7u);

    // Without USTATUS and ECHO lines in the header, the virtual printer sends nothing back, even
    // at the job's end.
    vprinter::PjlJobAnswers unasked;
    EXPECT_EQ(unasked.Received("\x1B%-12345X@PJL JOB NAME=\"a\"\n@PJL ENTER LANGUAGE=PDF\n"), "");
    EXPECT_EQ(unasked.Ended(), "");
}

} // namespace
} // namespace tsr
