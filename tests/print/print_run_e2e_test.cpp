// Print runs end to end: real files, the real printer links with their
// sockets and SNMP questions, virtual printers on loopback, a private cupsd
// for a local queue. Real time, with a retry interval of one second.

#include "print/PrintMessages.h"
#include "print/engine/PrintRun.h"
#include "print/link/PrinterLink.h"
#include "spooler/LocalStatus.h"
#include "support/CupsFixture.h"
#include "support/LoopbackPrinters.h"
#include "support/PrintFixtures.h"
#include "support/ScriptedPrintWindows.h"
#include "support/TestEnv.h"
#include "support/TiffBuilder.h"
#include "vprinter/VirtualPrinter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>
#include <thread>
#include <unistd.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

std::string SupportData(const char* name) {
    return test::ReadFile(std::filesystem::path(TSR_SOURCE_DIR) / "tests/support/data" / name);
}

// A G4, a JPEG and a G4 page: split into three jobs.
std::string MixedTiff() {
    test::TiffPageDesc g4;
    g4.compression = 4;
    g4.data = SupportData("page48x32.g4");
    test::TiffPageDesc jpeg;
    jpeg.compression = 7;
    jpeg.data = SupportData("rgb16x16.jpg");
    jpeg.width = jpeg.height = 16;
    jpeg.bitsPerSample = 8;
    jpeg.samplesPerPixel = 3;
    jpeg.photometric = 6;
    return test::BuildTiff({g4, jpeg, g4}).bytes;
}

std::string Pdf(std::size_t size) {
    std::string data = test::TestData("%PDF-1.4\n", size);
    data.back() = '\n';
    return data;
}

class PrintRunE2eTest : public ::testing::Test {
protected:
    PrintRunE2eTest() {
        settings_.userName = "alice";
        settings_.computerName = "WS01";
        settings_.retryTime = 1;
        settings_.autoCloseTime = 0;
    }

    // Virtual printers on 127.0.0.2, .3, ... sharing one SNMP port.
    void StartPrinters(std::vector<vprinter::PrinterConfig> configs) {
        std::string error;
        ASSERT_TRUE(test::StartMarkedPrinters(printers_, std::move(configs), settings_, &error))
            << error;
    }

    std::string AddFile(const std::string& name, const std::string& bytes) {
        const std::string path = dir_.write(name, bytes).string();
        list_.files[list_.count++] = path;
        return path;
    }

    PrintRunContext Context() {
        SnmpSettings snmp = test::LoopbackSnmp(printers_, dir_.path());
        snmp.broadcastList = [] { return std::vector<Ipv4Address>{{127, 255, 255, 255}}; };
        const auto proofOfPrinting = [this](TransportSettings& transport, std::size_t index) {
            transport.proofOfPrinting = proofOfPrinting_;
            transport.keepIdentity = index < keepIdentity_.size() && keepIdentity_[index];
        };
        return test::RunContext(settings_, list_, models_, windows_.handle(),
                                test::LinksToMarkedPrinters(printers_, snmp, proofOfPrinting));
    }

    // Runs the print on its own thread; the test watches and presses buttons.
    std::future<void> PrintInBackground() {
        context_ = Context();
        return std::async(std::launch::async, [this] { PrintAll(context_); });
    }

    // A run that does not end in time is cancelled, so the test fails
    // instead of waiting for it for ever.
    bool RunEnds(std::future<void>& run) {
        if (run.wait_for(30s) == std::future_status::ready) {
            return true;
        }
        for (const auto& sender : windows_.senders()) {
            sender.sender.post(WM_PRN_CANCEL_REST);
        }
        return false;
    }

    bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    std::vector<std::string> Jobs(std::size_t printer) {
        std::vector<std::string> jobs;
        for (const auto& job : printers_.raw(printer).jobs()) {
            jobs.push_back(test::ReadFile(job.file));
        }
        return jobs;
    }

