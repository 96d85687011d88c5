#include "print/PrintMessages.h"
#include "print/link/PrinterLink.h"
#include "spooler/LocalStatus.h"

#include "support/CupsFixture.h"
#include "support/LoopbackPrinters.h"
#include "support/RecordingTarget.h"
#include "support/TestEnv.h"
#include "vprinter/VirtualPrinter.h"

#include <gtest/gtest.h>

#include <optional>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using Waits = std::vector<std::chrono::milliseconds>;

// A sender's view: its loop, its window, the waits it was asked to make.
class LinkFixture {
protected:
    TransportSettings Transport() {
        TransportSettings t;
        t.blockPause = 0ms;
        // Stores the wait and returns at once. It captures the fixture, so a link must not outlive
        // the test object.
        t.sleep = [this](std::chrono::milliseconds d) {
            if (d.count() > 0) { // the pause after each block is 0 here
                waits_.push_back(d);
            }
        };
        return t;
    }
    // Counts all ready messages since the test began; none are used up. A test that waits for a
    // further one must ask for the old count plus one.
    std::size_t ReadyCount() const { return notify_.params(WM_PRN_READY).size(); }
    bool WaitReady(std::size_t count) {
        return loop_.runUntil([&] { return ReadyCount() >= count; }, 10s);
    }

    MessageLoop loop_;
    test::RecordingTarget notify_;
    Waits waits_;
};

// ---- network printers: the virtual printer's SNMP agent and raw port ----

class NetworkLinkTest : public LinkFixture, public ::testing::Test {
protected:
    void SetUp() override {
        vprinter::PrinterConfig zr;
        // The port in use is read back from raw(0).port() in Link(), so no fixed number is
        // assumed.
        zr.rawPort = 0;
        zr.profile.description = "Corvane ZR520";
        zr.profile.location = "Room 5";
        std::string error;
        ASSERT_TRUE(printers_.Start({zr}, &error)) << error;
    }

    // An snmpPort of 0 keeps the fixture's own agent; another value sends the model question to a
    // different one.
    std::unique_ptr<CPrinterLink> Link(std::string_view model = "Corvane ZR520",
                                       std::uint16_t snmpPort = 0) {
        LinkTarget target;
        target.kind = PORT_NETWORK;
        target.address = {127, 0, 0, 1};
        target.modelName = model;
        TransportSettings transport = Transport();
        transport.rawPort = printers_.raw(0).port();
        // The 300 ms timeout is the figure that the late answer test plays against.
        SnmpSettings snmp = test::LoopbackSnmp(printers_, dir_.path(), 300ms);
        if (snmpPort != 0) {
            snmp.agentPort = snmpPort;
        }
        snmp.broadcastList = [] { return std::vector<Ipv4Address>{{127, 255, 255, 255}}; };
        return std::make_unique<CPrinterLink>(target, loop_, notify_.handle(), transport, snmp);
    }

    void ChangeProfile(const std::function<void(vprinter::PrinterProfile&)>& change) {
        // Works on a copy, so each change starts from the profile set in SetUp and not from the
        // change before it.
        vprinter::PrinterConfig config = printers_.config(0);
        change(config.profile);
        const auto device = vprinter::MakeSnmpDevice(config, kDefaultVendorEnterprise);
        printers_.snmp().Change("127.0.0.1", [&](test::FakeSnmpDevice& d) { d = device; });
    }

    // The index counts from 0, so job 1 needs two finished jobs. If they don't arrive in time the
    // check fails and an empty text comes back, without reading past the list.
    std::string Job(std::size_t index) {
        EXPECT_TRUE(printers_.raw(0).WaitForJobs(index + 1, 10s));
        const auto jobs = printers_.raw(0).jobs();
        return jobs.size() > index ? test::ReadFile(jobs[index].file) : std::string();
    }

