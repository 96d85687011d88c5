// The result window under load, and the GUI thread while a run goes on.
//   - 8,000 rows (8 printers x 10 files x 100 runs' worth) posted to one
//     result window: the time until all are in the list;
//   - sorting those rows by each column (a click: the window's own sort);
//   - the longest stall of the GUI event loop while eight senders print at
//     full speed to eight virtual printers on loopback through the program's
//     Qt windows, and apart from it while those windows, the first of the
//     process, open and show (goal: below 50 ms, wall time and the GUI
//     thread's own work between two ticks; on a loaded machine the wall
//     time is the scheduler's too); measured first, printed after the runs.
// Offscreen; run build/bin/result_window_bench.

#include "print/engine/PrintRun.h"
#include "print/qt/PrintWindowHost.h"
#include "print/qt/QtRunWait.h"
#include "print/qt/ResultWnd.h"
#include "qt/ColouredRowList.h"
#include "snmp/SnmpClient.h"
#include "support/LoopbackPrinters.h"
#include "support/PrintFixtures.h"
#include "support/RecordingTarget.h"
#include "support/TestEnv.h"
#include "vprinter/VirtualPrinter.h"

#include <QApplication>
#include <QHeaderView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kPrinters = 8;
constexpr int kFiles = 10;
constexpr int kRuns = 100;
constexpr int kRows = kPrinters * kFiles * kRuns;

PrintWindowKit BenchKit(const PrintSettings& settings, std::atomic<int>& autoClose) {
    PrintWindowKit kit;
    kit.languageFile = TSR_DATA_DIR "/English.ini";
    kit.settings = &settings;
    kit.progressAutoClose = &autoClose;
    kit.saveProgressAutoClose = [](bool) {};
    kit.loadResultLayout = [](const ResultLayout& defaults) { return defaults; };
    kit.storeResultLayout = [](const ResultLayout&) {};
    return kit;
}

PrintResult Row(int n) {
    const int printer = n % kPrinters;
    const int file = (n / kPrinters) % kFiles;
    const int run = n / (kPrinters * kFiles);
    PrintResult r;
    r.modelName = "Corvane ZR5" + std::to_string(2 + printer % 3) + "0";
    r.location = "Floor " + std::to_string(printer) + ", room " + std::to_string(100 + run);
    r.addressText = "192.168.10." + std::to_string(20 + printer);
    r.filePath = "/home/alice/reports/run" + std::to_string(run) + "/file" + std::to_string(file) +
                 (file % 2 ? ".pdf" : ".tif");
    r.resultCode = static_cast<std::uint16_t>((n * 7919) % 7);
    r.sizeLimitMB = 40;
    return r;
}

struct ResultWindowFixture {
    PrintSettings settings;
    std::atomic<int> autoClose{1};
    test::RecordingTarget run;
    std::unique_ptr<ui::IHostedWindow> window =
        ui::OpenResultWindow(BenchKit(settings, autoClose), run.handle());
    ui::CResultWnd& wnd = dynamic_cast<ui::CResultWnd&>(*window);

