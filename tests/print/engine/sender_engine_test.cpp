// The sender engine in virtual time, against a fake printer link and fake
// files on the test's own loop, and scripted windows on a thread of their
// own, as the program's windows are.

#include "print/PrintMessages.h"
#include "print/engine/SenderEngine.h"
#include "support/FakePrintPeers.h"
#include "support/PrintFixtures.h"
#include "support/ScriptedPrintWindows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using test::FakeFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr std::uint32_t kRetrySeconds = 7;
constexpr auto kRetry = std::chrono::seconds(kRetrySeconds);

const std::string kPdfSig = "%PDF-1.4\n";
const std::string kTswSig = "TSW1";
const std::string kJpegSig = "\xFF\xD8\xFF\xE0";

std::string Pdf(std::size_t size) {
    std::string data = test::TestData(kPdfSig, size);
    data.back() = '\n';
    return data;
}

// One sender with everything it talks to, on the test's thread.
struct Bench {
    Bench() {
        settings.userName = "alice";
        settings.computerName = "WS01";
        settings.retryTime = kRetrySeconds;
        printer.modelName = "Corvane ZR520";
        printer.ipAddress = {192, 168, 0, 5};
        printer.location = "Lab";
        printer.copies = 1;
        printer.output = 1;
    }
    ~Bench() { engine.reset(); }

    std::string AddFile(const std::string& name, FakeFile file) {
        const std::string path = "/docs/" + name;
        files.Add(path, std::move(file));
        list.files[list.count++] = path;
        return path;
    }
    std::string AddFile(const std::string& name, std::string bytes) {
        FakeFile file;
        file.bytes = std::move(bytes);
        return AddFile(name, std::move(file));
    }

    // Starts the sender; with `run` also handles everything that follows.
    void Start(bool run = true) {
        context = test::RunContext(settings, list, models, windows.handle(), device.factory(),
                                   files.factory());
        context.sleep = [this](std::chrono::milliseconds d) { clock.advance(d); };
        engine = std::make_unique<CSenderEngine>(
            loop, MakePrintTarget(printer, results.handle(), 0, 1), context, [this] { ++ends; });
        engine->Start();
        if (run) {
            Dispatch();
        }
    }

    // Until neither the sender nor its windows have anything left to handle.
    void Dispatch() {
        do {
            loop.runUntilIdle();
        } while (windows.Settle());
    }
    void Advance(Clock::Duration by) {
        clock.advance(by);
        Dispatch();
    }
    void RunUntil(const std::function<bool()>& done) { ASSERT_TRUE(loop.runUntil(done, 5s)); }
    void Post(MessageId id, WParam wParam = 0) {
        ASSERT_TRUE(engine->handle().post(id, wParam));
        Dispatch();
    }
    test::SenderWindowRecord Window() const { return windows.sender(0); }
    test::ProgressRecord Progress() const { return windows.progressOf(0); }

    ManualClock clock;
    MessageLoop loop{clock};
    test::ResultCollector results{loop};
    test::FakePrinter device{clock};
    test::FakeFiles files;
    test::ScriptedPrintWindows windows;
    PrintSettings settings;
    PrinterEntry printer;
    FileList list;
    std::vector<ModelEntry> models{test::TestModel()};
    PrintRunContext context;
    int ends = 0;
    std::unique_ptr<CSenderEngine> engine;
};

class PrintEngineTest : public ::testing::Test, protected Bench {};

TEST_F(PrintEngineTest, SendsEveryFileAsOneJobOnItsOwnConnection) {
    const std::string pdf = Pdf(20000), jpeg = test::TestData(kJpegSig, 9000),
                      tsw = test::TestData(kTswSig, 100);
    AddFile("a.pdf", pdf);
    AddFile("b.jpg", jpeg);
    AddFile("c.tsw", tsw);
    Start();

    ASSERT_EQ(ends, 1);
    EXPECT_THAT(results.codes(), ElementsAre(0, 0, 0));
    const auto rows = results.results();
    EXPECT_EQ(rows[1].filePath, "/docs/b.jpg");
    EXPECT_EQ(rows[1].addressText, "192.168.0.5");
    EXPECT_EQ(rows[1].location, "Lab");
    EXPECT_EQ(rows[1].sizeLimitMB, 1);

    const auto connections = device.connections();
    ASSERT_EQ(connections.size(), 3u);
    const std::string datas[] = {pdf, jpeg, tsw};
    const char* names[] = {"a.pdf", "b.jpg", "c.tsw"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto parts = test::SplitJob(connections[i]);
        ASSERT_TRUE(parts.ok) << i;
        EXPECT_EQ(parts.data, datas[i]);
        EXPECT_EQ(parts.trailer, kPjlUel);
        EXPECT_THAT(parts.header, HasSubstr(std::string("JOB NAME=\"") + names[i] + "\""));
    }
    EXPECT_THAT(device.events(), ElementsAre("open", "begin 0", "drop", "reconnect", "begin 1",
                                             "drop", "reconnect", "begin 2"));

    const auto progress = Progress();
    EXPECT_EQ(progress.of(WM_PRN_FILE_NAME).size(), 3u);
    EXPECT_EQ(progress.of(WM_PRN_FINISHED).size(), 1u);
    const auto bars = progress.of(WM_PRN_PROGRESS);
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars.front().wParam, pdf.size());
    EXPECT_EQ(bars.front().lParam, 8192);
    EXPECT_EQ(bars.back().wParam, tsw.size());
    EXPECT_EQ(static_cast<std::size_t>(bars.back().lParam), tsw.size());
    EXPECT_TRUE(Window().events.empty()) << "a good run never shows the window";
}

