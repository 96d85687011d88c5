/*
 * Drives a CSpoolWriter against a real CUPS queue and compares the bytes that come out at the
 * virtual printer with those written. A document's job stays held while it is written, and the
 * next BeginDocument or Close releases it, so a test must take one of those steps before it waits
 * for delivery. The scheduler and printer serve the whole suite, so each test counts deliveries
 * from a baseline taken in SetUp. Ready messages and retry pauses are recorded in the fixture and
 * checked afterwards.
 */
#include "print/link/SpoolWriter.h"

#include "print/PrintMessages.h"
#include "support/CupsFixture.h"
#include "support/PrintFixtures.h"
#include "support/RecordingTarget.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using test::RandomBytes;

// A private scheduler with one raw queue that prints on a virtual printer.
class SpoolWriterTest : public test::CupsTest {
protected:
    static void SetUpTestSuite() {
        CupsTest::SetUpTestSuite();
        AddQueue("zr_raw", printerUri(), "Room 5");
    }
    void SetUp() override {
        CupsTest::SetUp();
        if (cupsReady()) {
            // The printer's job list carries over from earlier tests, so only entries from this
            // index on belong to the current test.
            jobsBefore_ = printer().jobs().size();
        }
    }
    void TearDown() override {
        if (cupsReady()) {
            // A test that stops at a failed assertion can leave a held job behind; cancelling
            // everything keeps it out of the next test.
            cupsd().RunClient({"cancel", "-a", "zr_raw"});
        }
    }

    CSpoolWriter MakeWriter(int fileIndex = 0) {
        // Pauses are recorded instead of slept. The callback captures the fixture, so the writer
        // must not outlive it.
        return CSpoolWriter(fileIndex, target_.handle(),
                            [this](std::chrono::milliseconds d) { sleeps_.push_back(d); });
    }

    // The jobs this test delivered, as their bytes.
    std::vector<std::string> Delivered(std::size_t count) {
        EXPECT_TRUE(printer().WaitForJobs(jobsBefore_ + count, 20s));
        std::vector<std::string> out;
        const auto jobs = printer().jobs();
        // Returns everything past the baseline, even beyond count, so a surplus job makes the
        // caller's comparison fail.
        for (std::size_t i = jobsBefore_; i < jobs.size(); ++i) {
            out.push_back(test::ReadFile(jobs[i].file));
        }
        return out;
    }

    static ipp_jstate_t JobState(int jobId) {
        cups_job_t* jobs = nullptr;
        // Asks for jobs in every state, because finished and cancelled ones are not in the active
        // list. An id that isn't found yields pending, which matches neither state the tests
        // expect.
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "zr_raw", 0, CUPS_WHICHJOBS_ALL);
        ipp_jstate_t state = IPP_JSTATE_PENDING;
        for (int i = 0; i < n; ++i) {
            if (jobs[i].id == jobId) {
                state = jobs[i].state;
            }
        }
        cupsFreeJobs(n, jobs);
        return state;
    }

    std::size_t jobsBefore_ = 0;
    std::vector<WParam> ready() const { return target_.params(WM_PRN_READY); }

    test::RecordingTarget target_;
    std::vector<std::chrono::milliseconds> sleeps_;
};

TEST_F(SpoolWriterTest, OpenChecksTheDeviceUriExactly) {
    auto writer = MakeWriter();
    EXPECT_FALSE(writer.Open("zr_raw", "socket://127.0.0.1:1"));
    // Replaces just the six letters of the scheme, so the URI differs from the queue's in case
    // alone.
    EXPECT_FALSE(writer.Open("zr_raw", "SOCKET" + printerUri().substr(6)));
    EXPECT_FALSE(writer.Open("no_such_queue", printerUri()));
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(writer.BeginDocument("/tmp/a.prn"));
    EXPECT_FALSE(writer.Write("x", 1));
    EXPECT_TRUE(ready().empty());
    EXPECT_TRUE(writer.Open("zr_raw", printerUri()));
}