    // Sends `data` as a JPEG, then a small file, to a printer that stops
    // reading after the first 100 KB; `change` runs on the JPEG meanwhile,
    // then the printer reads again.
    void SendChangingFile(const std::string& data,
                          const std::function<void(const std::filesystem::path&)>& change) {
        vprinter::PrinterConfig slow;
        slow.stallAfter = 100000;
        slow.receiveBuffer = 4096;
        StartPrinters({slow});
        const std::string path = AddFile("big.jpg", data);
        AddFile("small.tsw", test::TestData("TSW", 1000));
        auto run = PrintInBackground();
        ASSERT_TRUE(printers_.raw(0).WaitForBytes(100000, 10s));
        change(path);
        printers_.raw(0).Resume();
        ASSERT_TRUE(RunEnds(run));
    }

    std::vector<std::uint16_t> Codes() const {
        std::vector<std::uint16_t> codes;
        for (const PrintResult& r : windows_.results()) {
            codes.push_back(r.resultCode);
        }
        return codes;
    }

    test::TempDir dir_;
    vprinter::VirtualPrinters printers_{dir_.path() / "jobs", 0, kDefaultVendorEnterprise};
    PrintSettings settings_;
    FileList list_;
    std::vector<ModelEntry> models_{test::TestModel()};
    test::ScriptedPrintWindows windows_;
    PrintRunContext context_;
    bool proofOfPrinting_ = false;
    std::vector<bool> keepIdentity_; // by printer; none: off, as shipped
};

TEST_F(PrintRunE2eTest, TwoPrintersAndThreeFilesGiveSixJobsEachOnItsOwnConnection) {
    StartPrinters({{}, {}});
    const std::vector<std::string> files = {Pdf(50000), test::TestData("TSW", 20000),
                                            test::TestData("\xFF\xD8\xFF", 9000)};
    AddFile("a.pdf", files[0]);
    AddFile("b.tsw", files[1]);
    AddFile("c.jpg", files[2]);
    PrintAll(Context());

    EXPECT_THAT(Codes(), ElementsAre(0, 0, 0, 0, 0, 0));
    for (std::size_t p = 0; p < 2; ++p) {
        ASSERT_TRUE(printers_.raw(p).WaitForJobs(3, 10s));
        const auto jobs = Jobs(p);
        ASSERT_EQ(jobs.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const auto parts = test::SplitJob(jobs[i]);
            ASSERT_TRUE(parts.ok);
            EXPECT_EQ(parts.data, files[i]);
            EXPECT_EQ(parts.trailer, kPjlUel);
        }
        for (const auto& job : printers_.raw(p).jobs()) {
            EXPECT_TRUE(job.complete);
        }
    }
    EXPECT_TRUE(windows_.sender(0).events.empty());
    EXPECT_EQ(windows_.allDone(), 0u);
}

// Printers that talk back (status, PJL answers) far more than they receive
// get every byte of every job, and a file counts as sent only after its
// printer has closed the job's connection in order.
TEST_F(PrintRunE2eTest, PrintersThatTalkBackGetEveryByteOfEveryJob) {
    constexpr std::uint64_t kTalk = 4 * 1024 * 1024;
    vprinter::PrinterConfig talker;
    talker.talkBack = kTalk;
    vprinter::PrinterConfig slowToClose = talker;
    slowToClose.closeAfterEnd = 200ms;
    StartPrinters({talker, slowToClose});
    std::vector<std::string> files;
    for (const char* name : {"a.tsw", "b.tsw", "c.tsw"}) {
        files.push_back(test::TestData("TSW", 200 * 1024));
        AddFile(name, files.back());
    }
    PrintAll(Context());

    EXPECT_THAT(Codes(), ElementsAre(0, 0, 0, 0, 0, 0));
    for (std::size_t p = 0; p < 2; ++p) {
        const auto records = printers_.raw(p).jobs();
        ASSERT_EQ(records.size(), 3u) << "printer " << p;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(records[i].complete) << p << "/" << i;
            EXPECT_EQ(records[i].talkedBack, kTalk) << p << "/" << i;
            const std::string data = test::SplitJob(test::ReadFile(records[i].file)).data;
            EXPECT_TRUE(data == files[i])
                << p << "/" << i << ": " << data.size() << " of " << files[i].size() << " bytes";
        }
    }
    EXPECT_TRUE(windows_.sender(0).events.empty());
    EXPECT_TRUE(windows_.sender(1).events.empty());
}

