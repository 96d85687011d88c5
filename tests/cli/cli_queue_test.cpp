// tessera printing into local queues of a private cupsd whose queues print
// on a virtual printer; the printer's monitor is played by a published
// status block.

#include "spooler/LocalStatus.h"
#include "support/CupsFixture.h"

#include "TesseraRun.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;

// Prints with tessera into queues of a private CUPS server and checks both the program's answer
// and the job that reaches the printer. The queues and the printer serve the whole suite, while
// each test gets a fresh installation pointed at that server. A queue takes a job only while its
// monitor's status is published, so a test has to publish it first.
class TesseraQueue : public test::CupsTest {
protected:
    static void SetUpTestSuite() {
        CupsTest::SetUpTestSuite();
        // The test publishes its status under this same monitor name and printer URI; if either
        // differed, the status would not be found.
        AddMonitoredQueue("zr_local", printerUri(), "Desk", "corvane-lm");
        AddQueue("plain", printerUri());
    }

    void SetUp() override {
        CupsTest::SetUp();
        // A skip in the base SetUp returns only from that function, so this one has to stop by
        // itself.
        if (IsSkipped()) {
            return;
        }
        t_.SetEnv("CUPS_SERVER", cupsd().socketPath());
        t_.install.set_value("TSR.ini", "Transport", "StatusService",
                             (t_.work / "no-service.sock").string());
    }

    test::TesseraInstall t_;
};

TEST_F(TesseraQueue, PrintsIntoAMonitoredQueueAndRefusesAnUnknownOne) {
    // A named object, so that the status stays published while the program runs.
    test::PublishedStatus status(
        StatusBlockName("corvane-lm", printerUri()),
        test::MakeStatusBlock("MFG:Corvane;MDL:ZR520;CMD:PJL,POSTSCRIPT;", test::StatusBytes()));
    const std::string pdf = t_.install.write("docs/local.pdf", "%PDF-1.4\nlocal\n").string();
    // The printer may hold jobs of earlier tests, so new ones are counted from here.
    const std::size_t before = printer().jobs().size();

    const test::ProgramRun run = t_.Tessera({"print", "--printer", "zr_local", pdf}, 90s);
    ASSERT_TRUE(run.ended) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("local.pdf on Corvane ZR520 ("), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(zr_local)), Desk: sent"), std::string::npos) << run.out;
    ASSERT_TRUE(printer().WaitForJobs(before + 1, 30s));
    const std::string job = test::ReadFile(printer().jobs().back().file);
    EXPECT_NE(job.find("@PJL JOB NAME=\"local.pdf\""), std::string::npos) << job;
    EXPECT_NE(job.find("%PDF-1.4\nlocal\n"), std::string::npos) << job;

    const test::ProgramRun plain = t_.Tessera({"print", "--printer", "plain", pdf});
    ASSERT_TRUE(plain.ended) << plain.err;
    // This queue leads to the same printer but has no monitor, so the code is 5; a queue that does
    // not exist gives 4.
    EXPECT_EQ(plain.exitCode, 5) << plain.err;
    EXPECT_NE(plain.err.find("queue plain: its printer's monitor gives no status"),
              std::string::npos)
        << plain.err;

    const test::ProgramRun unknown = t_.Tessera({"print", "--printer", "nosuch", pdf});
    ASSERT_TRUE(unknown.ended) << unknown.err;
    EXPECT_EQ(unknown.exitCode, 4) << unknown.err;
    EXPECT_NE(unknown.err.find("no local queue named 'nosuch' on the CUPS server " +
                               cupsd().socketPath()),
              std::string::npos)
        << unknown.err;
}

} // namespace
} // namespace tsr
