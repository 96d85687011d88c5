// Device search benchmark, in a private network namespace this program makes
// for itself (root only; nothing it sends can leave): two subnets, 255
// listed addresses, 60 of them live virtual printers (half answer the
// broadcast, half only their own address) and 195 silent. Search time-out
// 1 s.
//
// Prints each phase's wall time against its floor:
//   broadcast  search time-out x subnets
//   addresses  one per-address exchange of a silent address (its time-out
//              once per subnet), as all run at once
//   status     the status exchanges the printers received, one after the
//              other, each at the cost of one exchange measured alone
// and the peak of threads and open files (sockets) during the search, and the peak RSS
// (the virtual printers run in this process and count too).
//   search_bench [--address-timeout-ms N] (default: the program's 3000)
#include "discovery/DeviceSearch.h"
#include "snmp/DeviceQueries.h"
#include "vprinter/FakeSnmpAgent.h"
#include "vprinter/VirtualPrinter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace tsr;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr int kLiveA = 40; // 10.231.0.10 ..
constexpr int kLiveB = 20; // 10.232.0.10 ..
constexpr int kListedA = 128;
constexpr int kListedB = 127;
constexpr int kSubnets = 2;

std::string Address(int subnet, int index) {
    return "10.23" + std::to_string(subnet) + ".0." + std::to_string(10 + index);
}

bool MakeNamespace() {
    if (unshare(CLONE_NEWNET) != 0) {
        return false;
    }
    std::string batch = "link set lo up\n";
    for (int s : {1, 2}) {
        const std::string dev = "tsrs" + std::to_string(s);
        const std::string prefix = "10.23" + std::to_string(s) + ".0.";
        batch += "link add " + dev + " type veth peer name " + dev + "p\n";
        batch += "link set " + dev + " up\nlink set " + dev + "p up\n";
        batch += "addr add " + prefix + "1/24 brd " + prefix + "255 dev " + dev + "\n";
        for (int i = 0; i < (s == 1 ? kLiveA : kLiveB); ++i) {
            batch += "addr add " + Address(s, i) + "/24 dev " + dev + "\n";
        }
    }
    const std::string command = "ip -batch - <<'END'\n" + batch + "END\n";
    return std::system(command.c_str()) == 0;
}

// Threads and open files (nearly all sockets here) of this process; cheap
// enough to sample often.
struct Census {
    int threads = 0;
    int files = 0;
};

int Entries(const char* folder) {
    int n = 0;
    if (DIR* d = opendir(folder)) {
        while (const dirent* e = readdir(d)) {
            n += e->d_name[0] != '.';
        }
        closedir(d);
    }
    return n;
}

Census Count() {
    return {Entries("/proc/self/task"), Entries("/proc/self/fd")};
}