// Every way a file can fail before its job goes out: the file gets its
// result, nothing of it reaches the printer, and the next file goes on. A
// network printer takes the next file on the same connection; a local queue
// throws away the held job it had begun for the failed file.
TEST(PrintEngine, FailedFilesGetTheirResultAndTheNextFileGoesOn) {
    struct Case {
        const char* what;
        const char* name;
        FakeFile file;
        PrinterCaps caps;
        std::function<void(ModelEntry&)> tweak;
        std::uint16_t code;
    };
    FakeFile unopenable;
    unopenable.unopenable = true;
    const auto bytes = [](std::string data) {
        FakeFile f;
        f.bytes = std::move(data);
        return f;
    };
    const PrinterCaps all{true, true, true};
    const std::vector<Case> cases = {
        {"reader cannot be made", "x.tsw", unopenable, all, {}, RESULT_OPEN_ERROR},
        {"empty file", "x.tsw", bytes(""), all, {}, RESULT_OPEN_ERROR},
        {"one byte", "x.tsw", bytes("T"), all, {}, RESULT_OPEN_ERROR},
        {"unknown extension", "x.doc", bytes(kTswSig + "1234"), all, {}, RESULT_NOT_SUPPORTED},
        {"wrong signature", "x.pdf", bytes("hello world"), all, {}, RESULT_NOT_SUPPORTED},
        {"pdf without interpreter",
         "x.pdf",
         bytes(Pdf(100)),
         {true, false, false},
         {},
         RESULT_NOT_SUPPORTED},
        {"needs a hard disk",
         "x.jpg",
         bytes(kJpegSig + "1234"),
         {false, true, true},
         [](ModelEntry& m) { m.fileTypes[3].requiredOptions = FILE_OPTION_HDD; },
         RESULT_NO_HARD_DISK},
        {"too large without hard disk",
         "x.pdf",
         bytes(Pdf(1024 * 1024 + 1)),
         {false, true, true},
         {},
         RESULT_TOO_LARGE},
    };
    for (const Case& c : cases) {
        for (const std::uint16_t kind : {PORT_NETWORK, PORT_LOCAL_OTHER}) {
            SCOPED_TRACE(std::string(c.what) + (kind == PORT_NETWORK ? ", network" : ", local"));
            Bench bench;
            bench.printer.portKind = kind;
            if (c.tweak) {
                c.tweak(bench.models[0]);
            }
            bench.device.SetCaps(c.caps);
            bench.AddFile(c.name, c.file);
            const std::string good = test::TestData(kTswSig, 5000);
            bench.AddFile("good.tsw", good);
            bench.Start();

            EXPECT_EQ(bench.ends, 1);
            EXPECT_THAT(bench.results.codes(), ElementsAre(c.code, RESULT_SENT));
            const auto jobs = bench.device.jobs();
            ASSERT_EQ(jobs.size(), 1u);
            EXPECT_EQ(test::SplitJob(jobs[0]).data, good);
            if (kind == PORT_NETWORK) {
                EXPECT_THAT(bench.device.events(), ElementsAre("open", "begin 0", "begin 1"));
            } else {
                EXPECT_THAT(bench.device.events(),
                            ElementsAre("open", "begin 0", "abort", "begin 1"));
            }
        }
    }
}

