// Whole device searches against virtual printers, inside a private network
// namespace with two test subnets (support/TestNetns.h), so the broadcasts
// never leave it. Local queues come from a private cupsd, announcements from
// a private Avahi daemon in the same namespace.
#include "discovery/AvahiBrowser.h"
#include "discovery/DeviceSearch.h"
#include "discovery/SearchRules.h"
#include "spooler/LocalStatus.h"
#include "support/CupsFixture.h"
#include "support/PrivateAvahi.h"
#include "support/TestNetns.h"
#include "vprinter/FakeSnmpAgent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using test::FakeSnmpAgent;
using test::FakeSnmpDevice;
using test::kSubnetA;
using test::kSubnetB;
using test::PrinterAddress;
using test::ReplyMode;
using test::SubnetPrinter;

// Runs whole CDeviceSearch searches and checks the messages posted, the entries returned and the
// questions each fake device received. SearchDriver plays the window: it posts WM_SEARCH_START,
// turns the message loop on the test thread and keeps the stage time, the DNS-SD note and the
// result until WM_SEARCH_DONE. The fake SNMP agent logs its requests, so a test can tell an
// address that was skipped from one that was asked in vain. Every test enters the private
// namespace before it sets up anything, and changes the driver's environment before Run, which
// hands it to the search.
constexpr const char* kDiscoveryOid = "1.3.6.1.2.1.25.3.2.1.3";

// The parse result is dereferenced unchecked, so subnet and index must form a valid IPv4 address.
Ipv4Address Address(const char* subnet, int index) {
    return *ParseIpv4(PrinterAddress(subnet, index));
}

// Only a model given a port can be tied to a local queue through it; with a null port no entry is
// added to its port list.
ModelEntry Model(const char* name, const char* port = nullptr) {
    ModelEntry m;
    m.modelName = name;
    if (port != nullptr) {
        m.ports.push_back(PortEntry{FixedText<16>(port)});
    }
    return m;
}

// One address rather than a range: the second address stays empty and the last field is 0, where a
// range such as .1 to .3 has 1.
AddressRange Single(const Ipv4Address& a) {
    return {a, {}, 0};
}

// The default request has a time-out of 1 second and two models. Their order matters, since tests
// compare modelIndex: 0 is the ZR520, 1 the ZR410.
SearchRequest Request(std::vector<AddressRange> list = {}) {
    SearchRequest r;
    r.timeout = 1;
    // Read before the list is moved from on the next line; swapped, the flag would be worked out
    // from an emptied list.
    r.useIpOption = list.empty() ? 0 : 1;
    r.addressList = std::move(list);
    r.models = {Model("Corvane ZR520", "usb://Corvane"), Model("Corvane ZR410")};
    return r;
}

// Unicast discovery questions that reached a device (the per-address search's).
std::size_t AskedByAddress(const FakeSnmpAgent& agent, const std::string& address) {
    std::size_t n = 0;
    for (const auto& r : agent.Requests(address)) {
        // Each match adds 1. The first variable must be the bare column, so a GetNext that
        // continues from an instance below it, such as one ending in 3.1, is not counted. The
        // empty check comes before the access to variables[0].
        n +=
            !r.viaBroadcast && r.pdu.type == kPduGetNextRequest && !r.pdu.variables.empty() &&
            r.pdu.variables[0].name == std::vector<std::uint32_t>{1, 3, 6, 1, 2, 1, 25, 3, 2, 1, 3};
    }
    return n;
}

// Linux keeps one directory per thread of the process under /proc/self/task. Names starting with a
// dot are the "." and ".." entries and are left out; if the directory cannot be opened the count
// is 0.
std::size_t ThreadCount() {
    std::size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d)) {
            n += e->d_name[0] != '.';
        }
        closedir(d);
    }
    return n;
}

// A DNS-SD source that holds every browse until it is told to stop.
class EndlessDnsSd final : public IDnsSdSource {
public:
    DnsSdBrowse Browse(const DnsSdLimits& limits, const std::atomic<bool>& stop) const override {
        {
            // The lock covers only the copy. Held through the wait below, it would block limits()
            // on the test thread until the browse was stopped.
            const std::lock_guard<std::mutex> lock(mutex_);
            limits_ = limits;
        }
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Set only after the stop flag was seen, so stopped() proves that the search really told
        // the browse to end.
        stopped_ = true;
        return {};
    }
    DnsSdLimits limits() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return limits_;
    }
    bool stopped() const { return stopped_; }

private:
    // Browse is const in the interface, so the state it records has to be mutable.
    mutable std::mutex mutex_;
    mutable DnsSdLimits limits_{};
    mutable std::atomic<bool> stopped_{false};
};

// The searching window's side: a loop on the test thread that keeps what
// the search posts.
class SearchDriver {
public:
    // The paths that do not exist keep the machine's own setup file and status service out of the
    // test. The clock is kept by address and must outlive the search; tests with a ManualClock
    // therefore declare it before the driver.
    explicit SearchDriver(std::uint16_t agentPort, Clock& clock = Clock::steady()) {
        environment.snmp.agentPort = agentPort;
        environment.snmp.community.setupFile = "/nonexistent/TSR.ini";
        // Short, so that an address that never answers costs little time. A test whose device
        // answers late has to raise it.
        environment.addressTimeout = 300ms;
        environment.statusService = "/nonexistent/status.sock";
        environment.clock = &clock;
    }