// A printer that answers reports each job's end, and a split TIFF counts the
// pages of all its jobs; a silent one leaves its files sent, in no more time.
TEST_F(PrintRunE2eTest, ProofOfPrintingWhereThePrinterAnswers) {
    proofOfPrinting_ = true;
    vprinter::PrinterConfig answering; // one page a job: a split page holds no more
    vprinter::PrinterConfig silent;
    silent.answerPjl = false;
    StartPrinters({answering, silent});
    const std::string pdf = Pdf(30000);
    AddFile("a.pdf", pdf);
    AddFile("scan.tif", MixedTiff());
    PrintAll(Context());

    EXPECT_THAT(Codes(), ElementsAre(0, 0, 0, 0));
    const auto results = windows_.results();
    ASSERT_EQ(results.size(), 4u);
    std::map<std::string, std::pair<bool, std::uint32_t>> printed; // "printer file"
    for (const PrintResult& r : results) {
        printed[r.addressText.str() + " " + r.filePath.str()] = {r.printed, r.printedPages};
    }
    const std::string pdfPath = list_.files[0].str(), tiffPath = list_.files[1].str();
    EXPECT_EQ(printed["127.0.0.2 " + pdfPath], std::make_pair(true, 1u));
    EXPECT_EQ(printed["127.0.0.2 " + tiffPath], std::make_pair(true, 3u)) << "three jobs";
    EXPECT_EQ(printed["127.0.0.3 " + pdfPath], std::make_pair(false, 0u));
    EXPECT_EQ(printed["127.0.0.3 " + tiffPath], std::make_pair(false, 0u));
    for (std::size_t p = 0; p < 2; ++p) {
        ASSERT_TRUE(printers_.raw(p).WaitForJobs(4, 10s));
        const auto jobs = Jobs(p);
        ASSERT_EQ(jobs.size(), 4u);
        EXPECT_THAT(jobs[0], HasSubstr("@PJL USTATUS JOB = ON\n@PJL ECHO TSR"));
        EXPECT_EQ(test::SplitJob(jobs[0]).data, pdf);
    }
    EXPECT_TRUE(windows_.sender(1).events.empty());
}

// Only this job's believable end proves it printed: not an END before the
// job's token, a job the printer cancelled, no pages, or more pages than the
// job can hold. A printer that reported the job's end has taken it, even
// when it keeps the connection open.
TEST_F(PrintRunE2eTest, ProofOfPrintingNeedsThisJobsBelievableEnd) {
    proofOfPrinting_ = true;
    struct Case {
        const char* what;
        vprinter::PrinterConfig config;
        std::optional<std::uint32_t> printed;
        ResultNote note;
    };
    std::vector<Case> cases(5);
    cases[0] = {"end before echo", {}, {}, ResultNote::None};
    cases[0].config.answerMode = vprinter::PjlAnswerMode::EndBeforeEcho;
    cases[1] = {"canceled", {}, {}, ResultNote::PrinterCancelled};
    cases[1].config.answerMode = vprinter::PjlAnswerMode::Cancel;
    cases[2] = {"no pages", {}, {}, ResultNote::None};
    cases[2].config.answerPages = 0;
    cases[3] = {"absurd pages", {}, {}, ResultNote::None};
    cases[3].config.answerPages = UINT32_MAX;
    cases[4] = {"confirms, never closes", {}, 2, ResultNote::None};
    cases[4].config.answerPages = 2;
    cases[4].config.closeAfterEnd.reset();
    std::vector<vprinter::PrinterConfig> configs;
    for (const Case& c : cases) {
        configs.push_back(c.config);
    }
    StartPrinters(configs);
    AddFile("a.pdf", Pdf(30000));
    auto run = PrintInBackground();
    ASSERT_TRUE(RunEnds(run));

    std::map<std::string, PrintResult> byPrinter;
    for (const PrintResult& r : windows_.results()) {
        byPrinter[r.addressText.str()] = r;
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const PrintResult& r = byPrinter["127.0.0." + std::to_string(i + 2)];
        EXPECT_EQ(r.resultCode, RESULT_SENT);
        EXPECT_EQ(r.printed, cases[i].printed.has_value());
        EXPECT_EQ(r.printedPages, cases[i].printed.value_or(0));
        EXPECT_EQ(r.note, cases[i].note);
    }
    for (const auto& sender : windows_.senders()) {
        EXPECT_TRUE(sender.events.empty()) << "no printer waited on";
    }
}

