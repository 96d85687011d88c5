/*
 * Follows a printer's status block from raw bytes to the status of a queue. The parse tests feed
 * hand-made blocks to ParseStatusBlock, and the name test fixes the shared-memory name derived
 * from monitor and port. The remaining tests publish blocks under that name and let CLocalStatus
 * find them through a queue on a private scheduler. StatusService plays the monitor's side of a
 * refresh: it receives the queue name, lets the test publish a block and then answers.
 */
#include "spooler/LocalStatus.h"

#include "support/CupsFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tsr {
namespace {

using test::Bytes;
using test::MakeStatusBlock;
using test::PublishedStatus;
using test::StatusBytes;

TEST(LocalStatusParse, ReadsEveryStatusField) {
    LocalStatusData d;
    ASSERT_TRUE(ParseStatusBlock(
        MakeStatusBlock("MFG:Corvane;CMD:PJL,PCL,POSTSCRIPT;MDL:ZR520;", StatusBytes()), d));
    EXPECT_EQ(d.manufacturer, "Corvane");
    EXPECT_EQ(d.model, "ZR520");
    // PJL is in the list but sets no flag of its own; the value must equal exactly these two.
    EXPECT_EQ(d.commandSet, CMD_PCL | CMD_POSTSCRIPT);
    EXPECT_EQ(d.firstFlags, 0x02);
    EXPECT_TRUE(d.hasHardDisk());
    // Read high byte first from offsets 43 and 44 of the status: 0x9C40 is 40000.
    EXPECT_EQ(d.statusCode, 40000);
    EXPECT_EQ(d.deviceStatus, 3);
    EXPECT_EQ(d.printerStatus, 4);
}

TEST(LocalStatusParse, IdentifierRules) {
    struct Case {
        const char* name;
        std::string fields;
        const char* manufacturer;
        const char* model;
        std::uint16_t commandSet;
    };
    const std::string longModel(40, 'Z');
    const Case cases[] = {
        {"fields in any order", "CMD:PCL;MDL:ZR410;MFG:Corvane;", "Corvane", "ZR410", CMD_PCL},
        {"model cut to 32", "MFG:C;MDL:" + longModel + ";", "C", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ",
         0},
        {"missing tags give empty values", "CLS:PRINTER;", "", "", 0},
        {"postscript only", "CMD:POSTSCRIPT;MDL:ZR530;", "", "ZR530", CMD_POSTSCRIPT},
    };
    // The record is new in each round, so a missing tag shows as empty and not as the previous
    // case's value. Validity comes from the status part: even the case without any known tag is
    // valid.
    for (const auto& c : cases) {
        LocalStatusData d;
        ParseStatusBlock(MakeStatusBlock(c.fields, StatusBytes()), d);
        EXPECT_EQ(d.manufacturer, c.manufacturer) << c.name;
        EXPECT_EQ(d.model, c.model) << c.name;
        EXPECT_EQ(d.commandSet, c.commandSet) << c.name;
        EXPECT_TRUE(d.valid) << c.name;
    }
}

TEST(LocalStatusParse, MissingStatusKeepsIdentifierButIsInvalid) {
    LocalStatusData d;
    // An empty status makes MakeStatusBlock leave out the VSTATUS: tag altogether.
    EXPECT_FALSE(ParseStatusBlock(MakeStatusBlock("MFG:Corvane;MDL:ZR520;", {}), d));
    EXPECT_EQ(d.manufacturer, "Corvane");
    EXPECT_EQ(d.model, "ZR520");
    // Without ';' a value runs to the identifier's end, never past it.
    EXPECT_FALSE(ParseStatusBlock(MakeStatusBlock("MDL:ZR5", {}), d));
    EXPECT_EQ(d.model, "ZR5");
}

TEST(LocalStatusParse, StatusMustReach178BytesPastItsTag) {
    const std::string fields = "MDL:ZR520;";
    // With 10 characters of fields the tag starts at offset 12, so the status must reach 190. The
    // 178 bytes are the 8 of "VSTATUS:" plus 170 of status.
    const int tagEnd = 2 + static_cast<int>(fields.size()) + 178; // tag offset + 178
    LocalStatusData d;
    EXPECT_TRUE(ParseStatusBlock(MakeStatusBlock(fields, StatusBytes(), tagEnd), d));
    EXPECT_FALSE(ParseStatusBlock(MakeStatusBlock(fields, StatusBytes(), tagEnd - 1), d));
    // A declared length beyond the block itself cannot be read either.
    EXPECT_FALSE(ParseStatusBlock(MakeStatusBlock(fields, StatusBytes(169), tagEnd), d));
    // One byte is too short even for the two-byte length at the front.
    EXPECT_FALSE(ParseStatusBlock(Bytes{0x01}, d));
    EXPECT_FALSE(ParseStatusBlock(Bytes{}, d));
}

// Slashes and percent signs of the port are escaped, which leaves the leading slash as the only
// one, as shared-memory names require. Escaping the percent sign too keeps a literal %2F apart
// from an escaped slash. The 300-character port would exceed the longest file name, so it yields
// no name.
TEST(LocalStatusName, MonitorAndPortMakeOneSharedMemoryName) {
    EXPECT_EQ(StatusBlockName("corvane-lm", "usb://Corvane/ZR520?serial=4%2"),
              "/corvane-lmusb:%2F%2FCorvane%2FZR520?serial=4%252");
    EXPECT_EQ(StatusBlockName("none", "usb://x"), "");
    EXPECT_EQ(StatusBlockName("", "usb://x"), "");
    EXPECT_EQ(StatusBlockName("m", std::string(300, 'p')), "");
    // Names that would open the shared-memory folder or its parent.
    EXPECT_EQ(StatusBlockName(".", ""), "");
    EXPECT_EQ(StatusBlockName(".", "."), "");
    // Three dots are an ordinary file name, so this one is allowed.
    EXPECT_EQ(StatusBlockName("..", "."), "/...");
}

// A status monitor's refresh service, played by the test.
class StatusService {
public:
    // Answers each request; `onRequest` runs before the answer.
    StatusService(std::string path, std::function<void(const std::string&)> onRequest)
        : path_(std::move(path)) {
        // Sequenced packets keep message boundaries, so a single recv() gets one whole request.
        fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The address is zeroed and one byte is held back, so the path stays terminated.
        std::strncpy(addr.sun_path, path_.c_str(), sizeof(addr.sun_path) - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        EXPECT_EQ(listen(fd_, 4), 0);
        // Started only after bind() and listen(), so a client can connect as soon as the
        // constructor has returned.
        thread_ = std::thread([this, onRequest] {
            for (;;) {
                const int c = accept(fd_, nullptr, nullptr);
                if (c < 0 || stop_) {
                    if (c >= 0) {
                        close(c);
                    }
                    return;
                }
                char buf[512];
                const ssize_t n = recv(c, buf, sizeof(buf), 0);
                // A failed or empty receive is recorded as an empty request, not used as a length.
                const std::string request(buf, n > 0 ? n : 0);
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back(request);
                }
                // Runs before the answer goes out, so what it publishes is there when the client,
                // having read "OK", looks for the block.
                onRequest(request);
                // If the client has already gone, MSG_NOSIGNAL gives an error return instead of a
                // SIGPIPE that would end the test program.
                send(c, "OK", 2, MSG_NOSIGNAL);
                close(c);
            }
        });
    }
    // The order matters: the flag is set first, then shutdown() wakes the blocked accept(), and
    // the descriptor is closed only after the join, so the thread never uses a number that has
    // been reused.
    ~StatusService() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
        unlink(path_.c_str());
    }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    std::string path_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

class LocalStatusCups : public test::CupsTest {
protected:
    static void SetUpTestSuite() {
        CupsTest::SetUpTestSuite();
        AddMonitoredQueue("zr_usb", uri_, "Desk", "corvane-lm");
        AddQueue("plain", "socket://127.0.0.1:9");
    }