TEST_F(SpoolWriterTest, HeldJobsArriveInOrderWhenReleased) {
    const std::string first = RandomBytes(300000, 1);
    const std::string second = RandomBytes(5000, 2);
    auto writer = MakeWriter(3);
    ASSERT_TRUE(writer.Open("zr_raw", printerUri()));
    ASSERT_TRUE(writer.BeginDocument("/home/u/first report.pdf"));
    EXPECT_EQ(ready(), std::vector<WParam>{3}); // a fresh writer still announces readiness
    const int firstJob = writer.jobId();
    ASSERT_NE(firstJob, 0);
    for (std::size_t at = 0; at < first.size(); at += 8192) {
        const std::size_t n = std::min<std::size_t>(8192, first.size() - at);
        ASSERT_TRUE(writer.Write(first.data() + at, n));
    }
    EXPECT_EQ(JobState(firstJob), IPP_JSTATE_HELD);
    // Gives the scheduler time to deliver the job if the hold did not work.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(printer().jobs().size(), jobsBefore_) << "a held job reached the printer";

    writer.setFileIndex(4);
    // Starting the second document releases the first, which therefore arrives while the second is
    // still held.
    ASSERT_TRUE(writer.BeginDocument("/home/u/second.tif"));
    ASSERT_TRUE(writer.Write(second.data(), second.size()));
    EXPECT_EQ(Delivered(1), std::vector<std::string>{first});
    EXPECT_EQ(JobState(writer.jobId()), IPP_JSTATE_HELD);
    writer.Close();
    EXPECT_EQ(Delivered(2), (std::vector<std::string>{first, second}));
    EXPECT_TRUE(sleeps_.empty());
    // One message per BeginDocument and per Write: 2 for the documents, 300000 / 8192 = 36 full
    // blocks plus 1 partial, and 1 for the second file, 40 in all. Close adds none.
    EXPECT_EQ(ready().size(), 2u + first.size() / 8192 + 1 + 1);
    EXPECT_EQ(ready().back(), 4u);

    // The job is named by the file's full path.
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "zr_raw", 0, CUPS_WHICHJOBS_ALL);
    std::string title;
    for (int i = 0; i < n; ++i) {
        if (jobs[i].id == firstJob) {
            title = jobs[i].title;
        }
    }
    cupsFreeJobs(n, jobs);
    EXPECT_EQ(title, "/home/u/first report.pdf");
}

TEST_F(SpoolWriterTest, CancelledJobDeliversNothing) {
    const std::string kept = RandomBytes(2000, 3);
    auto writer = MakeWriter();
    ASSERT_TRUE(writer.Open("zr_raw", printerUri()));
    ASSERT_TRUE(writer.BeginDocument("/tmp/cancelled.pdf"));
    const int cancelled = writer.jobId();
    ASSERT_TRUE(writer.Write("cancelled data", 14));
    // Abort drops only the current job; the queue stays open, so the next document needs no new
    // Open.
    writer.Abort();
    EXPECT_EQ(writer.jobId(), 0);
    EXPECT_TRUE(writer.isOpen());
    EXPECT_EQ(JobState(cancelled), IPP_JSTATE_CANCELED);
    ASSERT_TRUE(writer.BeginDocument("/tmp/kept.pdf"));
    ASSERT_TRUE(writer.Write(kept.data(), kept.size()));
    writer.Close();
    EXPECT_EQ(Delivered(1), std::vector<std::string>{kept});
}

TEST_F(SpoolWriterTest, ReleaseIsRetriedElevenTimes) {
    auto writer = MakeWriter();
    ASSERT_TRUE(writer.Open("zr_raw", printerUri()));
    ASSERT_TRUE(writer.BeginDocument("/tmp/gone.pdf"));
    ASSERT_TRUE(writer.Write("x", 1));
    // Someone else removes the job; releasing it can only fail.
    writer.Abort();
    ASSERT_TRUE(writer.BeginDocument("/tmp/gone2.pdf"));
    // Cancelled through a separate client, so the writer still holds the job's id and Close tries
    // to release it.
    ASSERT_TRUE(cupsd().RunClient({"cancel", "-a", "zr_raw"}));
    writer.Close();
    // Eleven attempts have ten pauses between them. The exact match also shows that the earlier
    // Abort and the BeginDocument after it paused for nothing.
    EXPECT_EQ(sleeps_, std::vector<std::chrono::milliseconds>(10, 200ms));
    EXPECT_FALSE(writer.isOpen());
}

} // namespace
} // namespace tsr