// A printer that takes each whole job and then resets the connection: its
// stack had acknowledged every byte, so each file is sent once, with a note.
TEST_F(PrintRunE2eTest, APrinterThatResetsAfterTheWholeJobGetsEachJobOnce) {
    vprinter::PrinterConfig resetting;
    resetting.resetAfterJob = true;
    StartPrinters({resetting});
    AddFile("a.tsw", test::TestData("TSW", 200000));
    AddFile("b.pdf", Pdf(30000));
    auto run = PrintInBackground();
    ASSERT_TRUE(RunEnds(run));

    EXPECT_THAT(Codes(), ElementsAre(RESULT_SENT, RESULT_SENT));
    for (const PrintResult& r : windows_.results()) {
        EXPECT_EQ(r.note, ResultNote::EndedAbruptly);
    }
    EXPECT_EQ(printers_.raw(0).jobs().size(), 2u);
    EXPECT_TRUE(windows_.sender(0).events.empty());
}

// Where nobody can answer, a printer that resets every job mid-way is tried
// every retry interval and given up two intervals after its first reset.
TEST_F(PrintRunE2eTest, APrinterThatResetsMidJobEveryTimeIsGivenUpInTime) {
    vprinter::PrinterConfig flaky;
    flaky.resetAfter = 50000;
    flaky.receiveBuffer = 4096;
    StartPrinters({flaky});
    windows_.SetGiveUp(2s);
    AddFile("a.tsw", test::TestData("TSW", 8 * 1024 * 1024));
    AddFile("b.tsw", test::TestData("TSW", 1000));
    auto run = PrintInBackground();
    ASSERT_TRUE(RunEnds(run)) << "the run must end by itself";

    EXPECT_THAT(Codes(), ElementsAre(RESULT_CANCELLED, RESULT_CANCELLED));
    EXPECT_EQ(windows_.sender(0).events.back(), "gave up");
    // The first try, one a second later, and the one due at the give-up time.
    EXPECT_LE(printers_.raw(0).jobs().size(), 3u);
    for (const auto& job : printers_.raw(0).jobs()) {
        EXPECT_FALSE(job.complete);
    }
}

// Switched off, nothing is asked and nothing is reported, even by a
// printer that would answer.
TEST_F(PrintRunE2eTest, WithoutProofOfPrintingNothingIsAsked) {
    StartPrinters({{}});
    AddFile("a.pdf", Pdf(30000));
    PrintAll(Context());
    EXPECT_THAT(Codes(), ElementsAre(0));
    EXPECT_FALSE(windows_.results().at(0).printed);
    ASSERT_TRUE(printers_.raw(0).WaitForJobs(1, 10s));
    EXPECT_THAT(Jobs(0).at(0), Not(HasSubstr("USTATUS")));
    EXPECT_THAT(Jobs(0).at(0), Not(HasSubstr("ECHO")));
}

TEST_F(PrintRunE2eTest, MixedTiffGoesAsThreeJobsToEachPrinter) {
    StartPrinters({{}, {}});
    const std::string tiff = MixedTiff();
    AddFile("scan.tif", tiff);
    PrintAll(Context());

    EXPECT_THAT(Codes(), ElementsAre(0, 0));
    const std::string jpeg = SupportData("rgb16x16.jpg");
    for (std::size_t p = 0; p < 2; ++p) {
        ASSERT_TRUE(printers_.raw(p).WaitForJobs(3, 10s));
        const auto jobs = Jobs(p);
        ASSERT_EQ(jobs.size(), 3u);
        EXPECT_THAT(jobs[0], HasSubstr("JOB NAME=\"scan001.tif\""));
        EXPECT_THAT(jobs[0], HasSubstr("LANGUAGE=TIFF"));
        EXPECT_EQ(test::SplitJob(jobs[1]).data, jpeg);
        EXPECT_THAT(jobs[1], HasSubstr("LANGUAGE=JPEG"));
        EXPECT_THAT(jobs[2], HasSubstr("JOB NAME=\"scan003.tif\""));
        // A Group 4 page travels as a one-page TIFF of its own.
        EXPECT_EQ(test::SplitJob(jobs[2]).data.substr(0, 4), std::string("II*\0", 4));
    }
}

