// A whole print run at full speed: eight virtual printers on loopback, ten
// 5 MB files, no pause between blocks. Reported beside it: the ideal (the
// same bytes copied once per printer by plain sockets, in parallel, one
// connection per file), the waits the links impose by design (counted per
// printer as they happen: between two jobs a link waits after closing and
// after reopening, so ten jobs make nine gaps), the floor (the slowest
// printer's own transfer, its files copied by plain sockets while no other
// printer's are, plus its own waits; never below the ideal: one printer's
// transfers overlap the others' waits, so adding the run's whole transfer to
// the waits would put the floor too high), the run against that floor
// (goal: at most 1.05), the CPU time of the run and the peak resident set of
// the process (goal: at most 60 MB).
//
// Run through tests/bench/print_run_bench.sh.

#include "platform/Ipv4.h"
#include "print/engine/PrintRun.h"
#include "print/link/PrinterLink.h"
#include "print/windows/HeadlessWindows.h"
#include "support/LoopbackPrinters.h"
#include "support/PrintFixtures.h"
#include "support/TestEnv.h"
#include "vprinter/VirtualPrinter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

constexpr int kPrinters = 8;
constexpr int kFiles = 10;
constexpr std::size_t kFileSize = 5 * 1024 * 1024;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double PeakRssMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Bench {
    test::TempDir dir;
    vprinter::VirtualPrinters printers{dir.path() / "jobs", 0, kDefaultVendorEnterprise};
    PrintSettings settings; // the printers marked
    std::vector<std::string> paths;
    std::size_t jobsSoFar = 0;
    bool ok = false;

    Bench() {
        for (int f = 0; f < kFiles; ++f) {
            paths.push_back(
                dir.write("file" + std::to_string(f) + ".tsw", test::TestData("TSW", kFileSize))
                    .string());
        }
        ok = test::StartMarkedPrinters(printers, kPrinters, settings, nullptr);
    }

    // Waits until every printer has `count` jobs in all.
    bool WaitJobs(std::size_t count) {
        for (int i = 0; i < kPrinters; ++i) {
            if (!printers.raw(static_cast<std::size_t>(i)).WaitForJobs(count, 120s)) {
                return false;
            }
        }
        return true;
    }
};

Bench& Shared() {
    static Bench bench;
    return bench;
}

// Printer `p`'s files, one connection each, read and written in 8192-byte
// blocks by plain sockets.
void CopyFiles(Bench& bench, int p) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(bench.printers.raw(static_cast<std::size_t>(p)).port());
    to.sin_addr = ToInAddr(Ipv4FromHost(0x7F000002u + static_cast<std::uint32_t>(p)));
    std::vector<char> block(8192);
    for (const std::string& path : bench.paths) {
        const int file = open(path.c_str(), O_RDONLY);
        const int sock = socket(AF_INET, SOCK_STREAM, 0);
        if (file < 0 || sock < 0 ||
            connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            std::abort();
        }
        for (ssize_t n; (n = read(file, block.data(), block.size())) > 0;) {
            for (ssize_t sent = 0; sent < n;) {
                const ssize_t w = send(sock, block.data() + sent,
                                       static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
                if (w <= 0) {
                    std::abort();
                }
                sent += w;
            }
        }
        close(sock);
        close(file);
    }
}

// The ideal: every printer's files copied at once, one thread per printer.
Seconds IdealCopy(Bench& bench) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int p = 0; p < kPrinters; ++p) {
        threads.emplace_back([&bench, p] { CopyFiles(bench, p); });
    }
    for (auto& t : threads) {
        t.join();
    }
    bench.jobsSoFar += kFiles;
    bench.WaitJobs(bench.jobsSoFar);
    return std::chrono::steady_clock::now() - start;
}

// Each printer's own transfer: its files copied while no other printer's are.
std::array<double, kPrinters> OwnTransfers(Bench& bench) {
    std::array<double, kPrinters> own{};
    for (int p = 0; p < kPrinters; ++p) {
        const auto start = std::chrono::steady_clock::now();
        CopyFiles(bench, p);
        own[static_cast<std::size_t>(p)] =
            Seconds(std::chrono::steady_clock::now() - start).count();
    }
    bench.jobsSoFar += kFiles;
    bench.WaitJobs(bench.jobsSoFar);
    return own;
}

void BM_PrintRun(benchmark::State& state) {
    Bench& bench = Shared();
    if (!bench.ok) {
        state.SkipWithError("virtual printers did not start");
        return;
    }
    PrintSettings settings = bench.settings;
    settings.userName = "bench";
    settings.computerName = "BENCH";
    FileList list;
    for (const std::string& path : bench.paths) {
        list.files[list.count++] = path;
    }
    std::vector<ModelEntry> models{test::TestModel()};
    models[0].maxFileSizeMB = 100;
    CHeadlessLines quiet([](std::string_view) {});
    CHeadlessPrintWindows windows(quiet, HeadlessAnswerWait(0));

    // Milliseconds each printer's link has waited; the printers wait side by
    // side, so the run waits as long as the printer that waited longest.
    std::array<std::atomic<long long>, kPrinters> waited{};
    const auto countWaits = [&waited](TransportSettings& transport, std::size_t index) {
        transport.sleep = [&counter = waited[index]](std::chrono::milliseconds d) {
            counter += d.count();
            RealSleep(d);
        };
    };
    const PrintRunContext context = test::RunContext(
        settings, list, models, windows.handle(),
        test::LinksToMarkedPrinters(
            bench.printers, test::LoopbackSnmp(bench.printers, bench.dir.path(), 1s), countWaits));

    double ideal = 0, run = 0, cpu = 0, waits = 0, floor = 0;
    for (auto _ : state) {
        ideal = IdealCopy(bench).count();
        const std::array<double, kPrinters> transfers = OwnTransfers(bench);
        for (auto& w : waited) {
            w = 0;
        }
        const double cpuBefore = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        PrintAll(context);
        bench.jobsSoFar += kFiles;
        bench.WaitJobs(bench.jobsSoFar);
        run = Seconds(std::chrono::steady_clock::now() - start).count();
        cpu = CpuSeconds() - cpuBefore;
        // A printer's files go one after another: its floor is its own
        // transfer plus its own waits; the run's is the slowest printer's,
        // and never below copying everything at once.
        long long longest = 0;
        floor = ideal;
        for (std::size_t p = 0; p < kPrinters; ++p) {
            longest = std::max(longest, waited[p].load());
            floor = std::max(floor, transfers[p] + static_cast<double>(waited[p].load()) / 1000.0);
        }
        waits = static_cast<double>(longest) / 1000.0;
        state.SetIterationTime(run);
    }
    state.counters["ideal_s"] = ideal;
    state.counters["run_s"] = run;
    state.counters["ratio"] = ideal > 0 ? run / ideal : 0;
    state.counters["cpu_s"] = cpu;
    state.counters["peak_rss_MB"] = PeakRssMB();
    state.counters["waits_s"] = waits;
    // Design: (kFiles - 1) gaps of kDropWait + kReconnectWait; more means retries.
    state.counters["gaps"] =
        waits / Seconds(CPrinterLink::kDropWait + CPrinterLink::kReconnectWait).count();
    state.counters["floor_s"] = floor;
    state.counters["run_per_floor"] = floor > 0 ? run / floor : 0; // goal: at most 1.05
    state.counters["MB_per_s"] = kPrinters * kFiles * (kFileSize / 1048576.0) / run;
}
BENCHMARK(BM_PrintRun)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace tsr