    // Starts the search and serves the loop until WM_SEARCH_DONE;
    // `onIdle` runs between turns of the loop.
    void Run(const SearchRequest& request, const std::function<void()>& onIdle = {}) {
        search = std::make_unique<CDeviceSearch>(window.handle(), environment);
        ASSERT_TRUE(search->Start());
        started = std::chrono::steady_clock::now();
        // The request travels as a bare pointer. A temporary passed to Run lives until Run
        // returns, which on the normal path is after WM_SEARCH_DONE.
        ASSERT_TRUE(search->handle().post(WM_SEARCH_START, reinterpret_cast<WParam>(&request)));
        // Called after the start message is posted and before the loop first turns, so an Abort
        // from here comes before any message of the search has been handled.
        if (onStart) {
            onStart();
        }
        // A search that never reports its end fails the test after 90 s instead of hanging it. The
        // loop runs in slices of at most 20 ms, so onIdle gets its turn even when no message
        // arrives.
        const auto deadline = started + 90s;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            loop.runUntil([this] { return done; }, 20ms);
            if (onIdle) {
                onIdle();
            }
        }
        // A fatal assertion in a helper only leaves the helper. The calling test goes on, which is
        // why tests check driver.result themselves before using it.
        ASSERT_TRUE(done) << "no WM_SEARCH_DONE";
    }

    // Local queues are passed over, so only network entries match. It needs a result, and the
    // pointer returned is valid only as long as that result is unchanged.
    const PrinterEntry* Find(const Ipv4Address& a) const {
        for (const PrinterEntry& e : *result) {
            if (e.ipAddress == a && !e.isLocal()) {
                return &e;
            }
        }
        return nullptr;
    }

    SearchEnvironment environment;
    std::function<void()> onStart;
    MessageLoop loop;
    std::vector<MessageId> messages;
    // Stays null when the search ends without a list, as after an abort; an empty list means that
    // the search ran and found nothing.
    std::unique_ptr<SearchResult> result;
    std::optional<DnsSdNote> note;
    // Starts at -1 so that a count of 0 can only have come from WM_SEARCH_DONE.
    LParam count = -1;
    bool done = false;
    std::chrono::steady_clock::time_point started, stageAt, doneAt;
    std::unique_ptr<CDeviceSearch> search;
    // Built from loop and writing to the members above, so it is declared after them all; being
    // last, it is also destroyed first, before anything its handler touches.
    MessageTarget window{loop, [this](const Message& m) {
                             // Every id is kept, whether handled below or not, so comparing the
                             // whole list also catches an unexpected message.
                             messages.push_back(m.id);
                             if (m.id == WM_SEARCH_STAGE) {
                                 stageAt = std::chrono::steady_clock::now();
                             } else if (m.id == WM_SEARCH_DNSSD) {
                                 note = *TakeOwned<DnsSdNote>(m);
                             } else if (m.id == WM_SEARCH_DONE) {
                                 doneAt = std::chrono::steady_clock::now();
                                 // The payload's ownership passes from the message to the driver,
                                 // so it must be taken just once.
                                 result = TakeOwned<SearchResult>(m);
                                 count = m.lParam;
                                 done = true;
                             }
                         }};
};

