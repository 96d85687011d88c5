// The user's CUPS server setting (CUPS_SERVER, or ServerName in
// ~/.cups/client.conf), as an office whose printers sit behind a CUPS server
// has it. The office server is a private scheduler on 127.0.0.2.

#include "print/link/SpoolWriter.h"
#include "spooler/LocalQueues.h"
#include "spooler/LocalStatus.h"
#include "support/CupsFixture.h"
#include "support/RecordingTarget.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace tsr {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRawUri = "usb://Corvane/ZR520?serial=OFFICE2";

// libcups reads the setting once per thread; the program asks it from fresh
// worker threads, and so does the test.
void OnFreshThread(const std::function<void()>& work) {
    // Joining at once makes the call synchronous, so callers can read the locals their lambda
    // filled without a lock.
    std::thread(work).join();
}

// One scheduler serves the whole suite, with a monitored queue for the status check and a raw
// queue for the jobs. A setup failure is kept in error_ and turned into a skip by SetUp() of each
// test.
class CupsServerSetting : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Given a TCP address, PrivateCupsd leaves this process's CUPS_SERVER alone, so each test
        // decides how libcups finds the server.
        office_ = new test::PrivateCupsd("127.0.0.2");
        if (!office_->Start() ||
            !office_->AddMonitoredQueue("office_zr", monitoredUri_, "Floor 2", "corvane-lm") ||
            !office_->AddQueue("office_raw", kRawUri)) {
            error_ = office_->error();
        }
    }
    static void TearDownTestSuite() {
        delete office_;
        office_ = nullptr;
    }
    void SetUp() override {
        if (!error_.empty()) {
            TSR_SKIP_WITHOUT_PEER(error_);
        }
    }
    void TearDown() override {
        if (error_.empty()) {
            // Purges the jobs of all queues, finished ones included, so that the next test on the
            // shared server starts without them.
            office_->RunClient({"cancel", "-a", "-x"});
        }
    }

    // The job's state on the office server, asked over its own socket.
    static ipp_jstate_t JobState(int jobId) {
        // A host that begins with a slash is taken as a domain socket path, so this query does not
        // depend on the user setting under test.
        http_t* http = httpConnect2(office_->socketPath().c_str(), 0, nullptr, AF_UNSPEC,
                                    HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
        if (http == nullptr) { // libcups would fall back on the default server
            return static_cast<ipp_jstate_t>(0);
        }
        cups_job_t* jobs = nullptr;
        // Finished jobs have to be included, since the callers look for cancelled and completed
        // ones.
        const int n = cupsGetJobs2(http, &jobs, "office_raw", 0, CUPS_WHICHJOBS_ALL);
        // IPP job states start at 3, so 0 can stand for "not found" or "no connection".
        ipp_jstate_t state = static_cast<ipp_jstate_t>(0);
        for (int i = 0; i < n; ++i) {
            if (jobs[i].id == jobId) {
                state = jobs[i].state;
            }
        }
        cupsFreeJobs(n, jobs);
        httpClose(http);
        return state;
    }

    // Asks every 50 ms for up to 20 seconds. A job that ends in some other final state uses up the
    // whole wait before false is returned.
    static bool ReachesState(int jobId, ipp_jstate_t wanted) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (JobState(jobId) != wanted) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    // Queue list, status and held jobs all come from the office server.
    static void ExpectOfficeServerUsed() {
        std::vector<std::string> names;
        OnFreshThread([&] {
            for (const auto& entry : EnumLocalQueues()) {
                names.emplace_back(entry.queueName.c_str());
            }
        });
        // Sorted so that the check does not depend on the order in which the queues are listed.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"office_raw", "office_zr"}));

        // Must be published before CLocalStatus is built below, and stays until the end of this
        // function.
        test::PublishedStatus block(StatusBlockName("corvane-lm", monitoredUri_),
                                    test::MakeStatusBlock("MDL:ZR520;", test::StatusBytes()));
        bool statusValid = false;
        OnFreshThread([&] { statusValid = CLocalStatus("office_zr", {}).valid(); });
        EXPECT_TRUE(statusValid);

        test::RecordingTarget target;
        CSpoolWriter writer(0, target.handle(), [](std::chrono::milliseconds) {});
        int cancelled = 0;
        int released = 0;
        bool pending = false;
        OnFreshThread([&] {
            if (!writer.Open("office_raw", kRawUri) || !writer.BeginDocument("/tmp/a.pdf") ||
                !writer.Write("cancel me", 9)) {
                return;
            }
            cancelled = writer.jobId();
            // Asked while the first job is still open; after Abort() it would no longer be
            // pending.
            pending = PortHasPendingJob(kRawUri);
            writer.Abort();
            // Abort() ends the document but not the connection to the queue, so a second document
            // can begin without another Open().
            if (!writer.BeginDocument("/tmp/b.pdf") || !writer.Write("print me", 8)) {
                return;
            }
            released = writer.jobId();
            writer.Close();
        });
        // The early returns in the lambda report nothing themselves; a job number left at 0 shows
        // here that a step failed.
        ASSERT_NE(cancelled, 0);
        ASSERT_NE(released, 0);
        EXPECT_TRUE(pending);
        EXPECT_EQ(JobState(cancelled), IPP_JSTATE_CANCELED);
        // Completion is polled because the backend has to run first, whereas the cancelled state
        // must already hold when Abort() has returned.
        EXPECT_TRUE(ReachesState(released, IPP_JSTATE_COMPLETED)) << JobState(released);
    }

    static inline const std::string monitoredUri_ = test::UsbPrinterUri("ZR520", "OFFICE");
    static inline test::PrivateCupsd* office_ = nullptr;
    static inline std::string error_;
};

TEST_F(CupsServerSetting, CupsServerVariable) {
    test::ScopedEnv server("CUPS_SERVER", office_->server().c_str());
    ExpectOfficeServerUsed();
}

TEST_F(CupsServerSetting, ClientConfInHome) {
    test::TempDir home;
    home.write(".cups/client.conf", "ServerName " + office_->server() + "\n");
    test::ScopedEnv homeVar("HOME", home.path().c_str());
    // The variable takes precedence over client.conf in libcups, so it has to be out of the way
    // for the file to count.
    test::ScopedEnv server("CUPS_SERVER", nullptr);
    ExpectOfficeServerUsed();
}

} // namespace
} // namespace tsr