TEST_F(PrintRunE2eTest, APrinterThatStallsGetsTheWholeJobWhenItReadsAgain) {
    vprinter::PrinterConfig slow;
    slow.stallAfter = 100000;
    slow.receiveBuffer = 4096;
    StartPrinters({slow});
    const std::string data = test::TestData("TSW", 8 * 1024 * 1024);
    AddFile("big.tsw", data);
    auto run = PrintInBackground();

    ASSERT_TRUE(printers_.raw(0).WaitForBytes(100000, 10s));
    std::this_thread::sleep_for(1500ms); // the sender resends on its timer meanwhile
    EXPECT_EQ(printers_.raw(0).jobs().size(), 0u);
    printers_.raw(0).Resume();
    ASSERT_EQ(run.wait_for(30s), std::future_status::ready);

    EXPECT_THAT(Codes(), ElementsAre(0));
    ASSERT_TRUE(printers_.raw(0).WaitForJobs(1, 10s));
    EXPECT_EQ(test::SplitJob(Jobs(0).at(0)).data, data);
}

TEST_F(PrintRunE2eTest, APrinterThatResetsMidJobGetsTheFileAgainAfterRetry) {
    // TCP reports a reset only to a later send: the file is larger than what
    // the socket buffers can take, so the sender meets the reset mid-job.
    vprinter::PrinterConfig flaky;
    flaky.resetAfter = 50000;
    flaky.receiveBuffer = 4096;
    StartPrinters({flaky});
    const std::string data = test::TestData("TSW", 8 * 1024 * 1024);
    AddFile("a.tsw", data);
    AddFile("b.tsw", test::TestData("TSW", 1000));
    auto run = PrintInBackground();

    ASSERT_TRUE(WaitFor([&] { return !windows_.senders().empty() && windows_.sender(0).visible; }));
    EXPECT_THAT(windows_.sender(0).events, ElementsAre("show printer-busy"));
    printers_.raw(0).ResetAfter(std::nullopt);
    windows_.sender(0).sender.post(WM_PRN_RETRY);
    ASSERT_EQ(run.wait_for(30s), std::future_status::ready);

    EXPECT_THAT(Codes(), ElementsAre(0, 0));
    ASSERT_TRUE(printers_.raw(0).WaitForJobs(3, 10s));
    const auto records = printers_.raw(0).jobs();
    EXPECT_FALSE(records[0].complete);
    // The retry timer may have met the reset once more before it was lifted.
    const auto jobs = Jobs(0);
    EXPECT_EQ(test::SplitJob(jobs[jobs.size() - 2]).data, data);
}

TEST_F(PrintRunE2eTest, APrinterThatIsOffIsTriedAgainUntilItComesBack) {
    vprinter::PrinterConfig off;
    off.refuse = true;
    off.snmpSilent = true;
    StartPrinters({off});
    AddFile("a.tsw", test::TestData("TSW", 5000));
    auto run = PrintInBackground();

    ASSERT_TRUE(WaitFor([&] { return !windows_.senders().empty() && windows_.sender(0).visible; }));
    EXPECT_THAT(windows_.sender(0).events, ElementsAre("show communication-error"));
    printers_.raw(0).Refuse(false);
    printers_.snmp().Change("127.0.0.2",
                            [](test::FakeSnmpDevice& d) { d.mode = test::ReplyMode::Normal; });
    ASSERT_EQ(run.wait_for(30s), std::future_status::ready);

    EXPECT_THAT(windows_.sender(0).events, ElementsAre("show communication-error", "hide"));
    EXPECT_THAT(Codes(), ElementsAre(0));
    EXPECT_TRUE(printers_.raw(0).WaitForJobs(1, 10s));
}