TEST(SearchNetns, BroadcastAddressListAndLocalQueuesTogether) {
    TSR_RUN_IN_TEST_NAMESPACE();
    // Local queues: a monitored printer of a supported model, one of another
    // model, and a queue on a port no model names.
    test::PrivateCupsd cupsd;
    ASSERT_TRUE(cupsd.Start()) << cupsd.error();
    // Both USB queues get a published status block, so when only zr_usb is listed, the other was
    // not dropped for lack of a status.
    const std::string usbUri = test::UsbPrinterUri("ZR520", "T1");
    const std::string otherUri = test::UsbPrinterUri("ZR999", "T2");
    ASSERT_TRUE(cupsd.AddMonitoredQueue("zr_usb", usbUri, "Desk", "corvane-lm"));
    ASSERT_TRUE(cupsd.AddMonitoredQueue("zr_other", otherUri, "Hall", "corvane-lm"));
    ASSERT_TRUE(cupsd.AddQueue("plain", "socket://127.0.0.1:9"));
    test::PublishedStatus usbStatus(
        StatusBlockName("corvane-lm", usbUri),
        test::MakeStatusBlock("MFG:Corvane;MDL:ZR520;", test::StatusBytes()));
    test::PublishedStatus otherStatus(
        StatusBlockName("corvane-lm", otherUri),
        test::MakeStatusBlock("MFG:Corvane;MDL:ZR999;", test::StatusBytes()));

    // It answers each broadcast twice, yet must end up as a single entry.
    FakeSnmpDevice twice = SubnetPrinter(kSubnetA, 1, "Corvane ZR520");
    twice.mode = ReplyMode::Twice; // the broadcast transport keeps both answers
    FakeSnmpDevice silent(PrinterAddress(kSubnetA, 3));
    silent.mode = ReplyMode::Silent;
    FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start({
        SubnetPrinter(kSubnetA, 0, "Corvane ZR520"), twice,
        SubnetPrinter(kSubnetA, 2, "Corvane ZR520"), silent,
        SubnetPrinter(kSubnetB, 0, "Corvane ZR410 series", false), // only asked by address
        SubnetPrinter(kSubnetB, 1, "Corvane ZR410 series"),        // broadcast needs the exact name
    })) << agent.error();

    SearchDriver driver(agent.port());
    // The range covers .1 to .3, and one address is listed twice. Overlap between the broadcast,
    // the range and the repeated address must neither add entries nor repeat questions.
    const SearchRequest request =
        Request({{Address(kSubnetA, 1), Address(kSubnetA, 3), 1}, // .2 found by broadcast
                 Single(Address(kSubnetB, 0)),
                 Single(Address(kSubnetB, 0)),
                 Single(Address(kSubnetB, 1))});
    driver.Run(request);

    EXPECT_EQ(driver.messages, (std::vector<MessageId>{WM_SEARCH_STAGE, WM_SEARCH_DONE}));
    ASSERT_TRUE(driver.result);
    const SearchResult& r = *driver.result;
    // Three printers by broadcast, two by address and one local queue make 6. The silent device
    // and the two other queues add nothing.
    ASSERT_EQ(driver.count, 6);
    ASSERT_EQ(r.size(), 6u);
    // The list's storage grows in whole steps of kResultStep, not entry by entry.
    EXPECT_EQ(r.capacity() % kResultStep, 0u);
    const Ipv4Address order[] = {Address(kSubnetA, 0), Address(kSubnetA, 1), Address(kSubnetA, 2),
                                 Address(kSubnetB, 0), Address(kSubnetB, 1)};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(FormatIpv4(order[i]));
        EXPECT_EQ(r[i].ipAddress, order[i]) << "broadcast answers first, then list order";
        EXPECT_EQ(r[i].portName, FormatIpv4(order[i]));
        EXPECT_EQ(r[i].location, "Room " + FormatIpv4(order[i]));
        EXPECT_EQ(r[i].portKind, PORT_NETWORK);
        EXPECT_EQ(r[i].status, STATUS_READY);
        EXPECT_EQ(r[i].hasHardDisk, 1);
        EXPECT_EQ(r[i].optionBits, 0x7);
        // The first three entries match model 0, the two on the second subnet model 1. modelName
        // is the text the printer reported, "Corvane ZR410 series", not the shorter name in the
        // request.
        EXPECT_EQ(r[i].modelIndex, i < 3 ? 0 : 1);
        EXPECT_EQ(r[i].modelName, i < 3 ? "Corvane ZR520" : "Corvane ZR410 series");
    }
    // The local queue comes after all network entries.
    const PrinterEntry& local = r[5];
    EXPECT_EQ(local.queueName, "zr_usb");
    EXPECT_EQ(local.portName, usbUri);
    EXPECT_EQ(local.location, "Desk");
    EXPECT_EQ(local.portKind, PORT_LOCAL_USB);
    EXPECT_EQ(local.modelName, "Corvane ZR520");
    EXPECT_EQ(local.status, STATUS_POWER_SAVE);
    EXPECT_EQ(local.hasHardDisk, 1);
    EXPECT_EQ(local.optionBits, 0xB);

    EXPECT_EQ(AskedByAddress(agent, PrinterAddress(kSubnetA, 1)), 0u) << "found by broadcast";
    EXPECT_EQ(AskedByAddress(agent, PrinterAddress(kSubnetA, 2)), 0u) << "found by broadcast";
    // An address that stays silent is asked again for the second subnet, giving 2 questions; one
    // that answers the first time is not asked again, giving 1.
    EXPECT_EQ(AskedByAddress(agent, PrinterAddress(kSubnetA, 3)), 2u) << "once per subnet";
    EXPECT_EQ(AskedByAddress(agent, PrinterAddress(kSubnetB, 0)), 1u) << "listed twice, asked once";
    EXPECT_EQ(AskedByAddress(agent, PrinterAddress(kSubnetB, 1)), 1u);
}

TEST(SearchNetns, WithoutTheListFlagNoAddressIsAsked) {
    TSR_RUN_IN_TEST_NAMESPACE();
    // With no CUPS server to reach, there are no local queues to add to the list. The tests that
    // only count network printers do the same.
    test::ScopedEnv noCups("CUPS_SERVER", "/nonexistent/cups.sock");
    FakeSnmpAgent agent;
    // The device does not answer broadcasts, so only a question to its address could find it. An
    // empty list thus shows that the flag, not the printer, kept it out.
    ASSERT_TRUE(agent.Start({SubnetPrinter(kSubnetA, 0, "Corvane ZR520", false)})) << agent.error();
    SearchDriver driver(agent.port());
    SearchRequest request = Request({Single(Address(kSubnetA, 0))});
    request.useIpOption = 0;
    driver.Run(request);
    ASSERT_TRUE(driver.result);
    EXPECT_TRUE(driver.result->empty());
    // Even an empty result has one step of storage reserved.
    EXPECT_EQ(driver.result->capacity(), kResultStep);
    EXPECT_EQ(agent.RequestCount(PrinterAddress(kSubnetA, 0)), 0u);
}

