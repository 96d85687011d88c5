#include "print/PrintMessages.h"
#include "print/link/RawSocket.h"

#include "support/PrintFixtures.h"
#include "support/RecordingTarget.h"
#include "support/TestEnv.h"
#include "vprinter/RawPort.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using test::RandomBytes;

constexpr std::size_t kBlock = 8192;

// Large payloads are compared without printing them.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& sent) {
    if (got == sent) {
        return ::testing::AssertionSuccess();
    }
    const auto diff = std::mismatch(got.begin(), got.end(), sent.begin(), sent.end());
    return ::testing::AssertionFailure() << "received " << got.size() << " bytes of " << sent.size()
                                         << ", first difference at " << (diff.first - got.begin());
}

// A virtual printer on loopback with a small receive window, so that a
// printer that stops reading makes the sender's socket block soon.
class RawSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(printer_.Start(&error)) << error;
        settings_.blockPause = 0ms;
        settings_.sleep = [this](std::chrono::milliseconds d) { pauses_.push_back(d); };
    }

    std::unique_ptr<CRawSocket> Connected(int fileIndex = 0) {
        auto socket = std::make_unique<CRawSocket>(loop_, notify_.handle(), fileIndex, settings_);
        EXPECT_TRUE(socket->Connect(printer_.port(), "127.0.0.1"));
        EXPECT_TRUE(WaitReady(1));
        return socket;
    }

    std::size_t ReadyCount() const { return notify_.params(WM_PRN_READY).size(); }
    bool WaitReady(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        return loop_.runUntil([&] { return ReadyCount() >= count; }, timeout);
    }

    enum class Outcome { Taken, Error, Busy };

    // Sends one job like the sender does: a refused block is kept and offered
    // again on the next ready message, the last one too while the printer has
    // not closed its side. Busy when no ready message came within `patience`.
    Outcome SendJob(CRawSocket& socket, std::string_view data, std::size_t block = kBlock,
                    std::chrono::milliseconds patience = 10s) {
        for (std::size_t at = 0; at < data.size();) {
            const std::size_t n = std::min(block, data.size() - at);
            const JobBlock kind = at + n == data.size() ? JobBlock::Last : JobBlock::Part;
            const std::size_t ready = ReadyCount();
            if (socket.SendBlock(data.data() + at, n, kind)) {
                EXPECT_FALSE(socket.busy());
                at += n;
                continue;
            }
            if (socket.error()) {
                return Outcome::Error;
            }
            EXPECT_TRUE(socket.busy());
            if (!WaitReady(ready + 1, patience)) {
                return Outcome::Busy;
            }
        }
        return Outcome::Taken;
    }

    // The job's last block offered again, as the sender does on a ready
    // message or a resend tick.
    bool OfferLastAgain(CRawSocket& socket, std::string_view data) {
        const std::string_view last = data.substr((data.size() - 1) / kBlock * kBlock);
        return socket.SendBlock(last.data(), last.size(), JobBlock::Last);
    }

    std::string Received(std::size_t job) {
        EXPECT_TRUE(printer_.WaitForJobs(job + 1, 10s));
        const auto jobs = printer_.jobs();
        return jobs.size() > job ? test::ReadFile(jobs[job].file) : std::string();
    }

    test::TempDir dir_;
    vprinter::RawPort printer_{
        {.outputDir = dir_.path(), .name = "zr", .receiveBuffer = 32 * 1024}};
    MessageLoop loop_;
    test::RecordingTarget notify_;
    TransportSettings settings_;
    std::vector<std::chrono::milliseconds> pauses_;
};

TEST_F(RawSocketTest, ConnectionIsAnnouncedAndEveryByteArrivesOnce) {
    const std::string data = RandomBytes(4 * 1024 * 1024 + 123, 1);
    auto socket = Connected(7);
    EXPECT_EQ(notify_.params(WM_PRN_READY), std::vector<WParam>{7});
    ASSERT_EQ(SendJob(*socket, data), Outcome::Taken);
    EXPECT_TRUE(SameBytes(Received(0), data));
    EXPECT_TRUE(printer_.jobs()[0].complete);
}