// SNMP answers but nothing listens on the raw port yet: the opening fails at
// once, and the sender keeps trying by itself until the port comes up.
TEST_F(PrintRunE2eTest, APrinterWhosePortComesUpLateGetsItsJobsWithoutRetry) {
    vprinter::PrinterConfig late;
    late.refuse = true;
    StartPrinters({late});
    const std::vector<std::string> files = {test::TestData("TSW", 5000),
                                            test::TestData("TSW", 7000)};
    AddFile("a.tsw", files[0]);
    AddFile("b.tsw", files[1]);
    auto run = PrintInBackground();

    ASSERT_TRUE(WaitFor([&] { return !windows_.senders().empty() && windows_.sender(0).visible; }));
    EXPECT_THAT(windows_.sender(0).events, ElementsAre("show communication-error"));
    printers_.raw(0).Refuse(false);
    ASSERT_TRUE(RunEnds(run));

    EXPECT_THAT(windows_.sender(0).events, ElementsAre("show communication-error", "hide"));
    EXPECT_THAT(Codes(), ElementsAre(0, 0));
    ASSERT_TRUE(printers_.raw(0).WaitForJobs(2, 10s));
    const auto jobs = Jobs(0);
    ASSERT_EQ(jobs.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(test::SplitJob(jobs[i]).data, files[i]);
    }
}

// The header announces the size the file had when its job began.
TEST_F(PrintRunE2eTest, AFileThatShrinksWhileItIsSentIsBrokenOffAsAnOpenError) {
    const std::string data = test::TestData("\xFF\xD8\xFF", 12 * 1024 * 1024);
    SendChangingFile(data, [](const std::filesystem::path& path) {
        std::filesystem::resize_file(path, 6 * 1024 * 1024);
    });

    EXPECT_THAT(Codes(), ElementsAre(RESULT_OPEN_ERROR, RESULT_SENT));
    ASSERT_TRUE(printers_.raw(0).WaitForJobs(2, 10s));
    std::vector<std::string> complete;
    for (const auto& job : printers_.raw(0).jobs()) {
        if (job.complete) {
            complete.push_back(test::ReadFile(job.file));
        }
    }
    ASSERT_EQ(complete.size(), 1u) << "the broken-off job is not complete";
    EXPECT_THAT(complete[0], HasSubstr("small.tsw"));
}

TEST_F(PrintRunE2eTest, AFileThatGrowsWhileItIsSentGoesOutAsAnnounced) {
    const std::string data = test::TestData("\xFF\xD8\xFF", 12 * 1024 * 1024);
    SendChangingFile(data, [](const std::filesystem::path& path) {
        std::ofstream(path, std::ios::binary | std::ios::app) << std::string(2 * 1024 * 1024, 'x');
    });

    EXPECT_THAT(Codes(), ElementsAre(RESULT_SENT, RESULT_SENT));
    ASSERT_TRUE(printers_.raw(0).WaitForJobs(2, 10s));
    const auto parts = test::SplitJob(Jobs(0).at(0));
    EXPECT_THAT(parts.header, HasSubstr("DIRECTFILESIZE=" + std::to_string(data.size())));
    EXPECT_EQ(parts.data, data);
}

// A local queue on a private cupsd whose device is a virtual raw port.
class PrintRunLocalQueueTest : public test::CupsTest {
protected:
    static void SetUpTestSuite() {
        CupsTest::SetUpTestSuite();
        AddMonitoredQueue("zr_local", printerUri(), "Desk", "corvane-lm");
    }
};