// Where identities are kept, each printer found is asked its serial number,
// which its entry carries to the choice; as shipped nobody is asked.
TEST(SearchNetns, SerialNumbersAreAskedOnlyWhereIdentitiesAreKept) {
    TSR_RUN_IN_TEST_NAMESPACE();
    test::ScopedEnv noCups("CUPS_SERVER", "/nonexistent/cups.sock");
    constexpr const char* kSerial = "1.3.6.1.2.1.43.5.1.1.17.1";
    FakeSnmpDevice withSerial = SubnetPrinter(kSubnetA, 0, "Corvane ZR520");
    withSerial.Set(kSerial, test::SnmpValue::Text("CV520-0042"));
    FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start({withSerial, SubnetPrinter(kSubnetA, 1, "Corvane ZR520")}))
        << agent.error();
    // Counts over the agent's whole log, which is not cleared between the two passes below.
    const auto serialQuestions = [&agent](int index) {
        std::size_t n = 0;
        for (const auto& r : agent.Requests(PrinterAddress(kSubnetA, index))) {
            std::string oid;
            // The order of the tests matters: there must be a variable before it is read, and oid
            // is filled in by OidToText before it is compared.
            n += r.pdu.type == kPduGetRequest && !r.pdu.variables.empty() &&
                 OidToText(r.pdu.variables[0].name, oid) && oid == kSerial;
        }
        return n;
    };
    // The pass without serial numbers has to come first, because the counts add up: 0 after it,
    // then 0 + 1 = 1 after the second. The other way round, the first pass's question would still
    // be counted in the second.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "as shipped");
        SearchDriver driver(agent.port());
        driver.environment.readSerialNumbers = keep;
        driver.Run(Request());
        ASSERT_TRUE(driver.result);
        const PrinterEntry* first = driver.Find(Address(kSubnetA, 0));
        const PrinterEntry* second = driver.Find(Address(kSubnetA, 1));
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->serialNumber, keep ? "CV520-0042" : "");
        EXPECT_EQ(second->serialNumber, "") << "reports none";
        EXPECT_EQ(serialQuestions(0), keep ? 1u : 0u);
        // The second printer is asked as well, although it has no serial number to give; its entry
        // just stays empty.
        EXPECT_EQ(serialQuestions(1), keep ? 1u : 0u);
    }
}

TEST(SearchNetns, AbortDuringTheBroadcastEndsRightAfterItAndLeavesNoThread) {
    TSR_RUN_IN_TEST_NAMESPACE();
    test::ScopedEnv noCups("CUPS_SERVER", "/nonexistent/cups.sock");
    FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start({SubnetPrinter(kSubnetA, 0, "Corvane ZR520"),
                             SubnetPrinter(kSubnetB, 5, "Corvane ZR520", false)}))
        << agent.error();
    // Taken once the agent is running and before the driver exists, so the agent's threads are in
    // the baseline and the search's are not.
    const std::size_t threadsBefore = ThreadCount();
    SearchDriver driver(agent.port());
    const auto browse = std::make_shared<EndlessDnsSd>();
    driver.environment.dnsSd = browse;
    // The abort reaches the search during its broadcast. That phase is still finished and
    // reported, hence the stage message expected below.
    driver.onStart = [&] { driver.search->Abort(); };
    driver.Run(Request({Single(Address(kSubnetB, 5))}));

    EXPECT_EQ(driver.messages, (std::vector<MessageId>{WM_SEARCH_STAGE, WM_SEARCH_DONE}));
    EXPECT_FALSE(driver.result);
    EXPECT_EQ(driver.count, 0);
    EXPECT_LT(driver.doneAt - driver.stageAt, 500ms) << "no further phase ran";
    EXPECT_EQ(AskedByAddress(agent, PrinterAddress(kSubnetB, 5)), 0u);
    // The single request is the broadcast itself; a status question would have made it 2.
    EXPECT_EQ(agent.RequestCount(PrinterAddress(kSubnetA, 0)), 1u) << "no status questions";
    driver.search.reset(); // as the window does after WM_SEARCH_DONE
    // The local worker was told to quit and the browse to stop; they end by
    // themselves, and nothing else lingers.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Workers may still be winding down after the search object is gone, so the count is polled
    // for up to 20 s before it is compared.
    while (ThreadCount() > threadsBefore && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(ThreadCount(), threadsBefore);
    EXPECT_TRUE(browse->stopped());
}