TEST_F(RawSocketTest, StalledPrinterRaisesBusyThenTheBlockGoesThrough) {
    // More than the kernel buffers on both ends can hold.
    const std::string data = RandomBytes(16 * 1024 * 1024, 2);
    printer_.StallAfter(512 * 1024);
    auto socket = Connected(2);

    // Fill the connection until the socket would block. Large blocks make
    // the socket take part of the last one before it refuses the rest.
    constexpr std::size_t kLarge = 1024 * 1024;
    std::size_t at = 0;
    while (at < data.size() && socket->SendBlock(data.data() + at, kLarge, JobBlock::Part)) {
        at += kLarge;
    }
    ASSERT_LT(at, data.size()) << "the stalled printer never pushed back";
    EXPECT_TRUE(socket->busy());
    EXPECT_FALSE(socket->error());
    const std::size_t ready = ReadyCount();
    EXPECT_FALSE(WaitReady(ready + 1, 200ms)) << "ready while the printer does not read";

    printer_.Resume();
    ASSERT_TRUE(WaitReady(ready + 1));
    EXPECT_EQ(notify_.params(WM_PRN_READY).back(), 2u);
    // The refused block is offered again whole; what it had already handed
    // over must not be sent twice.
    ASSERT_EQ(SendJob(*socket, std::string_view(data).substr(at), kLarge), Outcome::Taken);
    EXPECT_TRUE(SameBytes(Received(0), data));
}

TEST_F(RawSocketTest, ResetRaisesTheErrorFlag) {
    printer_.ResetAfter(256 * 1024);
    auto socket = Connected();
    EXPECT_EQ(SendJob(*socket, RandomBytes(4 * 1024 * 1024, 3)), Outcome::Error);
    EXPECT_TRUE(socket->error());
    EXPECT_FALSE(socket->SendBlock("x", 1, JobBlock::Part));
    ASSERT_TRUE(printer_.WaitForJobs(1, 5s));
    EXPECT_FALSE(printer_.jobs()[0].complete);
}

TEST_F(RawSocketTest, RefusedOrUnknownPrinterFailsToConnect) {
    printer_.Refuse(true);
    std::this_thread::sleep_for(50ms); // the listener closes on the printer's thread
    CRawSocket socket(loop_, notify_.handle(), 0, settings_);
    EXPECT_FALSE(socket.Connect(printer_.port(), "127.0.0.1"));
    EXPECT_FALSE(WaitReady(1, 100ms));
    EXPECT_FALSE(socket.Connect(printer_.port(), "no.such.host.invalid"));
}

TEST_F(RawSocketTest, PausesAfterEveryBlock) {
    settings_.blockPause = 10ms;
    auto socket = Connected();
    ASSERT_EQ(SendJob(*socket, RandomBytes(3 * kBlock, 4)), Outcome::Taken);
    // Offering the last block again while the printer closes sends nothing.
    EXPECT_EQ(pauses_, std::vector<std::chrono::milliseconds>(3, 10ms));
}

// A printer that talks back the whole time (several times the job's size)
// gets every byte, and the job ends in order, not by a reset.
TEST_F(RawSocketTest, TalkingPrinterGetsTheWholeJobAndAnOrderlyEnd) {
    constexpr std::uint64_t kTalk = 8 * 1024 * 1024;
    printer_.TalkBack(kTalk);
    const std::string data = RandomBytes(2 * 1024 * 1024 + 5, 5);
    auto socket = Connected();
    ASSERT_EQ(SendJob(*socket, data), Outcome::Taken);
    EXPECT_TRUE(SameBytes(Received(0), data));
    const auto job = printer_.jobs().at(0);
    EXPECT_TRUE(job.complete);
    EXPECT_EQ(job.talkedBack, kTalk) << "the printer closed before it had said everything";
}

// The last block is handed over only when the printer closes its side; a
// printer that keeps talking meanwhile is still read.
TEST_F(RawSocketTest, LastBlockWaitsUntilThePrinterCloses) {
    printer_.TalkBack(1024 * 1024);
    printer_.CloseAfterEnd(std::nullopt);
    const std::string data = RandomBytes(100000, 6);
    auto socket = Connected();
    EXPECT_EQ(SendJob(*socket, data, kBlock, 300ms), Outcome::Busy);
    EXPECT_TRUE(printer_.WaitForBytes(data.size(), 10s));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(OfferLastAgain(*socket, data));
        EXPECT_TRUE(socket->busy());
        EXPECT_FALSE(socket->error());
    }
    EXPECT_TRUE(printer_.jobs().empty());

    const std::size_t ready = ReadyCount();
    printer_.Stop(); // closes the held connection in order
    ASSERT_TRUE(WaitReady(ready + 1));
    EXPECT_TRUE(OfferLastAgain(*socket, data));
    EXPECT_FALSE(socket->busy());
    EXPECT_TRUE(SameBytes(Received(0), data));
    EXPECT_TRUE(printer_.jobs()[0].complete);
}