double Seconds(SteadyClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    std::chrono::milliseconds addressTimeout = 3s;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--address-timeout-ms") == 0) {
            addressTimeout = std::chrono::milliseconds(std::atoi(argv[i + 1]));
        }
    }
    if (geteuid() != 0 || !MakeNamespace()) {
        std::fprintf(stderr, "search_bench: needs root to make its network namespace\n");
        return 77;
    }
    setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1); // no local queues

    std::vector<test::FakeSnmpDevice> devices;
    for (int s : {1, 2}) {
        for (int i = 0; i < (s == 1 ? kLiveA : kLiveB); ++i) {
            vprinter::PrinterConfig config;
            config.address = Address(s, i);
            config.profile.description = "Corvane ZR520";
            test::FakeSnmpDevice d = vprinter::MakeSnmpDevice(config, kDefaultVendorEnterprise);
            if (i % 2 == 0) {
                d.broadcast = "10.23" + std::to_string(s) + ".0.255";
            }
            devices.push_back(std::move(d));
        }
    }
    test::FakeSnmpAgent agent;
    if (!agent.Start(devices)) {
        std::fprintf(stderr, "search_bench: %s\n", agent.error().c_str());
        return 1;
    }

    SearchEnvironment environment;
    environment.snmp.agentPort = agent.port();
    environment.snmp.community.setupFile = "/nonexistent/TSR.ini";
    environment.addressTimeout = addressTimeout;

    // One exchange with a printer, the unit of the status phase's floor:
    // the best of a few rounds, before and after the search.
    constexpr int kProbes = 100;
    DeviceQueries probe(environment.snmp);
    const auto measureExchange = [&] {
        double best = 1.0;
        for (int round = 0; round < 3; ++round) {
            const auto start = SteadyClock::now();
            for (int i = 0; i < kProbes; ++i) {
                FixedText<256> location;
                probe.QueryLocation(Address(1, 0), location);
            }
            best = std::min(best, Seconds(SteadyClock::now() - start) / kProbes);
        }
        return best;
    };
    double exchange = measureExchange();
    std::size_t requestsBefore = 0;
    for (const auto& d : devices) {
        requestsBefore += agent.RequestCount(d.address);
    }

    SearchRequest request;
    request.timeout = 1;
    request.useIpOption = 1;
    request.addressList = {
        {*ParseIpv4(Address(1, 0)), *ParseIpv4(Address(1, kListedA - 1)), 1},
        {*ParseIpv4(Address(2, 0)), *ParseIpv4(Address(2, kListedB - 1)), 1},
    };
    ModelEntry model;
    model.modelName = "Corvane ZR520";
    request.models = {model};

    const Census base = Count();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);

    MessageLoop loop;
    SteadyClock::time_point stageAt, doneAt;
    std::unique_ptr<SearchResult> result;
    MessageTarget window(loop, [&](const Message& m) {
        if (m.id == WM_SEARCH_STAGE) {
            stageAt = SteadyClock::now();
        } else if (m.id == WM_SEARCH_DONE) {
            doneAt = SteadyClock::now();
            result = TakeOwned<SearchResult>(m);
        }
    });

    // Peaks, and the end of the address phase: the first status question
    // reaching a printer (every printer has had its one discovery question).
    const auto requestsSoFar = [&] {
        std::size_t n = 0;
        for (const auto& d : devices) {
            n += agent.RequestCount(d.address);
        }
        return n;
    };
    const std::size_t discovery = kLiveA + kLiveB;
    std::atomic<bool> watching{true};
    Census peak = base;
    SteadyClock::time_point addressesEnd{};
    std::thread watcher([&] {
        while (watching) {
            const Census c = Count();
            peak.threads = std::max(peak.threads, c.threads);
            peak.files = std::max(peak.files, c.files);
            if (addressesEnd == SteadyClock::time_point{} &&
                requestsSoFar() > requestsBefore + discovery) {
                addressesEnd = SteadyClock::now();
            }
            std::this_thread::sleep_for(2ms);
        }
    });

    CDeviceSearch search(window.handle(), environment);
    search.Start();
    const auto started = SteadyClock::now();
    search.handle().post(WM_SEARCH_START, reinterpret_cast<WParam>(&request));
    loop.runUntil([&] { return result != nullptr; }, 300s);
    watching = false;
    watcher.join();
    search.WaitForWorkers(30s);

    const std::size_t requestsAfter = requestsSoFar();
    exchange = std::min(exchange, measureExchange());
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    if (!result || addressesEnd == SteadyClock::time_point{}) {
        std::fprintf(stderr, "search_bench: the search did not finish as expected\n");
        return 1;
    }
    int found = 0;
    for (const PrinterEntry& e : *result) {
        found += !e.modelName.empty();
    }
    const std::size_t statusExchanges = requestsAfter - requestsBefore - discovery;

    const double broadcast = Seconds(stageAt - started);
    const double addresses = Seconds(addressesEnd - stageAt);
    const double status = Seconds(doneAt - addressesEnd);
    const double broadcastFloor = request.timeout * kSubnets;
    const double addressFloor = Seconds(addressTimeout) * kSubnets;
    const double statusFloor = statusExchanges * exchange;
    std::printf("printers found %d of %d (entries %zu), listed addresses %d, silent %d\n", found,
                kLiveA + kLiveB, result->size(), kListedA + kListedB,
                kListedA + kListedB - kLiveA - kLiveB);
    std::printf("%-10s %8s %8s %6s\n", "phase", "wall_s", "floor_s", "ratio");
    std::printf("%-10s %8.3f %8.3f %6.2f\n", "broadcast", broadcast, broadcastFloor,
                broadcast / broadcastFloor);
    std::printf("%-10s %8.3f %8.3f %6.2f\n", "addresses", addresses, addressFloor,
                addresses / addressFloor);
    std::printf("%-10s %8.3f %8.3f %6.2f   (%zu exchanges at %.0f us, %.1f ms per printer)\n",
                "status", status, statusFloor, status / statusFloor, statusExchanges,
                exchange * 1e6, status * 1e3 / found);
    std::printf("%-10s %8.3f %8.3f %6.2f\n", "total", Seconds(doneAt - started),
                broadcastFloor + addressFloor + statusFloor,
                Seconds(doneAt - started) / (broadcastFloor + addressFloor + statusFloor));
    std::printf("threads: %d before, %d at peak; open files (sockets): %d before, %d at peak\n",
                base.threads, peak.threads, base.files, peak.files);
    std::printf("peak RSS: %.1f MB before the search, %.1f MB after (agent included)\n",
                before.ru_maxrss / 1024.0, after.ru_maxrss / 1024.0);
    return 0;
}