// Announced printers are asked as listed addresses are: the model named
// anywhere in the description, answers from the address itself. Each address
// appears once whichever ways found it: broadcast and announcement, list and
// announcement, two announcements of one printer.
TEST(SearchNetns, AnnouncedPrintersAreAskedAsListedOnesAndListedOnce) {
    TSR_RUN_IN_TEST_NAMESPACE();
    if (!test::PrivateAvahi::Available()) {
        TSR_SKIP_WITHOUT_PEER("dbus-daemon, avahi-daemon or avahi-utils is not installed");
    }
    test::ScopedEnv noCups("CUPS_SERVER", "/nonexistent/cups.sock");
    FakeSnmpDevice silent(PrinterAddress(kSubnetA, 3));
    silent.mode = ReplyMode::Silent;
    FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start({
        SubnetPrinter(kSubnetA, 0, "Corvane ZR520"),               // broadcast and announced
        SubnetPrinter(kSubnetA, 1, "Corvane ZR520", false),        // announced twice
        SubnetPrinter(kSubnetA, 2, "Acme Laser 9", false),         // announced, no supported model
        silent,                                                    // announced, never answers
        SubnetPrinter(kSubnetB, 0, "Corvane ZR410 series", false), // listed and announced
    })) << agent.error();
    test::PrivateAvahi avahi;
    ASSERT_TRUE(avahi.Start()) << avahi.error();
    const struct {
        const char* host;
        const char* subnet;
        int index;
        std::vector<std::pair<const char*, const char*>> services; // name, type
    } announced[] = {
        {"zr-a0", kSubnetA, 0, {{"Corvane ZR520 A0", "_pdl-datastream._tcp"}}},
        {"zr-a1",
         kSubnetA,
         1,
         {{"Lobby ZR520", "_pdl-datastream._tcp"}, {"Lobby ZR520", "_ipp._tcp"}}},
        {"acme", kSubnetA, 2, {{"Acme Laser 9", "_printer._tcp"}}},
        {"mute", kSubnetA, 3, {{"Mute printer", "_pdl-datastream._tcp"}}},
        {"zr-b0", kSubnetB, 0, {{"Hall ZR410", "_ipp._tcp"}}},
    };
    // Each host is published before the services that refer to it.
    for (const auto& printer : announced) {
        ASSERT_TRUE(avahi.PublishHost(printer.host, PrinterAddress(printer.subnet, printer.index)))
            << avahi.error();
        for (const auto& [name, type] : printer.services) {
            ASSERT_TRUE(avahi.PublishService(name, type, printer.host, 9100)) << avahi.error();
        }
    }
    ASSERT_TRUE(avahi.WaitForAnnouncements()) << avahi.error();
    // Set after the daemon has started, since only then is its address known, and before the
    // search, whose browser has to find this bus.
    test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", avahi.busAddress().c_str());

    SearchDriver driver(agent.port());
    driver.environment.dnsSd = std::make_shared<CAvahiBrowser>();
    SearchRequest request = Request({Single(Address(kSubnetB, 0))});
    request.timeout = 2; // also the browse's bound
    driver.Run(request);

    EXPECT_EQ(driver.messages, (std::vector<MessageId>{WM_SEARCH_STAGE, WM_SEARCH_DONE}));
    ASSERT_TRUE(driver.result);
    const SearchResult& r = *driver.result;
    // Broadcast answers come first, then listed addresses, then those known only from an
    // announcement. This puts the second subnet's printer ahead of .1 of the first.
    const Ipv4Address order[] = {Address(kSubnetA, 0), Address(kSubnetB, 0), Address(kSubnetA, 1)};
    // Five hosts are announced, but the one of an unsupported model and the silent one drop out,
    // leaving 3.
    ASSERT_EQ(r.size(), 3u) << "broadcast, listed, announced; the others rejected";
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(FormatIpv4(order[i]));
        EXPECT_EQ(r[i].ipAddress, order[i]);
        EXPECT_EQ(r[i].location, "Room " + FormatIpv4(order[i]));
        EXPECT_EQ(r[i].status, STATUS_READY);
        EXPECT_EQ(r[i].modelIndex, i == 1 ? 1 : 0);
    }
    // "Corvane ZR410 series" only contains the requested name. That is enough for a printer asked
    // by address, but not for a broadcast answer.
    EXPECT_EQ(r[1].modelName, "Corvane ZR410 series") << "the listed address's model rule";
    EXPECT_EQ(AskedByAddress(agent, PrinterAddress(kSubnetA, 0)), 0u) << "found by broadcast";
    EXPECT_EQ(AskedByAddress(agent, PrinterAddress(kSubnetA, 1)), 1u) << "announced twice";
    EXPECT_EQ(AskedByAddress(agent, PrinterAddress(kSubnetA, 2)), 1u);
    EXPECT_EQ(AskedByAddress(agent, PrinterAddress(kSubnetA, 3)), 2u) << "once per subnet";
    EXPECT_EQ(AskedByAddress(agent, PrinterAddress(kSubnetB, 0)), 1u) << "listed and announced";
}

TEST(SearchNetns, WithoutTheAvahiDaemonTheSearchSaysSoAndGoesOn) {
    TSR_RUN_IN_TEST_NAMESPACE();
    test::ScopedEnv noCups("CUPS_SERVER", "/nonexistent/cups.sock");
    test::TempDir dir;
    // A path inside a fresh temporary directory where no socket exists, so connecting to the bus
    // fails at once rather than timing out.
    const std::string noBus = "unix:path=" + (dir / "no-bus").string();
    test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", noBus.c_str());
    FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start({SubnetPrinter(kSubnetA, 0, "Corvane ZR520")})) << agent.error();
    SearchDriver driver(agent.port());
    driver.environment.dnsSd = std::make_shared<CAvahiBrowser>();
    driver.Run(Request());

    // The note is posted between the stage and the end: a missing daemon is reported but does not
    // end the search.
    EXPECT_EQ(driver.messages,
              (std::vector<MessageId>{WM_SEARCH_STAGE, WM_SEARCH_DNSSD, WM_SEARCH_DONE}));
    ASSERT_TRUE(driver.note);
    EXPECT_EQ(driver.note->problem, DnsSdProblem::NoDaemon);
    ASSERT_TRUE(driver.result);
    // The printer found by broadcast is still listed, as that path does not need Avahi.
    ASSERT_EQ(driver.result->size(), 1u);
    EXPECT_EQ((*driver.result)[0].modelName, "Corvane ZR520");
}