TEST_F(RawSocketTest, PrinterThatClosesLateTakesTheJobThen) {
    printer_.CloseAfterEnd(500ms);
    const std::string data = RandomBytes(50000, 7);
    auto socket = Connected();
    EXPECT_EQ(SendJob(*socket, data, kBlock, 100ms), Outcome::Busy);
    EXPECT_TRUE(printer_.jobs().empty());
    const std::size_t ready = ReadyCount();
    ASSERT_TRUE(WaitReady(ready + 1));
    EXPECT_TRUE(OfferLastAgain(*socket, data));
    EXPECT_TRUE(SameBytes(Received(0), data));
}

// A reset before the printer's stack acknowledged the whole job may have
// lost some of it: the connection is lost. A reset after it acknowledged
// every byte loses nothing: the job is taken, and the end was abrupt.
TEST_F(RawSocketTest, AResetLosesTheJobOnlyBeforeEveryByteWasAcknowledged) {
    // More than the printer's receive window: its stack cannot have taken it all.
    const std::string data = RandomBytes(1024 * 1024, 8);
    printer_.ResetAfter(50000);
    auto early = Connected();
    EXPECT_EQ(SendJob(*early, data), Outcome::Error);
    EXPECT_TRUE(early->error());
    EXPECT_FALSE(early->busy());
    EXPECT_FALSE(early->Report().delivered);

    printer_.ResetAfter(std::nullopt);
    printer_.ResetAfterJob(true);
    auto late = Connected();
    EXPECT_EQ(SendJob(*late, data), Outcome::Taken);
    EXPECT_TRUE(late->Report().endedAbruptly);
    EXPECT_TRUE(late->Report().delivered);
    EXPECT_TRUE(SameBytes(Received(1), data));
}

// A job that asks for its status: the answers are read while the job goes
// out, and the job's end with its pages is known once the printer closed.
TEST_F(RawSocketTest, ProofOfPrintingFromAnAnsweringPrinterOnly) {
    const PjlJobWatch watch{"report.pdf", "TSR1-1"};
    const std::string job = "\x1B%-12345X@PJL USTATUS JOB = ON\n@PJL ECHO TSR1-1\n"
                            "@PJL JOB NAME=\"report.pdf\"\n@PJL ENTER LANGUAGE=PDF\n" +
                            RandomBytes(200000, 9) + "\x1B%-12345X";
    printer_.AnswerPjl(true, 4);
    auto answered = Connected();
    answered->WatchJob(watch);
    ASSERT_EQ(SendJob(*answered, job), Outcome::Taken);
    EXPECT_EQ(answered->Report().printedPages, 4u);
    EXPECT_TRUE(SameBytes(Received(0), job));

    // The job's end for our token is enough: a printer that then keeps the
    // connection open has taken the job.
    printer_.CloseAfterEnd(std::nullopt);
    auto confirming = Connected();
    confirming->WatchJob(watch);
    ASSERT_EQ(SendJob(*confirming, job, kBlock, 5s), Outcome::Taken);
    EXPECT_EQ(confirming->Report().printedPages, 4u);
    confirming.reset();
    printer_.CloseAfterEnd(0ms);

    printer_.AnswerPjl(false);
    auto silent = Connected();
    silent->WatchJob(watch);
    ASSERT_EQ(SendJob(*silent, job), Outcome::Taken) << "a silent printer still takes the job";
    EXPECT_EQ(silent->Report().printedPages, std::nullopt);

    // A new connection forgets the last job's answers.
    printer_.AnswerPjl(true);
    auto unwatched = Connected();
    ASSERT_EQ(SendJob(*unwatched, job), Outcome::Taken);
    EXPECT_EQ(unwatched->Report().printedPages, std::nullopt);
}

TEST(TransportSettings, ReadFromTheSetupFile) {
    const TransportSettings s = LoadTransportSettings(ProfileContents::Parse(
        "[Transport]\nRawPort=19100\nBlockPause=0\nStatusService=/tmp/lm.sock\n"));
    EXPECT_EQ(s.rawPort, 19100);
    EXPECT_EQ(s.blockPause, 0ms);
    EXPECT_EQ(s.statusService, "/tmp/lm.sock");
    EXPECT_FALSE(s.proofOfPrinting);
    EXPECT_TRUE(LoadTransportSettings(ProfileContents::Parse("[Transport]\nProofOfPrinting=1\n"))
                    .proofOfPrinting);
    const TransportSettings d =
        LoadTransportSettings(ProfileContents::Parse("[Transport]\nRawPort=70000\n"));
    EXPECT_EQ(d.rawPort, kDefaultRawPort);
    EXPECT_EQ(d.blockPause, kDefaultBlockPause);
    EXPECT_EQ(d.statusService, kDefaultStatusService);
}

} // namespace
} // namespace tsr
