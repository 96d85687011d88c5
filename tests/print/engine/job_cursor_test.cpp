// The job cursor walked by hand over fake files, as the sender walks it:
// each job's header, its data blocks over copies or pages, its trailer.

#include "print/engine/JobCursor.h"
#include "support/FakePrintPeers.h"
#include "support/PrintFixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsr {
namespace {

using test::FakeFile;
using ::testing::HasSubstr;
using Step = CJobCursor::Step;
using Part = CJobCursor::Part;

const std::string kTswSig = "TSW1";
const std::string kJpegSig = "\xFF\xD8\xFF\xE0";
// The length is passed because the signature ends in a zero byte, which a plain C string
// constructor would take for the end.
const std::string kTiffSig("II*\0", 4);

// Makes a copy, so the text remains valid after the block it came from has been released.
std::string Text(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

// One composer and cursor for one file, set up as the sender sets them up.
struct Walker {
    // Members are built in the order of their declaration, so settings must stand before composer
    // and composer before cursor. The clock returns a zeroed time, which keeps the headers the
    // same from run to run. The composer is given the address of model, a member of this struct.
    Walker(FakeFile file, const std::string& name, std::uint16_t copies, bool collate)
        : path("/docs/" + name), composer(settings, copies, [] { return std::tm{}; }),
          cursor(composer) {
        settings.userName = "alice";
        settings.collate = collate ? 1 : 0;
        composer.SetPrinter(&model, PrinterCaps{false, true, true});
        files.Add(path, std::move(file));
    }

    // Opens the file and admits a whole one; false for a file with no job.
    bool Open() {
        if (!cursor.Open(files.factory()(path, 0))) {
            return false;
        }
        // A whole file is admitted here by its first bytes and its size; a split file skips this
        // step. ReadFirst must not use up what it reads, since the walk afterwards still expects
        // the data from byte 0.
        if (!cursor.SplitPages()) {
            std::uint8_t first[64];
            const std::size_t got = cursor.ReadFirst(first);
            EXPECT_EQ(composer.AdmitFile(path, std::span(first, got), cursor.FileSize()),
                      RESULT_SENT);
        }
        return true;
    }

    // Every step to the end of the file as text ("H 8192 808 T." : header,
    // two data blocks, the trailer of the file's last job; "|" between jobs),
    // releasing each block as if it went out at once.
    std::string Walk() {
        std::string steps;
        // Ten jobs are more than the cases need. The bound ends a walk whose FileDone never turns
        // true, and the result then ends in "...".
        for (int job = 0; job < 10; ++job) {
            // A job that cannot begin leaves no header behind, so "no page" follows the separator
            // directly.
            if (!cursor.BeginJob(path)) {
                return steps + "no page";
            }
            headers.push_back(Text(cursor.Block()));
            datas.emplace_back();
            steps += "H";
            cursor.Release();
            // Between header and trailer, Advance decides what comes next. Data and Trailer put a
            // block in hand that must be released, while Again and Short bring none.
            for (bool more = true; more;) {
                switch (cursor.Advance()) {
                case Step::Data:
                    EXPECT_EQ(cursor.Held(), Part::Data);
                    datas.back() += Text(cursor.Block());
                    steps += " " + std::to_string(cursor.Block().size());
                    cursor.Release();
                    break;
                // One collated copy is finished and the data starts over within the same job,
                // without a new header.
                case Step::Again:
                    steps += " again";
                    break;
                case Step::Trailer:
                    EXPECT_EQ(cursor.Held(), Part::Trailer);
                    trailers.push_back(Text(cursor.Block()));
                    // FileDone is already true when the last trailer is in hand, before its
                    // release; this is what the dot records.
                    steps += cursor.FileDone() ? " T." : " T";
                    cursor.Release();
                    more = false;
                    break;
                case Step::Short:
                    // The data ended before the announced size. The walk stops here without a
                    // trailer.
                    return steps + " short";
                }
            }
            if (cursor.FileDone()) {
                return steps;
            }
            steps += " | ";
        }
        return steps + " ...";
    }

    std::string path;
    PrintSettings settings;
    ModelEntry model = test::TestModel();
    test::FakeFiles files;
    CPjlComposer composer;
    CJobCursor cursor;
    // Headers and datas have one entry for each job begun. Trailers can be fewer, as a short job
    // adds none.
    std::vector<std::string> headers, datas, trailers;
};

FakeFile Whole(std::string bytes) {
    FakeFile file;
    file.bytes = std::move(bytes);
    return file;
}

// The file's own bytes are just the signature that marks it as TIFF; the data of the jobs comes
// from the pages.
FakeFile Pages(std::vector<std::string> pages) {
    FakeFile file;
    file.bytes = kTiffSig;
    for (std::string& page : pages) {
        file.pages.push_back({std::move(page), 2});
    }
    return file;
}

TEST(JobCursor, WalksHeaderDataOverCopiesOrPagesAndTrailer) {
    // With blocks of 8192 bytes this gives 8192 + 1808.
    const std::string small = test::TestData(kTswSig, 10000);
    // Exactly two blocks, so a stray empty third block would show up in the steps.
    const std::string exact = test::TestData(kTswSig, 2 * 8192);
    const std::string p1 = test::TestData("II*", 900), p2 = test::TestData("II*", 9000),
                      p3 = test::TestData("II*", 700);
    FakeFile grew = Whole(test::TestData(kJpegSig, 30000));
    // The size reported at opening is smaller than the contents, as if the file had grown since.
    // The job must end at the announced 10000 bytes.
    grew.reportedSize = 10000;
    const std::string jpeg = test::TestData(kJpegSig, 10000);
    FakeFile shrank = Whole(jpeg);
    shrank.reportedSize = 20000;
    FakeFile pageShrank = Pages({p1, p2, p3});
    // The limit counts within a page: the first page's 900 bytes pass, and the second stops at
    // 5000 of its 9000.
    pageShrank.readFailsAfter = 5000;
    FakeFile lostPage = Pages({p1, p2, p3});
    lostPage.seekFailsAt = 2;
    struct Case {
        const char* what;
        FakeFile file;
        const char* name;
        std::uint16_t copies;
        bool collate;
        std::string steps;
        std::vector<std::string> datas; // per job
        std::uint64_t handedOut;
    };
    // Uncollated copies are left to the printer, so 3 copies still hand out 10000 bytes, while
    // collated ones repeat the data to 30000. Split pages go out once even with 2 collated copies:
    // 900 + 9000 + 700 = 10600. An empty page still gets its header and trailer, so later pages
    // keep their place.
    const std::vector<Case> cases = {
        {"one copy", Whole(small), "a.tsw", 1, false, "H 8192 1808 T.", {small}, 10000},
        {"copies made by the printer",
         Whole(small),
         "a.tsw",
         3,
         false,
         "H 8192 1808 T.",
         {small},
         10000},
        {"collated copies in the data",
         Whole(small),
         "a.tsw",
         3,
         true,
         "H 8192 1808 again 8192 1808 again 8192 1808 T.",
         {small + small + small},
         30000},
        {"blocks to the byte", Whole(exact), "a.tsw", 1, false, "H 8192 8192 T.", {exact}, 16384},
        {"split pages",
         Pages({p1, p2, p3}),
         "scan.tif",
         2,
         true,
         "H 900 T | H 8192 808 T | H 700 T.",
         {p1, p2, p3},
         10600},
        {"an empty page",
         Pages({p1, "", p3}),
         "scan.tif",
         1,
         false,
         "H 900 T | H T | H 700 T.",
         {p1, "", p3},
         1600},
        {"a file that grew is cut",
         grew,
         "a.jpg",
         1,
         false,
         "H 8192 1808 T.",
         {grew.bytes.substr(0, 10000)},
         10000},
        {"a file that shrank is short",
         shrank,
         "a.jpg",
         1,
         false,
         "H 8192 1808 short",
         {jpeg},
         10000},
        {"a page that shrank is short",
         pageShrank,
         "scan.tif",
         1,
         false,
         "H 900 T | H 5000 short",
         {p1, p2.substr(0, 5000)},
         5900},
        {"a page that cannot be found",
         lostPage,
         "scan.tif",
         1,
         false,
         "H 900 T | no page",
         {p1},
         900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Walker walker(c.file, c.name, c.copies, c.collate);
        ASSERT_TRUE(walker.Open());
        EXPECT_EQ(walker.Walk(), c.steps);
        EXPECT_EQ(walker.datas, c.datas);
        // The counter covers data alone, without headers and trailers, and adds up over the jobs:
        // 900 + 5000 = 5900 for the page that shrank.
        EXPECT_EQ(walker.cursor.DataHandedOut(), c.handedOut);
        // A TSW header announces no size.
        for (std::size_t job = 0; job < walker.headers.size() && !walker.path.ends_with(".tsw");
             ++job) {
            // The header announces the size known at the start, not what was sent in the end. The
            // shrunken file therefore says 20000 although 10000 bytes went out, and a split file
            // announces the size of the page at hand.
            const std::uint64_t announced = c.file.pages.empty()
                                                ? c.file.reportedSize.value_or(c.file.bytes.size())
                                                : c.file.pages[job].bytes.size();
            EXPECT_THAT(walker.headers[job],
                        HasSubstr("DIRECTFILESIZE=" + std::to_string(announced) + "\n"));
        }
        for (const std::string& trailer : walker.trailers) {
            EXPECT_EQ(trailer, kPjlUel);
        }
    }
}

// The trailer of a PDF whose data ends inside a line starts a line of its own.
TEST(JobCursor, APdfTrailerClosesTheLastLine) {
    const std::string pdf = test::TestData("%PDF-1.4\n", 3000);
    // Both endings are tried: after "%%EOF" the trailer begins with a carriage return, and after
    // "%%EOF\n" it is the bare kPjlUel.
    for (const bool open : {true, false}) {
        Walker walker(Whole(open ? pdf + "%%EOF" : pdf + "%%EOF\n"), "a.pdf", 1, false);
        ASSERT_TRUE(walker.Open());
        walker.Walk();
        ASSERT_EQ(walker.trailers.size(), 1u);
        EXPECT_EQ(walker.trailers[0], (open ? "\r" : "") + std::string(kPjlUel));
    }
}

TEST(JobCursor, AnEmptyFileHasNoJob) {
    Walker walker(Whole(""), "a.tsw", 1, false);
    // Open refuses the empty file but leaves the cursor open, so the caller has to close it even
    // after a failure.
    EXPECT_FALSE(walker.Open());
    EXPECT_TRUE(walker.cursor.IsOpen()) << "closed by its owner";
    EXPECT_FALSE(walker.cursor.Held());
}

// A refused block stays in hand as it was until it goes out; the walk goes on
// after it, and a close lets go of it.
TEST(JobCursor, TheBlockInHandStaysUntilReleased) {
    const std::string data = test::TestData(kTswSig, 10000);
    Walker walker(Whole(data), "a.tsw", 1, false);
    ASSERT_TRUE(walker.Open());
    ASSERT_TRUE(walker.cursor.BeginJob(walker.path));
    const std::string header = Text(walker.cursor.Block());
    EXPECT_EQ(walker.cursor.Held(), Part::Header);
    // Asking for the block again does not move the cursor; a sender whose write was refused can
    // offer the same bytes once more.
    EXPECT_EQ(Text(walker.cursor.Block()), header);
    walker.cursor.Release();
    EXPECT_FALSE(walker.cursor.Held());

    ASSERT_EQ(walker.cursor.Advance(), Step::Data);
    EXPECT_EQ(Text(walker.cursor.Block()), data.substr(0, 8192));
    EXPECT_EQ(Text(walker.cursor.Block()), data.substr(0, 8192)) << "offered again as it was";
    // The block counts as soon as Advance has fetched it, before its release, and offering it
    // twice does not count it twice.
    EXPECT_EQ(walker.cursor.DataHandedOut(), 8192u);
    walker.cursor.Release();
    ASSERT_EQ(walker.cursor.Advance(), Step::Data);
    EXPECT_EQ(Text(walker.cursor.Block()), data.substr(8192));
    walker.cursor.Release();

    ASSERT_EQ(walker.cursor.Advance(), Step::Trailer);
    EXPECT_TRUE(walker.cursor.FileDone());
    // The trailer is still in hand here. Close drops it and also resets FileDone, so the cursor
    // carries no finished state into the next file.
    walker.cursor.Close();
    EXPECT_FALSE(walker.cursor.Held());
    EXPECT_FALSE(walker.cursor.FileDone());
    EXPECT_FALSE(walker.cursor.IsOpen());
}

// Opening a split file again after a close starts at its first page.
TEST(JobCursor, ASplitFileOpenedAgainStartsAtItsFirstPage) {
    Walker walker(Pages({"page one", "page two"}), "scan.tif", 1, false);
    ASSERT_TRUE(walker.Open());
    ASSERT_TRUE(walker.cursor.BeginJob(walker.path));
    walker.cursor.Release();
    ASSERT_EQ(walker.cursor.Advance(), Step::Data);
    walker.cursor.Release();
    ASSERT_EQ(walker.cursor.Advance(), Step::Trailer);
    EXPECT_FALSE(walker.cursor.FileDone());
    // The file is closed after the first of its two pages, so a kept page position would make the
    // next walk begin at page two.
    walker.cursor.Close();

    ASSERT_TRUE(walker.Open());
    EXPECT_EQ(walker.Walk(), "H 8 T | H 8 T.");
    // Page jobs are named after the file with a three-digit page number, so the last header of the
    // full walk belongs to page 2.
    EXPECT_THAT(walker.headers.back(), HasSubstr("scan002.tif"));
}

} // namespace
} // namespace tsr