// A browse that never ends (a daemon hung in a call) is given up after the
// search's time-out and a second more, told to stop, and said so.
TEST(SearchNetns, BrowseThatDoesNotEndIsGivenUpAndSaidSo) {
    TSR_RUN_IN_TEST_NAMESPACE();
    test::ScopedEnv noCups("CUPS_SERVER", "/nonexistent/cups.sock");
    FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start({SubnetPrinter(kSubnetA, 0, "Corvane ZR520")})) << agent.error();
    ManualClock clock;
    SearchDriver driver(agent.port(), clock);
    const auto browse = std::make_shared<EndlessDnsSd>();
    driver.environment.dnsSd = browse;
    driver.Run(Request(), [&] {
        // The clock stands still until the stage message is in, so the broadcast is not cut short.
        // After that every idle turn jumps 100 s, well past any wait of a second or two, and the
        // test need not sit through it.
        if (!driver.messages.empty()) {
            clock.advance(100s);
        }
    });

    ASSERT_TRUE(driver.note);
    EXPECT_EQ(driver.note->problem, DnsSdProblem::NoAnswer);
    // The request's time-out of 1 becomes the browse's limit of 1 s.
    EXPECT_EQ(browse->limits().time, 1s) << "bounded by the search's time-out";
    EXPECT_EQ(browse->limits().maxServices, kMaxDnsSdServices);
    ASSERT_TRUE(driver.result);
    ASSERT_EQ(driver.result->size(), 1u);
    // Must come before the check below: the browse sets its flag on its own thread, possibly after
    // the search has reported its end.
    EXPECT_TRUE(driver.search->WaitForWorkers(30s));
    EXPECT_TRUE(browse->stopped());
}

TEST(SearchNetns, PrinterThatStopsAnsweringBeforeItsStatusIsDeliveredRejected) {
    TSR_RUN_IN_TEST_NAMESPACE();
    test::ScopedEnv noCups("CUPS_SERVER", "/nonexistent/cups.sock");
    FakeSnmpDevice quiet(PrinterAddress(kSubnetB, 9));
    quiet.mode = ReplyMode::Silent;
    FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start({SubnetPrinter(kSubnetA, 0, "Corvane ZR520"),
                             SubnetPrinter(kSubnetA, 1, "Corvane ZX100"), quiet}))
        << agent.error();
    SearchDriver driver(agent.port());
    SearchRequest request = Request({Single(Address(kSubnetB, 9))});
    // The third model gives the search a second kind of printer, so both ways of asking for a
    // status meet a device that no longer answers.
    request.models.push_back(Model("Corvane ZX100")); // asked the standard status
    // The silent listed address holds the search in its address phase while
    // the two printers found by broadcast fall silent.
    bool silenced = false;
    driver.Run(request, [&] {
        // The first message marks the end of the broadcast, by which time both printers have been
        // found. Silencing them any earlier would keep them off the list altogether. The flag
        // makes sure it is done once.
        if (!silenced && !driver.messages.empty()) {
            for (int i : {0, 1}) {
                agent.Change(PrinterAddress(kSubnetA, i),
                             [](FakeSnmpDevice& d) { d.mode = ReplyMode::Silent; });
            }
            silenced = true;
        }
    });
    ASSERT_TRUE(driver.result);
    ASSERT_EQ(driver.count, 2) << "rejected entries stay and are counted";
    // A rejected entry keeps its address and port name; the empty model name is what marks it as
    // rejected.
    for (const PrinterEntry& e : *driver.result) {
        EXPECT_TRUE(e.modelName.empty()) << FormatIpv4(e.ipAddress);
        EXPECT_EQ(e.portName, FormatIpv4(e.ipAddress));
    }
    // The vendor-status model passes its status question ("power off"),
    // then has no location; the other fails at its status.
    EXPECT_EQ((*driver.result)[0].status, STATUS_POWER_OFF);
    EXPECT_EQ((*driver.result)[1].status, STATUS_POWER_OFF);
}