TEST_F(PrintRunLocalQueueTest, EachFileIsOneHeldJobReleasedInTurn) {
    const std::string& uri = printerUri();
    vprinter::RawPort& device = printer();
    test::PrivateCupsd& scheduler = cupsd();
    // The status block the printer's monitor would keep: ZR520 with a hard disk.
    test::PublishedStatus status(
        StatusBlockName("corvane-lm", uri),
        test::MakeStatusBlock("MFG:Corvane;MDL:ZR520;CMD:PJL,PCL,POSTSCRIPT;",
                              test::StatusBytes()));

    test::TempDir dir;
    PrintSettings settings;
    settings.retryTime = 1;
    PrinterEntry& printer = settings.printers[0];
    printer.modelName = "Corvane ZR520";
    printer.portKind = PORT_LOCAL_OTHER;
    printer.portName = uri;
    printer.queueName = "zr_local";
    printer.output = 1;
    printer.copies = 1;
    settings.printerCount = 1;
    FileList list;
    std::vector<std::string> datas;
    for (const char* name : {"one.tsw", "two.pdf", "three.tsw"}) {
        datas.push_back(name[4] == 'p' ? Pdf(30000) : test::TestData("TSW", 20000));
        list.files[list.count++] = dir.write(name, datas.back()).string();
    }
    std::vector<ModelEntry> models{test::TestModel()};
    test::ScriptedPrintWindows windows;
    TransportSettings transport;
    transport.statusService = (scheduler.folder() / "no-service.sock").string();
    PrintAll(test::RunContext(settings, list, models, windows.handle(),
                              PrinterLinkFactory(transport, SnmpSettings{})));

    std::vector<std::uint16_t> codes;
    for (const auto& r : windows.results()) {
        codes.push_back(r.resultCode);
        EXPECT_EQ(r.addressText, uri + " (zr_local)");
    }
    EXPECT_THAT(codes, ElementsAre(0, 0, 0));
    ASSERT_TRUE(device.WaitForJobs(3, 30s));
    const auto jobs = device.jobs();
    ASSERT_EQ(jobs.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(test::SplitJob(test::ReadFile(jobs[i].file)).data, datas[i]) << i;
    }
    // Nothing stays held in the queue: the last job was released at the end.
    std::string pending = "?";
    for (int i = 0; i < 100 && !pending.empty(); ++i) {
        pending.clear();
        scheduler.RunClient({"lpstat", "-o", "zr_local"}, &pending);
        if (!pending.empty()) {
            std::this_thread::sleep_for(100ms);
        }
    }
    EXPECT_EQ(pending, "");
}

// Each printer stored with a serial number, or none, in one run of two files:
// where the setup keeps identities, the printer is asked its serial number
// once before its first job, and one that reports another gets no
// connection at all; as shipped nobody is asked.
TEST_F(PrintRunE2eTest, APrinterIsAskedItsSerialNumberOnceAndAnotherOneGetsNothing) {
    struct Case {
        const char* what;
        bool keepIdentity;
        const char* stored;
        std::optional<std::string> reported;
        std::uint16_t code;
        std::size_t serialQuestions;
    };
    const Case cases[] = {
        {"another printer", true, "CV520-0042", "CV520-0077", RESULT_OTHER_PRINTER, 1},
        {"the same printer", true, "CV520-0042", "CV520-0042", RESULT_SENT, 1},
        {"a printer that reports none", true, "CV520-0042", std::nullopt, RESULT_SENT, 1},
        {"nothing stored", true, "", "CV520-0077", RESULT_SENT, 0},
        {"off, as shipped", false, "CV520-0042", "CV520-0077", RESULT_SENT, 0},
    };
    std::vector<vprinter::PrinterConfig> configs;
    for (const Case& c : cases) {
        configs.emplace_back().profile.serialNumber = c.reported;
        keepIdentity_.push_back(c.keepIdentity);
    }
    StartPrinters(configs);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        settings_.printers[i].serialNumber = cases[i].stored;
    }
    AddFile("a.pdf", Pdf(20000));
    AddFile("b.tsw", test::TestData("TSW", 5000));
    PrintAll(Context());

    const std::vector<PrintResult> results = windows_.results();
    ASSERT_EQ(results.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string address = "127.0.0." + std::to_string(i + 2);
        for (const PrintResult& r : results) {
            if (r.addressText == address) {
                EXPECT_EQ(r.resultCode, c.code) << r.filePath.str();
            }
        }
        const std::size_t jobs = c.code == RESULT_SENT ? 2 : 0;
        EXPECT_TRUE(printers_.raw(i).WaitForJobs(jobs, 10s));
        EXPECT_EQ(printers_.raw(i).jobs().size(), jobs) << "connections";
        std::size_t asked = 0;
        for (const auto& request : printers_.snmp().Requests(address)) {
            std::string oid;
            for (const auto& variable : request.pdu.variables) {
                asked += OidToText(variable.name, oid) && oid == "1.3.6.1.2.1.43.5.1.1.17.1";
            }
        }
        EXPECT_EQ(asked, c.serialQuestions);
    }
}

} // namespace
} // namespace tsr