// Data that ends before the size its header announced (the file shrank, a
// read failed) is no job: it is broken off on the printer, never counted as
// sent, and the next file goes out on a fresh connection.
TEST(PrintEngine, DataEndingBeforeItsAnnouncedSizeAbortsTheJob) {
    struct Case {
        const char* what;
        FakeFile file;
        std::size_t completeJobs; // of the failing file, before the broken one
        std::string delivered;    // the data the broken job ends with
    };
    FakeFile shrank;
    shrank.bytes = test::TestData(kJpegSig, 10000);
    shrank.reportedSize = 30000;
    FakeFile readError;
    readError.bytes = test::TestData(kJpegSig, 30000);
    readError.readFailsAfter = 10000;
    FakeFile pageShrank;
    pageShrank.bytes = "II*";
    pageShrank.pages = {{test::TestData("II*", 900), 2}, {test::TestData("\xFF\xD8", 9000), 4}};
    pageShrank.readFailsAfter = 5000;
    const std::vector<Case> cases = {
        {"file shrank", shrank, 0, shrank.bytes},
        {"read error", readError, 0, readError.bytes.substr(0, 10000)},
        {"a page shrank", pageShrank, 1, pageShrank.pages[1].bytes.substr(0, 5000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        bench.AddFile(c.file.pages.empty() ? "x.jpg" : "x.tif", c.file);
        const std::string good = test::TestData(kTswSig, 5000);
        bench.AddFile("good.tsw", good);
        bench.Start();

        EXPECT_EQ(bench.ends, 1);
        EXPECT_THAT(bench.results.codes(), ElementsAre(RESULT_OPEN_ERROR, RESULT_SENT));
        const auto jobs = bench.device.jobs();
        ASSERT_EQ(jobs.size(), c.completeJobs + 2);
        for (std::size_t i = 0; i < c.completeJobs; ++i) {
            EXPECT_TRUE(test::SplitJob(jobs[i]).ok);
        }
        const std::string& broken = jobs[c.completeJobs];
        EXPECT_FALSE(test::SplitJob(broken).ok) << "no trailer after short data";
        EXPECT_THAT(broken, HasSubstr(c.file.pages.empty() ? "DIRECTFILESIZE=30000"
                                                           : "DIRECTFILESIZE=9000"));
        EXPECT_TRUE(broken.ends_with(c.delivered));
        EXPECT_EQ(test::SplitJob(jobs.back()).data, good);
        EXPECT_THAT(bench.device.events(), ::testing::Contains("abort"));
    }
}

// A file that grew since it was measured goes out as announced: the bytes
// added since are not sent, in every copy of a collated job.
TEST_F(PrintEngineTest, AFileThatGrewIsSentAsLongAsAnnounced) {
    settings.collate = 1;
    printer.copies = 3;
    device.SetCaps({false, false, false});
    FakeFile grew;
    grew.bytes = test::TestData(kTswSig, 30000);
    grew.reportedSize = 10000;
    AddFile("grew.tsw", grew);
    Start();

    EXPECT_THAT(results.codes(), ElementsAre(RESULT_SENT));
    ASSERT_EQ(device.jobs().size(), 1u);
    const auto parts = test::SplitJob(device.jobs()[0]);
    const std::string announced = grew.bytes.substr(0, 10000);
    EXPECT_EQ(parts.data, announced + announced + announced);
}

// A link that takes blocks back to back gets up to eight larger blocks in
// one round and hears of the progress once a round: the jobs and the results
// stay the same (a collated job's copies and a grown file's cut included),
// and the progress reports are some of the paced run's, each file's end among
// them. Every block taken posts a marker, which runs only between two rounds.
TEST(PrintEngine, BackToBackRoundsSendTheSameJobsAndProgress) {
    struct Outcome {
        std::vector<std::uint16_t> codes;
        std::vector<std::string> jobs;
        std::vector<std::pair<WParam, LParam>> bars;
        int longestRound = 0;
        int blocks = 0;
    };
    constexpr std::size_t kLarge = CSenderEngine::kBackToBackBlockSize;
    const auto run = [](bool backToBack) {
        Bench bench;
        bench.settings.collate = 1;
        bench.printer.copies = 3;
        bench.device.SetCaps({false, true, true});
        bench.device.SetBackToBack(backToBack);
        bench.AddFile("a.pdf", Pdf(8 * 100000));
        bench.AddFile("b.tsw", test::TestData(kTswSig, kLarge * 9));
        FakeFile grew;
        grew.bytes = test::TestData(kTswSig, 8 * 90000);
        grew.reportedSize = 8 * 70000;
        bench.AddFile("grew.tsw", grew);
        int round = 0, longestRound = 0, blocks = 0;
        MessageTarget marker(bench.loop, [&](const Message&) { round = 0; });
        bench.device.OnBlockTaken([&] {
            ++blocks;
            longestRound = std::max(longestRound, ++round);
            marker.handle().post(WM_USER);
        });
        bench.Start();
        Outcome outcome{bench.results.codes(), {}, {}, longestRound, blocks};
        for (const auto& job : bench.device.jobs()) {
            outcome.jobs.push_back(test::WithoutJobTime(job));
        }
        for (const auto& bar : bench.Progress().of(WM_PRN_PROGRESS)) {
            outcome.bars.emplace_back(bar.wParam, bar.lParam);
        }
        EXPECT_EQ(bench.ends, 1);
        return outcome;
    };
    const Outcome paced = run(false), backToBack = run(true);
    EXPECT_THAT(paced.codes, ElementsAre(RESULT_SENT, RESULT_SENT, RESULT_SENT));
    EXPECT_EQ(backToBack.codes, paced.codes);
    EXPECT_EQ(backToBack.jobs, paced.jobs);
    EXPECT_LT(paced.longestRound, CSenderEngine::kBlocksPerRound);
    EXPECT_EQ(backToBack.longestRound, CSenderEngine::kBlocksPerRound);
    ASSERT_EQ(paced.jobs.size(), 3u);
    EXPECT_EQ(test::SplitJob(paced.jobs[2]).data.size(), 3u * 8 * 70000);

    // Blocks eight times as large, and a report per round of up to eight.
    EXPECT_LT(backToBack.blocks * 6, paced.blocks);
    EXPECT_LT(backToBack.bars.size() * 20, paced.bars.size());
    auto in = paced.bars.begin();
    for (const auto& bar : backToBack.bars) {
        in = std::find(in, paced.bars.end(), bar);
        ASSERT_NE(in, paced.bars.end()) << bar.second << " of " << bar.first;
    }
    for (const auto& [total, sent] : paced.bars) {
        if (static_cast<WParam>(sent) == total) {
            EXPECT_NE(std::find(backToBack.bars.begin(), backToBack.bars.end(),
                                std::make_pair(total, sent)),
                      backToBack.bars.end())
                << total;
        }
    }
}

TEST_F(PrintEngineTest, NoModelRecordMakesEveryFileUnsupported) {
    printer.modelName = "Corvane ZR999";
    AddFile("a.tsw", test::TestData(kTswSig, 100));
    AddFile("b.tsw", test::TestData(kTswSig, 100));
    Start();
    EXPECT_THAT(results.codes(), ElementsAre(RESULT_NOT_SUPPORTED, RESULT_NOT_SUPPORTED));
    EXPECT_EQ(results.results()[0].sizeLimitMB, 0);
    EXPECT_TRUE(device.jobs().empty());
}

TEST_F(PrintEngineTest, SplitTiffGoesPageByPageEachOnItsOwnConnection) {
    FakeFile scan;
    scan.bytes = test::TestData("II*", 4000);
    scan.pages = {{test::TestData("II*", 900), 2},
                  {test::TestData("\xFF\xD8", 9000), 4},
                  {test::TestData("II*", 700), 2}};
    AddFile("scan.tif", scan);
    AddFile("after.tsw", test::TestData(kTswSig, 50));
    Start();

    EXPECT_THAT(results.codes(), ElementsAre(RESULT_SENT, RESULT_SENT));
    const auto jobs = device.jobs();
    ASSERT_EQ(jobs.size(), 4u);
    const char* names[] = {"scan001.tif", "scan002.tif", "scan003.tif"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto parts = test::SplitJob(jobs[i]);
        EXPECT_EQ(parts.data, scan.pages[i].bytes);
        EXPECT_THAT(parts.header, HasSubstr(std::string("JOB NAME=\"") + names[i] + "\""));
        EXPECT_THAT(parts.header, HasSubstr(i == 1 ? "LANGUAGE=JPEG" : "LANGUAGE=TIFF"));
    }
    // Progress runs over the whole file, not page by page.
    const auto bars = Progress().of(WM_PRN_PROGRESS);
    const std::size_t total = 900 + 9000 + 700;
    EXPECT_EQ(bars[0].wParam, total);
    EXPECT_EQ(static_cast<std::size_t>(bars[bars.size() - 2].lParam), total);
}

TEST_F(PrintEngineTest, APrinterThatRefusesSplittingGetsTheTiffWhole) {
    FakeFile scan;
    scan.bytes = test::TestData(std::string("II*\0", 4), 4000);
    scan.pages = {{"page1", 2}, {"page2", 4}};
    device.SetMultiPageValue(0x40);
    AddFile("scan.tif", scan);
    Start();
    ASSERT_EQ(device.jobs().size(), 1u);
    EXPECT_EQ(test::SplitJob(device.jobs()[0]).data, scan.bytes);
}

TEST_F(PrintEngineTest, APageThatCannotBePositionedFailsTheFileOnce) {
    FakeFile scan;
    scan.pages = {{"page one", 2}, {"page two", 4}, {"page three", 2}};
    scan.bytes = "II*";
    scan.seekFailsAt = 2;
    AddFile("scan.tif", scan);
    AddFile("next.tsw", test::TestData(kTswSig, 50));
    Start();
    EXPECT_THAT(results.codes(), ElementsAre(RESULT_OPEN_ERROR, RESULT_SENT));
    EXPECT_EQ(device.jobs().size(), 2u); // page one and the next file
}

TEST_F(PrintEngineTest, CollateWithoutHardDiskSendsTheDataThreeTimesInOneJob) {
    settings.collate = 1;
    printer.copies = 3;
    device.SetCaps({false, false, false});
    const std::string data = test::TestData(kTswSig, 10000);
    const std::string path = AddFile("copies.tsw", data);
    Start();

    ASSERT_EQ(device.jobs().size(), 1u);
    const auto parts = test::SplitJob(device.jobs()[0]);
    EXPECT_EQ(parts.data, data + data + data);
    EXPECT_THAT(parts.header, HasSubstr("@PJL SET COPIES=1\n"));
    const auto bars = Progress().of(WM_PRN_PROGRESS);
    EXPECT_EQ(bars.back().wParam, 30000u);
    EXPECT_EQ(bars.back().lParam, 30000);
    EXPECT_EQ(files.bytesRead(path), 64u + 30000u);
}

TEST_F(PrintEngineTest, PrinterOffAtStartIsTriedFourTimesThenEveryIntervalUntilItAnswers) {
    AddFile("a.tsw", test::TestData(kTswSig, 100));
    device.SetOff(true);
    const auto start = clock.now();
    Start();

    auto opens = device.openTimes();
    ASSERT_EQ(opens.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(opens[i] - start, i * 500ms);
    }
    EXPECT_TRUE(Window().visible);
    EXPECT_THAT(Window().events, ElementsAre("show communication-error"));
    EXPECT_TRUE(windows.progress().empty());

    Advance(kRetry);
    EXPECT_EQ(device.openTimes().size(), 8u);
    EXPECT_TRUE(Window().visible);

    device.SetOff(false);
    Advance(kRetry);
    EXPECT_FALSE(Window().visible);
    EXPECT_THAT(results.codes(), ElementsAre(RESULT_SENT));
    EXPECT_EQ(ends, 1);
}

// Another printer answers at the stored address, found when the first link
// opens, at start or once a printer that was off answers: every file fails
// with its own result, nothing is connected or sent, nothing is tried again.
TEST(PrintEngine, AnotherPrinterAtTheAddressGetsNothingAndIsNotTriedAgain) {
    for (const bool offAtStart : {false, true}) {
        SCOPED_TRACE(offAtStart ? "off at start" : "answering at start");
        Bench bench;
        bench.printer.serialNumber = "CV520-0042";
        bench.device.SetOtherPrinter(true);
        bench.device.SetOff(offAtStart);
        bench.AddFile("a.tsw", test::TestData(kTswSig, 100));
        bench.AddFile("b.pdf", Pdf(5000));
        bench.Start();
        if (offAtStart) {
            EXPECT_TRUE(bench.results.codes().empty());
            bench.device.SetOff(false);
            bench.Advance(kRetry);
        }

        EXPECT_EQ(bench.ends, 1);
        EXPECT_THAT(bench.results.codes(), ElementsAre(RESULT_OTHER_PRINTER, RESULT_OTHER_PRINTER));
        EXPECT_TRUE(bench.device.connections().empty());
        EXPECT_EQ(bench.device.events().back(), "serial CV520-0042");
        EXPECT_TRUE(bench.windows.progress().empty());
        EXPECT_TRUE(bench.Window().ended);
        const std::size_t opens = bench.device.openTimes().size();
        bench.Advance(kRetry * 3);
        EXPECT_EQ(bench.device.openTimes().size(), opens) << "no retries after the end";
    }
}

// The identity is asked by the first link that opens and by no later one:
// a link made again after a lost connection does not ask. Without a stored
// serial number nothing is asked.
TEST(PrintEngine, TheIdentityIsAskedOnceARun) {
    for (const std::string serial : {"CV520-0042", ""}) {
        SCOPED_TRACE("stored serial number '" + serial + "'");
        Bench bench;
        bench.printer.serialNumber = serial;
        bench.device.ResetAtTrailer(true);
        bench.AddFile("a.tsw", test::TestData(kTswSig, 100));
        bench.Start();
        bench.device.ResetAtTrailer(false);
        bench.Post(WM_PRN_RETRY);

        EXPECT_THAT(bench.results.codes(), ElementsAre(RESULT_SENT));
        const auto events = bench.device.events();
        const auto asked = std::count_if(events.begin(), events.end(), [](const std::string& e) {
            return e.starts_with("serial ");
        });
        EXPECT_EQ(asked, serial.empty() ? 0 : 1);
        EXPECT_EQ(std::count(events.begin(), events.end(), "open"), 2);
    }
}

TEST_F(PrintEngineTest, CancelWhileThePrinterIsOffCancelsEveryFile) {
    AddFile("a.tsw", test::TestData(kTswSig, 100));
    AddFile("b.tsw", test::TestData(kTswSig, 100));
    AddFile("c.tsw", test::TestData(kTswSig, 100));
    device.SetOff(true);
    Start();
    Post(WM_PRN_CANCEL_REST);
    EXPECT_THAT(results.codes(), ElementsAre(1, 1, 1));
    EXPECT_EQ(ends, 1);
    Advance(kRetry * 3);
    EXPECT_EQ(device.openTimes().size(), 4u) << "no retries after the end";
}

TEST_F(PrintEngineTest, StalledPrinterIsResentFiveTimesThenShownBusyAndHiddenWhenItReadsAgain) {
    const std::string data = test::TestData(kTswSig, 40000);
    AddFile("a.tsw", data);
    device.SetStalled(true);
    Start();
    EXPECT_EQ(device.refusedBlocks(), 1);

    for (int i = 1; i <= 4; ++i) {
        Advance(kRetry);
        EXPECT_EQ(device.refusedBlocks(), 1 + i);
        EXPECT_FALSE(Window().visible);
    }
    Advance(kRetry);
    EXPECT_EQ(device.refusedBlocks(), 6);
    EXPECT_TRUE(Window().visible);
    EXPECT_THAT(Window().events, ElementsAre("show printer-busy"));

    // Busy shown: the resend timer has stopped.
    Advance(kRetry * 3);
    EXPECT_EQ(device.refusedBlocks(), 6);

    device.Resume();
    Dispatch();
    EXPECT_FALSE(Window().visible);
    EXPECT_THAT(results.codes(), ElementsAre(RESULT_SENT));
    EXPECT_EQ(test::SplitJob(device.jobs().at(0)).data, data);
}

TEST_F(PrintEngineTest, RetryWhileShownBusyResendsOnceAndWaitsAnotherFiveIntervals) {
    AddFile("a.tsw", test::TestData(kTswSig, 100));
    device.SetStalled(true);
    Start();
    for (int i = 0; i < 5; ++i) {
        Advance(kRetry);
    }
    ASSERT_TRUE(Window().visible);
    Post(WM_PRN_RETRY);
    EXPECT_EQ(device.refusedBlocks(), 7);
    EXPECT_FALSE(Window().visible);
    for (int i = 0; i < 4; ++i) {
        Advance(kRetry);
    }
    EXPECT_TRUE(Window().visible);
    device.SetStalled(false);
    Post(WM_PRN_RETRY);
    EXPECT_THAT(results.codes(), ElementsAre(RESULT_SENT));
}

// Every way the link can be lost: the sender shows it, tries the link again
// every retry interval by itself, and once the printer takes data again both
// files reach it whole, the one in hand from its beginning, without Retry.
TEST(PrintEngine, ALostLinkIsTriedAgainEveryIntervalUntilThePrinterTakesTheJobs) {
    struct Case {
        const char* what;
        std::function<void(test::FakePrinter&, bool)> fault;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"off at start", [](test::FakePrinter& p, bool on) { p.SetOff(on); },
         "show communication-error"},
        {"reset mid-job",
         [](test::FakePrinter& p, bool on) {
             p.ResetAfter(on ? std::optional<std::uint64_t>(10000) : std::nullopt);
         },
         "show printer-busy"},
        {"reset at the trailer", [](test::FakePrinter& p, bool on) { p.ResetAtTrailer(on); },
         "show printer-busy"},
        {"connection never completes", [](test::FakePrinter& p, bool on) { p.SetConnectHangs(on); },
         "show printer-busy"},
        {"reconnect between jobs fails",
         [](test::FakePrinter& p, bool on) { p.SetReconnectFails(on); }, "show printer-busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        const std::string first = test::TestData(kTswSig, 30000);
        const std::string second = test::TestData(kTswSig, 3000);
        bench.AddFile("a.tsw", first);
        bench.AddFile("b.tsw", second);
        c.fault(bench.device, true);
        bench.Start();
        for (int i = 0; i < 2 && !bench.Window().visible; ++i) {
            bench.Advance(kRetry);
        }
        ASSERT_TRUE(bench.Window().visible);
        EXPECT_THAT(bench.Window().events.front(), c.shown);

        const std::size_t opens = bench.device.openTimes().size();
        bench.Advance(kRetry);
        EXPECT_GT(bench.device.openTimes().size(), opens) << "tried again by itself";

        c.fault(bench.device, false);
        for (int i = 0; i < 3 && bench.ends == 0; ++i) {
            bench.Advance(kRetry);
        }
        EXPECT_EQ(bench.ends, 1);
        EXPECT_FALSE(bench.Window().visible);
        EXPECT_THAT(bench.results.codes(), ElementsAre(RESULT_SENT, RESULT_SENT));
        std::vector<std::string> whole;
        for (const std::string& job : bench.device.jobs()) {
            if (const auto parts = test::SplitJob(job); parts.ok) {
                whole.push_back(parts.data);
            }
        }
        EXPECT_THAT(whole, ElementsAre(first, second));
    }
}

// TCP hides a reset until a later send: a file whose trailer meets the lost
// connection has not reached the printer and goes again after Retry.
TEST_F(PrintEngineTest, AFileCountsAsSentOnlyOnceItsTrailerWentOut) {
    const std::string data = test::TestData(kTswSig, 20000);
    AddFile("a.tsw", data);
    device.ResetAtTrailer(true);
    Start();
    EXPECT_TRUE(results.codes().empty());
    EXPECT_TRUE(Window().visible);

    device.ResetAtTrailer(false);
    Post(WM_PRN_RETRY);
    EXPECT_THAT(results.codes(), ElementsAre(RESULT_SENT));
    const auto connections = device.connections();
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(test::SplitJob(connections[1]).data, data);
}

// A network printer takes a job by closing its side after the trailer. One
// that keeps the connection open is resent to like a stalled printer and
// shown busy after five intervals; the file is sent once the printer lets go.
TEST_F(PrintEngineTest, AFileIsSentOnlyOnceThePrinterHasTakenTheJob) {
    AddFile("a.tsw", test::TestData(kTswSig, 20000));
    AddFile("b.tsw", test::TestData(kTswSig, 300));
    device.HoldJobs(true);
    Start();
    EXPECT_TRUE(results.codes().empty());
    EXPECT_EQ(device.connections().size(), 1u) << "the next job waits for the first to end";
    for (int i = 0; i < 4; ++i) {
        Advance(kRetry);
        EXPECT_FALSE(Window().visible);
    }
    Advance(kRetry);
    EXPECT_THAT(Window().events, ElementsAre("show printer-busy"));
    EXPECT_TRUE(results.codes().empty());

    device.HoldJobs(false);
    Dispatch();
    EXPECT_FALSE(Window().visible);
    EXPECT_THAT(results.codes(), ElementsAre(RESULT_SENT, RESULT_SENT));
    EXPECT_EQ(device.jobs().size(), 2u);
}

// A cancel cannot call back a job the printer already has whole: the file
// stays sent, with a note, and its connection is ended in order.
TEST_F(PrintEngineTest, CancelWhileThePrinterHoldsTheWholeJobLeavesItSent) {
    AddFile("a.tsw", test::TestData(kTswSig, 20000));
    device.HoldJobs(true);
    Start();
    Advance(kRetry);
    Post(WM_PRN_CANCEL);
    EXPECT_THAT(results.codes(), ElementsAre(RESULT_SENT));
    EXPECT_EQ(results.results()[0].note, ResultNote::CancelledAfterJob);
    EXPECT_THAT(device.events(), ::testing::Not(::testing::Contains("abort")));
    EXPECT_EQ(ends, 1);
}

TEST_F(PrintEngineTest, AConnectionThatNeverCompletesBecomesACommunicationError) {
    AddFile("a.tsw", test::TestData(kTswSig, 100));
    device.SetConnectHangs(true);
    Start();
    EXPECT_FALSE(Window().visible);
    Advance(kRetry);
    EXPECT_TRUE(Window().visible);
    EXPECT_THAT(Window().events, ElementsAre("show printer-busy"));

    device.SetConnectHangs(false);
    Post(WM_PRN_RETRY);
    EXPECT_THAT(results.codes(), ElementsAre(RESULT_SENT));
    EXPECT_EQ(device.jobs().size(), 1u);
}

// The link opened at the start waits for its connection to be announced
// (above: unannounced at the next resend, it is a communication error). The
// announcement sends the job; so does one after a Retry, which lifts the
// deadline.
TEST(PrintEngine, TheFirstConnectionIsWaitedForUntilAnnouncedOrRetried) {
    for (const bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "retry" : "announced in time");
        Bench bench;
        bench.AddFile("a.tsw", test::TestData(kTswSig, 100));
        bench.device.SetConnectHangs(true);
        bench.Start();
        if (retry) {
            bench.Post(WM_PRN_RETRY);
            bench.Advance(kRetry);
        } else {
            bench.Advance(kRetry - 1s);
        }
        EXPECT_TRUE(bench.Window().events.empty());
        EXPECT_TRUE(bench.device.jobs().empty()) << "the job waits for the announcement";

        bench.Post(WM_PRN_READY);
        EXPECT_THAT(bench.results.codes(), ElementsAre(RESULT_SENT));
        EXPECT_EQ(bench.device.jobs().size(), 1u);
        EXPECT_EQ(bench.ends, 1);
    }
}

// A cancel does not end the wait for the first connection: after Yes, the
// next file waits for the announcement just the same.
TEST_F(PrintEngineTest, AfterACancelTheNextFileStillWaitsForTheFirstConnection) {
    AddFile("a.tsw", test::TestData(kTswSig, 100));
    AddFile("b.tsw", test::TestData(kTswSig, 100));
    device.SetConnectHangs(true);
    Start();
    Post(WM_PRN_CANCEL);
    EXPECT_THAT(Window().events, ElementsAre("ask"));
    windows.Answer(0, true);
    Dispatch();
    EXPECT_TRUE(device.jobs().empty());

    Advance(kRetry);
    EXPECT_THAT(Window().events, ElementsAre("ask", "show printer-busy"));
    device.SetConnectHangs(false);
    Post(WM_PRN_RETRY);
    EXPECT_THAT(results.codes(), ElementsAre(RESULT_CANCELLED, RESULT_SENT));
    EXPECT_EQ(device.jobs().size(), 1u);
}

// The busy window outlives a cancel of the file whose block it waited for;
// after Yes, Retry still resends and hides it while the next file waits.
TEST_F(PrintEngineTest, AfterACancelWhileShownBusyRetryStillResendsAndHides) {
    AddFile("a.tsw", test::TestData(kTswSig, 40000));
    const std::string next = test::TestData(kTswSig, 300);
    AddFile("b.tsw", next);
    device.SetStalled(true);
    Start();
    for (int i = 0; i < 5; ++i) {
        Advance(kRetry);
    }
    ASSERT_TRUE(Window().visible);

    device.SetStalled(false);
    device.HoldJobs(true);
    Post(WM_PRN_CANCEL);
    windows.Answer(0, true);
    Dispatch();
    EXPECT_THAT(Window().events, ElementsAre("show printer-busy", "ask"));
    EXPECT_TRUE(Window().visible);

    Post(WM_PRN_RETRY);
    EXPECT_FALSE(Window().visible);
    device.HoldJobs(false);
    Dispatch();
    EXPECT_THAT(results.codes(), ElementsAre(RESULT_CANCELLED, RESULT_SENT));
    EXPECT_EQ(test::SplitJob(device.jobs().back()).data, next);
    EXPECT_EQ(ends, 1);
}

TEST_F(PrintEngineTest, RetryAfterAFailedReconnectGoesOnWithTheCurrentPage) {
    FakeFile scan;
    scan.bytes = "II*";
    scan.pages = {{"page one", 2}, {"page two", 4}, {"page three", 2}};
    AddFile("scan.tif", scan);
    device.SetReconnectFails(true);
    Start();

    EXPECT_TRUE(Window().visible);
    EXPECT_EQ(device.jobs().size(), 1u);
    device.SetReconnectFails(false);
    Post(WM_PRN_RETRY);
    EXPECT_FALSE(Window().visible);
    EXPECT_THAT(results.codes(), ElementsAre(RESULT_SENT));
    const auto jobs = device.jobs();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(test::SplitJob(jobs[1]).data, "page two");
    EXPECT_EQ(test::SplitJob(jobs[2]).data, "page three");
}

// Cancel in the progress window during the second of three files, then Yes
// or No; blocks of the cancelled job still on their way are ignored.
TEST(PrintEngine, CancelDuringTheSecondOfThreeFilesAsksAndGoesOnOrStops) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        Bench bench;
        std::vector<std::string> datas;
        for (const char* name : {"a.tsw", "b.tsw", "c.tsw"}) {
            datas.push_back(test::TestData(kTswSig, 50000));
            bench.AddFile(name, datas.back());
        }
        bench.Start(false);
        bench.RunUntil([&] {
            const auto c = bench.device.connections();
            return c.size() >= 2 && c[1].size() > 20000;
        });
        bench.Post(WM_PRN_CANCEL);
        EXPECT_THAT(bench.Window().events, ElementsAre("ask"));
        for (int i = 0; i < 3; ++i) {
            bench.engine->handle().post(WM_PRN_NEXT_BLOCK, 2);
        }
        bench.Dispatch();
        EXPECT_EQ(bench.device.connections().size(), 2u) << "no connection before the answer";

        bench.windows.Answer(0, yes);
        for (int i = 0; i < 3; ++i) {
            bench.engine->handle().post(WM_PRN_NEXT_BLOCK, 2);
        }
        bench.Dispatch();

        EXPECT_EQ(bench.ends, 1);
        const auto progress = bench.Progress();
        const auto jobs = bench.device.jobs();
        ASSERT_GE(jobs.size(), 2u);
        EXPECT_EQ(test::SplitJob(jobs[0]).data, datas[0]);
        EXPECT_LT(jobs[1].size(), datas[1].size());
        if (yes) {
            EXPECT_THAT(bench.results.codes(), ElementsAre(0, 1, 0));
            EXPECT_EQ(progress.of(WM_PRN_CANCEL_ENABLE).size(), 1u);
            ASSERT_EQ(jobs.size(), 3u);
            EXPECT_EQ(test::SplitJob(jobs[2]).data, datas[2]);
            EXPECT_EQ(progress.of(WM_PRN_FINISHED).size(), 1u);
        } else {
            EXPECT_THAT(bench.results.codes(), ElementsAre(0, 1, 1));
            EXPECT_EQ(progress.of(WM_PRN_CANCEL).size(), 1u);
            EXPECT_EQ(bench.device.connections().size(), 2u) << "no empty connection";
        }
    }
}