TEST(SearchNetns, WorkerOutlivingItsWaitIsDroppedAndEndsByItself) {
    TSR_RUN_IN_TEST_NAMESPACE();
    test::ScopedEnv noCups("CUPS_SERVER", "/nonexistent/cups.sock");
    FakeSnmpDevice late = SubnetPrinter(kSubnetB, 4, "Corvane ZR520", false);
    // The three times fit together: the usual 300 ms would make the worker itself give up, while
    // with 2 s it does receive the answer at 1.5 s. Only the controller, whose clock jumps ahead,
    // stops waiting before that.
    late.replyDelay = 1500ms; // answers, but after the controller gave up on it
    FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start({SubnetPrinter(kSubnetA, 0, "Corvane ZR520"), late})) << agent.error();
    ManualClock clock;
    SearchDriver driver(agent.port(), clock);
    driver.environment.addressTimeout = 2s;
    // Once the broadcast is over, every bounded wait passes at once.
    driver.Run(Request({Single(Address(kSubnetB, 4))}), [&] {
        // Advancing only after the stage message leaves the broadcast its real time, so the first
        // printer is found as usual.
        if (!driver.messages.empty()) {
            clock.advance(100s);
        }
    });
    ASSERT_TRUE(driver.result);
    ASSERT_EQ(driver.result->size(), 1u) << "the late answer is not waited for";
    EXPECT_EQ((*driver.result)[0].ipAddress, Address(kSubnetA, 0));
    EXPECT_EQ((*driver.result)[0].modelName, "Corvane ZR520");
    // Dropping a worker does not end its thread. It finishes its own question first, so the test
    // waits for it before looking at the log.
    EXPECT_TRUE(driver.search->WaitForWorkers(30s)) << "the dropped worker ends on its own";
    // The late answer did reach the worker, so the address was not asked again for the second
    // subnet.
    EXPECT_EQ(AskedByAddress(agent, PrinterAddress(kSubnetB, 4)), 1u);
}

// A host that answers every question with a flood: garbage, truncated and
// oversized datagrams, replies with another id or version, and a valid
// reply again and again; asked at one address it answers from another.
class HostilePeer {
public:
    struct Bound {
        std::string address; // where requests arrive
        std::string from;    // which bound address the answers leave from
    };

    // Opens one socket per distinct address and then starts the serving thread. Returns false as
    // soon as a socket cannot be set up, in which case no thread runs.
    bool Start(std::uint16_t port, std::vector<Bound> sockets) {
        for (const Bound& b : sockets) {
            for (const std::string& a : {b.address, b.from}) {
                // An address may occur several times, as receiver or as sender, and shares one
                // socket. The three pairs used below name six addresses but need only four
                // sockets.
                if (fds_.count(a) != 0) {
                    continue;
                }
                const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                const int on = 1;
                sockaddr_in sa{};
                sa.sin_family = AF_INET;
                sa.sin_port = htons(port);
                // Each socket is bound to one exact address, and that address becomes the source
                // of whatever is sent through it.
                sa.sin_addr = ToInAddr(*ParseIpv4(a));
                if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
                    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
                    return false;
                }
                fds_[a] = fd;
            }
        }
        // Both containers are complete before the thread starts and are not changed afterwards, so
        // Serve reads them without a lock.
        sockets_ = std::move(sockets);
        thread_ = std::thread([this] { Serve(); });
        return true;
    }

    ~HostilePeer() {
        // The thread is stopped and joined before the sockets are closed, since it uses them until
        // its last turn. It is not joinable if Start failed or was never called.
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        for (const auto& [a, fd] : fds_) {
            close(fd);
        }
    }

    std::size_t requests() const { return requests_; }