    // Must stay above printers_, whose initializer uses its path: members are built in the order
    // of declaration.
    test::TempDir dir_;
    vprinter::VirtualPrinters printers_{dir_.path() / "jobs", 0, kDefaultVendorEnterprise};
};

TEST_F(NetworkLinkTest, CapabilitiesFromTheDevice) {
    struct Case {
        const char* name;
        bool hardDisk;
        std::vector<std::int32_t> interpreters;
        std::vector<std::int32_t> features;
        PrinterCaps expected;
    };
    // The expected values stand for hardDisk, pdfInterpreter and pdfPassword, in that order. In
    // the last row a 3 in second place does not help: the first vendor value, 2, turns the
    // password off although PDF is there.
    const Case cases[] = {
        {"disk, PDF, no vendor flag", true, {5, 54}, {}, {true, true, true}},
        {"no disk, no PDF", false, {5, 3}, {}, {false, false, false}},
        {"PDF, vendor flag 3", true, {54}, {3, 1}, {true, true, true}},
        {"PDF, vendor flag 2", false, {54}, {2, 3}, {false, true, false}},
    };
    for (const auto& c : cases) {
        ChangeProfile([&](vprinter::PrinterProfile& p) {
            p.hardDisk = c.hardDisk;
            p.interpreters = c.interpreters;
            p.features = c.features;
        });
        auto link = Link();
        ASSERT_TRUE(link->Open()) << c.name;
        EXPECT_EQ(link->Caps().hardDisk, c.expected.hardDisk) << c.name;
        EXPECT_EQ(link->Caps().pdfInterpreter, c.expected.pdfInterpreter) << c.name;
        EXPECT_EQ(link->Caps().pdfPassword, c.expected.pdfPassword) << c.name;
    }
}

TEST_F(NetworkLinkTest, ModelIsCheckedByContainment) {
    EXPECT_TRUE(Link("Corvane ZR520 series")->Open());
    EXPECT_FALSE(Link("Corvane ZR530")->Open());
    EXPECT_FALSE(Link("ZR520")->Open()) << "the device's name must lie inside the stored one";
    // Two printers answer the question put to the address: not one known device.
    vprinter::PrinterConfig other = printers_.config(0);
    other.address = "127.0.0.3";
    auto second = vprinter::MakeSnmpDevice(other, kDefaultVendorEnterprise);
    second.broadcast = "127.0.0.1";
    test::FakeSnmpAgent two;
    ASSERT_TRUE(two.Start(
        {second, vprinter::MakeSnmpDevice(printers_.config(0), kDefaultVendorEnterprise)}))
        << two.error();
    EXPECT_FALSE(Link("Corvane ZR520", two.port())->Open());
    // The question was put once: two answers are a result, not a reason to ask again.
    EXPECT_EQ(two.RequestCount("127.0.0.1"), 1u);
    printers_.snmp().Change("127.0.0.1",
                            [](test::FakeSnmpDevice& d) { d.mode = test::ReplyMode::Silent; });
    EXPECT_FALSE(Link()->Open());
}