TEST_F(PrintEngineTest, CancelDuringTheLastFileEndsWithoutAQuestion) {
    AddFile("a.tsw", test::TestData(kTswSig, 100));
    AddFile("b.tsw", test::TestData(kTswSig, 60000));
    Start(false);
    RunUntil([&] {
        const auto c = device.connections();
        return c.size() >= 2 && c[1].size() > 20000;
    });
    Post(WM_PRN_CANCEL);
    EXPECT_THAT(results.codes(), ElementsAre(RESULT_SENT, RESULT_CANCELLED));
    EXPECT_EQ(device.connections().size(), 2u) << "no connection after the last file";
    EXPECT_EQ(Window().questions, 0);
    EXPECT_EQ(Progress().of(WM_PRN_FINISHED).size(), 1u);
    EXPECT_EQ(ends, 1);
}

// Where nobody can answer the printer-error window, a fault ends the run at
// its give-up time (two retry intervals of the default 30 s), counted from
// its beginning however often the link comes and goes meanwhile. The link
// is tried every interval until then, and a try due at that very moment
// runs first.
TEST(PrintEngine, AFaultNobodyCanAnswerIsGivenUpAtItsGiveUpTime) {
    constexpr auto kDefaultRetry = 30s;
    constexpr auto kGiveUp = 2 * kDefaultRetry;
    struct Case {
        const char* what;
        std::function<void(test::FakePrinter&, bool)> fault;
        std::optional<Clock::Duration> backAt; // the fault ends then
        std::uint16_t code;
        std::size_t connections; // made in all
    };
    const auto off = [](test::FakePrinter& p, bool on) { p.SetOff(on); };
    const std::vector<Case> cases = {
        {"off, back before the first try", off, 20s, RESULT_SENT, 1},
        {"off, back just before the give-up time", off, 61s, RESULT_SENT, 1},
        {"off for good", off, {}, RESULT_CANCELLED, 0},
        {"reset mid-job every time",
         [](test::FakePrinter& p, bool on) {
             p.ResetAfter(on ? std::optional<std::uint64_t>(10000) : std::nullopt);
         },
         {},
         RESULT_CANCELLED,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        bench.settings.retryTime = 0;
        bench.windows.SetGiveUp(kGiveUp);
        bench.AddFile("a.tsw", test::TestData(kTswSig, 30000));
        c.fault(bench.device, true);
        const auto start = bench.clock.now();
        bench.Start();
        std::optional<Clock::Duration> endedAt;
        for (auto at = 0ms; at <= 3 * kGiveUp && !endedAt; at += 500ms) {
            if (c.backAt && bench.clock.now() - start >= *c.backAt) {
                c.fault(bench.device, false);
            }
            bench.Advance(500ms);
            if (bench.ends == 1) {
                endedAt = bench.clock.now() - start;
            }
        }
        ASSERT_TRUE(endedAt);
        EXPECT_THAT(bench.results.codes(), ElementsAre(c.code));
        EXPECT_EQ(bench.device.connections().size(), c.connections);
        // Four attempts half a second apart at start, then every 30 s.
        const auto opens = bench.device.openTimes();
        for (std::size_t i = 4; i < opens.size(); i += 4) {
            EXPECT_EQ(opens[i] - opens[0], 1500ms + (i / 4) * kDefaultRetry) << i;
        }
        if (c.code == RESULT_CANCELLED) {
            EXPECT_GE(*endedAt, kGiveUp);
            EXPECT_LE(*endedAt, kGiveUp + 3s);
            EXPECT_EQ(bench.Window().events.back(), "gave up");
        } else {
            EXPECT_FALSE(bench.Window().visible);
        }
    }
}

TEST_F(PrintEngineTest, ResultsThatCannotBePostedAreFreedAndPrintingGoesOn) {
    AddFile("a.tsw", test::TestData(kTswSig, 100));
    AddFile("b.tsw", test::TestData(kTswSig, 100));
    results.Close();
    Start();
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(results.codes().empty());
    EXPECT_EQ(device.jobs().size(), 2u);
}

} // namespace
} // namespace tsr