private:
    struct Flood {
        int fd;
        sockaddr_in to;
        std::vector<std::uint8_t> bytes;
    };

    static std::vector<std::uint8_t> Encode(const SnmpPdu& pdu) {
        std::vector<std::uint8_t> out(kMaxPacket);
        // The buffer starts at the largest packet size and is then cut to the n bytes EncodePdu
        // wrote.
        std::size_t n = 0;
        EXPECT_EQ(EncodePdu(pdu, out, n), SnmpError::None);
        out.resize(n);
        return out;
    }

    // Whatever was asked, the answer names a supported printer.
    static SnmpPdu Answer(const SnmpPdu& request) {
        SnmpPdu reply;
        reply.community = "not-the-one-asked";
        reply.type = kPduGetResponse;
        // The id is copied from the request, so the reply matches the question although its
        // community does not.
        reply.requestId = request.requestId;
        SnmpVarBind descr;
        OidFromText("1.3.6.1.2.1.25.3.2.1.3.1", descr.name);
        descr.type = kTagOctetString;
        descr.value.assign({'C', 'o', 'r', 'v', 'a', 'n', 'e', ' ', 'Z', 'R', '5', '2', '0'});
        descr.valueLength = static_cast<std::int32_t>(descr.value.size());
        SnmpVarBind mib;
        OidFromText("1.3.6.1.2.1.43.5.1.1.1.1", mib.name);
        mib.type = kTagInteger;
        mib.value = {1, 0, 0, 0};
        mib.valueLength = 4;
        reply.variables = {descr, mib};
        return reply;
    }

    void Send(int fd, const sockaddr_in& to, const std::vector<std::uint8_t>& bytes) {
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to);
    }

    // Answers requests and repeats the valid replies from one thread, so the flood list needs no
    // lock.
    void Serve() {
        std::vector<Flood> floods;
        auto nextFlood = std::chrono::steady_clock::now();
        while (!stop_) {
            // The two lists are filled in step, so index i names both the socket that is ready and
            // the pair that says where its answer leaves from.
            std::vector<pollfd> polls;
            std::vector<const Bound*> bound;
            for (const Bound& b : sockets_) {
                polls.push_back({fds_.at(b.address), POLLIN, 0});
                bound.push_back(&b);
            }
            // Waits at most 5 ms, so the stop flag and the flood schedule are looked at even when
            // no request comes in.
            poll(polls.data(), polls.size(), 5);
            for (std::size_t i = 0; i < polls.size(); ++i) {
                if ((polls[i].revents & POLLIN) == 0) {
                    continue;
                }
                std::vector<std::uint8_t> buffer(65536);
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n = recvfrom(polls[i].fd, buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr*>(&from), &len);
                SnmpPdu request;
                // Anything that does not decode as SNMP gets no answer and is not counted in
                // requests().
                if (n <= 0 || DecodeMessage({buffer.data(), static_cast<std::size_t>(n)},
                                            Ipv4Address{}, request) != SnmpError::None) {
                    continue;
                }
                ++requests_;
                const int out = fds_.at(bound[i]->from);
                const SnmpPdu answer = Answer(request);
                const std::vector<std::uint8_t> valid = Encode(answer);
                SnmpPdu forged = answer;
                // XOR with a value other than zero always changes the id, so this reply can never
                // match the request it answers.
                forged.requestId ^= 0x155;
                std::vector<std::uint8_t> v2Bytes = valid;
                const std::uint8_t version[] = {0x02, 0x01, 0x00};
                // Looks for the encoded integer 0 that holds the message version near the start of
                // the packet, and changes its value byte to 1. The rest of the packet stays valid.
                const auto at = std::search(v2Bytes.begin(), v2Bytes.end(), version, version + 3);
                at[2] = 1;                                                   // SNMPv2c
                Send(out, from, {0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}); // malformed BER
                // The last 5 bytes are missing while the length at the front still promises them.
                Send(out, from, std::vector<std::uint8_t>(valid.begin(), valid.end() - 5));
                Send(out, from, std::vector<std::uint8_t>(4000, 0x30)); // oversized
                Send(out, from, Encode(forged));
                Send(out, from, v2Bytes);
                // The valid reply comes last, after five that must be ignored, so a search that
                // stopped at the first bad datagram would miss it.
                Send(out, from, valid);
                floods.push_back({out, from, valid});
                // Keeps the 16 newest targets and drops the oldest, so the work per round stays
                // bounded however many requests arrive.
                if (floods.size() > 16) {
                    floods.erase(floods.begin());
                }
            }
            if (std::chrono::steady_clock::now() >= nextFlood) {
                for (const Flood& f : floods) {
                    Send(f.fd, f.to, f.bytes);
                }
                // Steps from the planned time, not from now, so a late round is made up for. That
                // is 50 rounds a second, or up to 800 datagrams with 16 targets.
                nextFlood += 20ms;
            }
        }
    }

    std::map<std::string, int> fds_;
    std::vector<Bound> sockets_;
    // Set by the test thread and read by the serving thread, as requests_ is the other way round;
    // both are therefore atomic.
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> requests_{0};
    std::thread thread_;
};

TEST(SearchNetns, HostileHostNeverBecomesAPrinterNorHoldsTheSearchOpen) {
    TSR_RUN_IN_TEST_NAMESPACE();
    test::ScopedEnv noCups("CUPS_SERVER", "/nonexistent/cups.sock");
    FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start({SubnetPrinter(kSubnetA, 0, "Corvane ZR520")})) << agent.error();
    HostilePeer hostile;
    const std::string flooder = PrinterAddress(kSubnetB, 0);
    const std::string speaksFor = PrinterAddress(kSubnetB, 2);
    // The first pair answers the subnet's broadcast from the flooder's address, the second answers
    // questions sent to the flooder directly, and the third takes questions at the listed address
    // but replies from a different one.
    ASSERT_TRUE(hostile.Start(agent.port(), {{std::string(kSubnetB) + ".255", flooder},
                                             {flooder, flooder},
                                             {speaksFor, PrinterAddress(kSubnetB, 1)}}));

    SearchDriver driver(agent.port());
    driver.Run(Request({Single(Address(kSubnetB, 2))}));
    // Without this check the test would also pass if no question ever reached the peer.
    ASSERT_TRUE(hostile.requests() > 0);

    // Broadcast (twice, as more than 50 answers came), the listed address,
    // the status questions: bounded however long the flood goes on.
    EXPECT_LT(driver.doneAt - driver.started, 20s);
    ASSERT_TRUE(driver.result);
    const SearchResult& r = *driver.result;
    const PrinterEntry* good = driver.Find(Address(kSubnetA, 0));
    // The ordinary printer must still be found, with its details complete, while the flood is
    // going on.
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->modelName, "Corvane ZR520");
    EXPECT_EQ(good->location, "Room " + PrinterAddress(kSubnetA, 0));

    // Its replies carry another community and still count, but they cannot
    // answer the status questions: it is listed once, rejected.
    std::size_t flooderEntries = 0;
    for (const PrinterEntry& e : r) {
        flooderEntries += e.ipAddress == Address(kSubnetB, 0);
        EXPECT_NE(e.ipAddress, Address(kSubnetB, 1)) << "an answer from another address";
        EXPECT_NE(e.ipAddress, Address(kSubnetB, 2));
    }
    EXPECT_EQ(flooderEntries, 1u);
    EXPECT_TRUE(driver.Find(Address(kSubnetB, 0))->modelName.empty());
    // The ordinary printer and the rejected flooder. The listed address that answers from
    // elsewhere adds no entry under either of its addresses.
    EXPECT_EQ(r.size(), 2u);
}

} // namespace
} // namespace tsr