TEST_F(NetworkLinkTest, OneConnectionPerJob) {
    auto link = Link();
    ASSERT_TRUE(link->Open());
    // The first block waits for the ready message of the completed connection.
    ASSERT_TRUE(WaitReady(1));
    link->BeginFile(0, "/tmp/a.pdf");
    // The last block is handed over once the printer has closed its side,
    // which the link announces.
    ASSERT_EQ(link->SendBlock("first ", 6, JobBlock::Part), SendOutcome::Taken);
    // Whether the printer has already closed its side is a matter of timing, so both outcomes are
    // allowed. Busy means the block was not taken, and the same bytes must be sent again after the
    // next ready message.
    if (link->SendBlock("job", 3, JobBlock::Last) != SendOutcome::Taken) {
        EXPECT_TRUE(link->Busy());
        ASSERT_TRUE(WaitReady(2));
        ASSERT_EQ(link->SendBlock("job", 3, JobBlock::Last), SendOutcome::Taken);
    }
    EXPECT_FALSE(link->Busy());
    link->DropConnection();
    ASSERT_TRUE(link->Reconnect());
    link->BeginFile(1, "/tmp/b.pdf");
    // Depending on the branch above, one or two messages have arrived by now, so the next wait is
    // counted from here.
    const std::size_t ready = ReadyCount();
    ASSERT_TRUE(WaitReady(ready + 1));
    EXPECT_EQ(notify_.params(WM_PRN_READY).back(), 1u);
    ASSERT_EQ(link->SendBlock("second job", 10, JobBlock::Part), SendOutcome::Taken);
    EXPECT_FALSE(link->Busy());
    // Cancelling breaks the job's connection off; the next job gets a new one.
    link->AbortFile();
    ASSERT_TRUE(link->Reconnect());
    ASSERT_TRUE(WaitReady(ready + 2));
    link.reset();
    EXPECT_EQ(Job(0), "first job");
    // The abort came after the block was taken, and the printer still has its bytes as a job.
    EXPECT_EQ(Job(1), "second job");
    // The two 300 ms waits match the two Reconnect calls; the local queue test, with one
    // Reconnect, expects one.
    EXPECT_EQ(waits_, (Waits{100ms, 300ms, 300ms}));
}

TEST_F(NetworkLinkTest, LostPrinter) {
    auto link = Link();
    ASSERT_TRUE(link->Open());
    ASSERT_TRUE(WaitReady(1));
    // Far less than one block of 8192 bytes, so the printer breaks off during the first of them.
    printers_.raw(0).ResetAfter(1000);
    const std::string block(8192, 'x');
    SendOutcome outcome = SendOutcome::Taken;
    // The first sends may still succeed, because the system buffers data before the reset is
    // noticed. The bound of 1000 keeps the test from running on if the loss never shows.
    for (int i = 0; i < 1000 && outcome != SendOutcome::Lost; ++i) {
        outcome = link->SendBlock(block.data(), block.size(), JobBlock::Part);
        if (outcome == SendOutcome::Busy) {
            EXPECT_TRUE(link->Busy());
            // The condition never holds, so this just runs the loop for 20 ms and lets socket
            // events come in.
            loop_.runUntil([] { return false; }, 20ms);
        }
    }
    EXPECT_EQ(outcome, SendOutcome::Lost);
    // A printer that no longer answers cannot be reconnected.
    link->DropConnection();
    printers_.snmp().Change("127.0.0.1",
                            [](test::FakeSnmpDevice& d) { d.mode = test::ReplyMode::Silent; });
    EXPECT_FALSE(link->Reconnect());
    EXPECT_EQ(link->SendBlock("x", 1, JobBlock::Part), SendOutcome::Lost);
}

TEST_F(NetworkLinkTest, LateAnswersCountOnlyWithinTheTimeout) {
    printers_.snmp().Change("127.0.0.1", [](test::FakeSnmpDevice& d) { d.replyDelay = 600ms; });
    EXPECT_FALSE(Link()->Open()); // each question waits 300 ms
    printers_.snmp().Change("127.0.0.1", [](test::FakeSnmpDevice& d) { d.replyDelay = 100ms; });
    EXPECT_TRUE(Link()->Open());
}

// ---- local queues: a private cupsd, a status block, the virtual raw port ----

class LocalLinkTest : public LinkFixture, public test::CupsTest {
protected:
    // Hides the base class's function of the same name, so that one must be called here, and
    // first: the queue is added to the cupsd it sets up.
    static void SetUpTestSuite() {
        CupsTest::SetUpTestSuite();
        AddMonitoredQueue("zr_local", printerUri(), "Desk", "corvane-lm");
    }

    // Publishes the status block the printer's monitor would keep.
    void PublishStatus(const std::string& fields, std::uint8_t secondFlags) {
        test::Bytes status(170, 0);
        status[1] = secondFlags;
        // Takes the old block away before another is published under the same name.
        published_.reset();
        published_.emplace(StatusBlockName("corvane-lm", printerUri()),
                           test::MakeStatusBlock(fields, status));
    }