    // The URI includes the process id, so the block name made from it does not clash with that of
    // another test run.
    static inline const std::string uri_ = test::UsbPrinterUri("ZR520", "T1");
};

TEST_F(LocalStatusCups, FindsTheMonitorsBlockForTheQueue) {
    const std::string name = StatusBlockName("corvane-lm", uri_);
    PublishedStatus block(name,
                          MakeStatusBlock("MFG:Corvane;MDL:ZR520;CMD:POSTSCRIPT;", StatusBytes()));
    // Nothing listens on this socket path: finding and reading an existing block must work without
    // the service.
    CLocalStatus status("zr_usb", (cupsd().folder() / "none.sock").string());
    EXPECT_EQ(status.blockName(), name);
    ASSERT_TRUE(status.valid());
    EXPECT_EQ(status.data().model, "ZR520");
    EXPECT_TRUE(status.data().hasHardDisk());
}

TEST_F(LocalStatusCups, QueueWithoutMonitorHasNoStatus) {
    CLocalStatus status("plain", (cupsd().folder() / "none.sock").string());
    EXPECT_TRUE(status.blockName().empty());
    EXPECT_FALSE(status.valid());
    EXPECT_FALSE(status.Refresh());
    CLocalStatus missing("no_such_queue", {});
    EXPECT_FALSE(missing.valid());
}

TEST_F(LocalStatusCups, RefreshAsksTheServiceThenReadsTheNewBlock) {
    const std::string name = StatusBlockName("corvane-lm", uri_);
    const std::string service = (cupsd().folder() / "lm.sock").string();
    // Declared outside the service's scope, so the block outlives the service and the last check
    // can tell a missing service from a missing block.
    std::unique_ptr<PublishedStatus> block;
    CLocalStatus status("zr_usb", service);
    EXPECT_FALSE(status.valid()); // nothing published yet
    {
        StatusService lm(service, [&](const std::string&) {
            block = std::make_unique<PublishedStatus>(name,
                                                      MakeStatusBlock("MDL:ZR520;", StatusBytes()));
        });
        EXPECT_TRUE(status.Refresh());
        EXPECT_EQ(lm.requests(), std::vector<std::string>{"zr_usb"});
    }
    // Without the service the refresh fails even though a block exists.
    EXPECT_FALSE(status.Refresh());
}

TEST_F(LocalStatusCups, PendingJobOnAPort) {
    EXPECT_FALSE(PortHasPendingJob(uri_));
    std::string out;
    const auto file = cupsd().folder() / "job.txt";
    // The temporary stream closes at the end of the statement, so the file is complete when lp
    // reads it.
    std::ofstream(file) << "x";
    ASSERT_TRUE(
        cupsd().RunClient({"lp", "-d", "zr_usb", "-o", "raw", "-H", "hold", file.string()}, &out))
        << out;
    EXPECT_TRUE(PortHasPendingJob(uri_));
    // The whole URI has to match; the same model without the serial is another port.
    EXPECT_FALSE(PortHasPendingJob("usb://Corvane/ZR520"));
    cupsd().RunClient({"cancel", "-a", "zr_usb"});
    EXPECT_FALSE(PortHasPendingJob(uri_));
}

} // namespace
} // namespace tsr