    void Fill() {
        for (int n = 0; n < kRows; ++n) {
            auto record = std::make_unique<PrintResult>(Row(n));
            PostOwned(wnd.handle(), WM_PRN_RESULT, record);
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

void BM_ResultInsert8000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<ResultWindowFixture>();
        state.ResumeTiming();
        fixture->Fill();
        state.PauseTiming();
        if (fixture->wnd.list().topLevelItemCount() != kRows) {
            state.SkipWithError("rows missing");
        }
        fixture.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_ResultInsert8000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ResultSort8000(benchmark::State& state) {
    ResultWindowFixture fixture;
    fixture.Fill();
    QHeaderView& header = *fixture.wnd.list().header();
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) {
        emit header.sectionClicked(column);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ResultSort8000)
    ->ArgName("column")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Stall {
    double wallMs = 0;        // between two ticks of the GUI timer
    double cpuMs = 0;         // of those, the GUI thread's own work
    double startingMs = 0;    // while the windows were being made and shown first
    double startingCpuMs = 0; // of those, the GUI thread's own work
};

int VisibleProgressWindows() {
    int count = 0;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        count += widget->isVisible() && widget->objectName() == QLatin1String("IDD_PROGRESS");
    }
    return count;
}

// One print run through the Qt windows; the longest gap between two ticks of
// a 1 ms GUI timer while the files go out once every progress window shows,
// and the most CPU time the GUI thread spent between two ticks (on a loaded
// machine a wall-clock gap can be the scheduler's, not the thread's work).
// The start, when the first window to show loads fonts and images, is
// reported apart.
Stall LongestStall(int filesPerPrinter, std::size_t fileSize) {
    test::TempDir dir;
    vprinter::VirtualPrinters printers(dir.path() / "jobs", 0, kDefaultVendorEnterprise);
    PrintSettings settings;
    settings.userName = "alice";
    settings.computerName = "WS01";
    settings.retryTime = 1;
    settings.autoCloseTime = 1;
    settings.progressAutoClose = 1;
    std::string error;
    if (!test::StartMarkedPrinters(printers, kPrinters, settings, &error)) {
        std::fprintf(stderr, "virtual printers: %s\n", error.c_str());
        return {-1, -1, -1, -1};
    }
    FileList files;
    const std::string data = test::TestData("TSW", fileSize);
    for (int f = 0; f < filesPerPrinter; ++f) {
        files.files[files.count++] = dir.write("f" + std::to_string(f) + ".tsw", data).string();
    }
    std::vector<ModelEntry> models{test::TestModel()};

    std::atomic<int> autoClose{1};
    ui::CQtPrintWindows windows(BenchKit(settings, autoClose));
    const PrintRunContext context = test::RunContext(
        settings, files, models, windows.handle(),
        test::LinksToMarkedPrinters(printers, test::LoopbackSnmp(printers, dir.path())));

    Clock::duration longest{};
    Clock::duration starting{};
    bool allShown = false;
    double longestCpu = 0;
    double startingCpu = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    double lastCpu = ThreadCpuMs();
    bool sending = true;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        const double cpu = ThreadCpuMs();
        if (sending && !allShown) {
            starting = std::max(starting, now - last);
            startingCpu = std::max(startingCpu, cpu - lastCpu);
            allShown = VisibleProgressWindows() == kPrinters;
        } else if (sending) {
            longest = std::max(longest, now - last);
            longestCpu = std::max(longestCpu, cpu - lastCpu);
            if (std::getenv("TSR_BENCH_STALLS") && now - last > 20ms) {
                std::printf("stall %.1f ms (GUI thread busy %.1f ms) at %.2f s\n",
                            std::chrono::duration<double, std::milli>(now - last).count(),
                            cpu - lastCpu, std::chrono::duration<double>(now - start).count());
            }
        }
        last = now;
        lastCpu = cpu;
        // Sent is all: the result window's own second of waiting is no stall.
        std::size_t jobs = 0;
        for (int p = 0; p < kPrinters; ++p) {
            jobs += printers.raw(static_cast<std::size_t>(p)).jobs().size();
        }
        sending = jobs < static_cast<std::size_t>(kPrinters * filesPerPrinter);
    });
    tick.start(1);
    {
        CPrintRun run(context);
        ui::WaitInEventLoop(run);
    }
    tick.stop();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("print run: %d printers x %d files of %zu KB in %.2f s (result window closes 1 s "
                "after the run)\n",
                kPrinters, filesPerPrinter, fileSize / 1024, seconds);
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    return {ms(longest), longestCpu, ms(starting), startingCpu};
}

} // namespace
} // namespace tsr

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The run first, so that its windows are the first this process shows
    // (fonts and pictures not yet loaded), as in a direct print.
    const tsr::Stall stall = tsr::LongestStall(tsr::kFiles, 5 * 1024 * 1024);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("longest GUI event-loop stall while eight senders print: %.1f ms wall, "
                "%.1f ms of the GUI thread's own work (goal: < 50 ms)\n",
                stall.wallMs, stall.cpuMs);
    std::printf("longest stall while the windows open and show first: %.1f ms wall, %.1f ms of the "
                "GUI thread's own work (goal: < 50 ms)\n",
                stall.startingMs, stall.startingCpuMs);
    return 0;
}