    std::unique_ptr<CPrinterLink> Link(std::string_view queue = "zr_local",
                                       std::string_view model = "Corvane ZR520") {
        LinkTarget target;
        target.kind = PORT_LOCAL_OTHER;
        target.queueName = queue;
        target.portName = printerUri();
        target.modelName = model;
        TransportSettings transport = Transport();
        // No service listens on this path, so a published block is the only source of status.
        transport.statusService = (cupsd().folder() / "no-service.sock").string();
        return std::make_unique<CPrinterLink>(target, loop_, notify_.handle(), transport,
                                              SnmpSettings{});
    }

    std::optional<test::PublishedStatus> published_;
};

TEST_F(LocalLinkTest, PrintsHeldJobsOnTheCheckedPrinter) {
    PublishStatus("MFG:Corvane;MDL:ZR520;CMD:PJL,PCL,POSTSCRIPT;", 0x10);
    // The printer may already hold jobs from other tests, so the new ones are counted from here.
    const std::size_t before = printer().jobs().size();
    auto link = Link();
    ASSERT_TRUE(link->Open());
    EXPECT_TRUE(link->Caps().hardDisk);
    EXPECT_TRUE(link->Caps().pdfInterpreter);
    EXPECT_TRUE(link->Caps().pdfPassword);
    link->BeginFile(0, "/data/one.pdf");
    // A queue has no connection to wait for: the ready message for file 0 is there without running
    // the loop.
    EXPECT_EQ(notify_.params(WM_PRN_READY), std::vector<WParam>{0});
    // A queue holds the job: its last block needs no wait.
    ASSERT_EQ(link->SendBlock("one", 3, JobBlock::Last), SendOutcome::Taken);
    link->DropConnection(); // nothing to drop for a queue
    ASSERT_TRUE(link->Reconnect());
    link->BeginFile(1, "/data/two.pdf");
    ASSERT_EQ(link->SendBlock("two", 3, JobBlock::Last), SendOutcome::Taken);
    EXPECT_FALSE(link->Busy());
    link.reset(); // releases the last job
    ASSERT_TRUE(printer().WaitForJobs(before + 2, 20s));
    const auto jobs = printer().jobs();
    EXPECT_EQ(test::ReadFile(jobs[before].file), "one");
    EXPECT_EQ(test::ReadFile(jobs[before + 1].file), "two");
    EXPECT_EQ(waits_, Waits{300ms});
}

TEST_F(LocalLinkTest, RefusesAnotherModelOrNoStatus) {
    PublishStatus("MFG:Corvane;MDL:ZR410;CMD:PCL;", 0);
    // The stored model is ZR520 but the status names ZR410. The same status is accepted below for
    // a link that expects ZR410.
    EXPECT_FALSE(Link()->Open());
    auto zr410 = Link("zr_local", "Corvane ZR410");
    ASSERT_TRUE(zr410->Open());
    EXPECT_FALSE(zr410->Caps().hardDisk);
    EXPECT_FALSE(zr410->Caps().pdfInterpreter);
    published_.reset();
    EXPECT_FALSE(Link("zr_local", "Corvane ZR410")->Open()) << "no status, no service";
}

TEST_F(LocalLinkTest, MissingQueueFailsAfterTwoTries) {
    PublishStatus("MDL:ZR520;", 0);
    auto link = Link("gone");
    EXPECT_FALSE(link->Open());
    // Two tries have one pause of 200 ms between them. The model in the status fits, so it is the
    // missing queue that fails.
    EXPECT_EQ(waits_, Waits{200ms});
    EXPECT_EQ(link->SendBlock("x", 1, JobBlock::Part), SendOutcome::Busy)
        << "a queue failure is never a connection error";
    EXPECT_TRUE(link->Busy());
}

} // namespace
} // namespace tsr
