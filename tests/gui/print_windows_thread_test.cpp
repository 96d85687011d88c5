// The print windows' threading as the program has it: eight senders print
// to eight virtual printers while the GUI thread waits in its event loop,
// makes every window on request and answers for them.

#include "print/engine/PrintRun.h"
#include "print/qt/QtRunWait.h"
#include "qt/QtMessageTarget.h"
#include "snmp/SnmpClient.h"
#include "support/LoopbackPrinters.h"
#include "support/PrintFixtures.h"
#include "support/TestEnv.h"
#include "vprinter/VirtualPrinter.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tsr {
namespace {

using namespace std::chrono_literals;

// The test runs a whole print job and checks that its windows live on the GUI thread only. The run
// posts a request to GuiWindows, which makes a WindowDouble, and the double posts its own handle
// back to whoever asked. From then on, results and progress reports go to that double, until a
// closing message makes it shut its target and report that. Everything is counted in one Seen,
// which has no lock because the handlers are meant to run on one thread; the counters for other
// threads verify this.
bool OnGuiThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// What the windows of a run saw, all on the GUI thread.
struct Seen {
    int windows = 0;
    int windowsOffGuiThread = 0;
    int handledOffGuiThread = 0;
    int progressReports = 0; // WM_PRN_PROGRESS handled before the run ended
    // Set by the test once the wait has returned, so progress reports handled later are not
    // counted.
    bool runDone = false;
    std::vector<PrintResult> results;
};

// A window double: a QObject made on request, answering as a window does.
class WindowDouble : public QObject {
public:
    // target_ is declared last, so the members its handler uses are built before it and destroyed
    // after it.
    WindowDouble(Seen& seen, MessageId ready, TargetHandle asker)
        : seen_(seen), asker_(asker), target_([this](const Message& m) { OnMessage(m); }) {
        ++seen_.windows;
        seen_.windowsOffGuiThread += OnGuiThread() ? 0 : 1;
        // If the asker can no longer be reached, nobody will learn this handle, so the target is
        // closed at once.
        if (!asker_.post(ready, 0, target_.handle().toLParam())) {
            target_.close();
        }
    }

private:
    void OnMessage(const Message& message) {
        seen_.handledOffGuiThread += OnGuiThread() ? 0 : 1;
        switch (message.id) {
        case WM_PRN_RESULT:
            // The message owns the result. Taking it over here copies it into the list and frees
            // the original, so this may be done only once for a message.
            seen_.results.push_back(*TakeOwned<PrintResult>(message));
            break;
        case WM_PRN_PROGRESS:
            seen_.progressReports += seen_.runDone ? 0 : 1;
            break;
        case WM_PRN_ALL_DONE:
        case WM_PRN_CLOSE_WINDOW:
            // The target is closed before the asker hears of it, and messages that were still
            // waiting are freed with what they own.
            FreeWindowMessages(target_.close());
            asker_.post(WM_PRN_RESULT_CLOSED);
            break;
        default:
            break;
        }
    }

    Seen& seen_;
    TargetHandle asker_;
    QtMessageTarget target_;
};

// The run's windows on the GUI thread, as the program's Qt windows will be.
class GuiWindows final : public IPrintWindows {
public:
    explicit GuiWindows(Seen& seen)
        : seen_(seen), host_([this](const Message& m) { OnMessage(m); }) {}
    // The host is closed before the doubles are destroyed, so no request can make a new window
    // during the clean-up.
    ~GuiWindows() override { FreeWindowMessages(host_.close()); }

    TargetHandle handle() const override { return host_.handle(); }

private:
    void OnMessage(const Message& message) {
        seen_.handledOffGuiThread += OnGuiThread() ? 0 : 1;
        switch (message.id) {
        case WM_PRN_OPEN_RESULT_WINDOW:
            // This request carries the asker's handle in the parameter itself; the other two carry
            // an owned structure that must be taken over and freed.
            Make(WM_PRN_RESULT_READY, TargetHandle::fromLParam(message.lParam));
            break;
        case WM_PRN_OPEN_SENDER_WINDOW:
            Make(WM_PRN_SENDER_WINDOW_READY, TakeOwned<SenderWindowStart>(message)->sender);
            break;
        case WM_PRN_OPEN_PROGRESS_WINDOW:
            Make(WM_PRN_PROGRESS_READY, TakeOwned<ProgressStart>(message)->sender);
            break;
        default:
            break;
        }
    }
    void Make(MessageId ready, TargetHandle asker) {
        // Doubles are kept until the end, even closed ones, since a double closes inside its own
        // message handler and must not be destroyed there.
        windows_.push_back(std::make_unique<WindowDouble>(seen_, ready, asker));
    }

    Seen& seen_;
    QtMessageTarget host_;
    std::vector<std::unique_ptr<WindowDouble>> windows_;
};

TEST(PrintWindowsThread, TheGuiThreadKeepsHandlingEventsWhileEightSendersPrint) {
    constexpr int kPrinters = 8;
    test::TempDir dir;
    vprinter::VirtualPrinters printers(dir.path() / "jobs", 0, kDefaultVendorEnterprise);
    PrintSettings settings;
    settings.userName = "alice";
    settings.computerName = "WS01";
    settings.retryTime = 1;
    std::string error;
    ASSERT_TRUE(test::StartMarkedPrinters(printers, kPrinters, settings, &error)) << error;

    FileList files;
    const std::string data = test::TestData("TSW", 512 * 1024);
    // Two files for each printer give 16 results and two jobs at every printer.
    for (const char* name : {"a.tsw", "b.tsw"}) {
        files.files[files.count++] = dir.write(name, data).string();
    }
    std::vector<ModelEntry> models{test::TestModel()};

    // Declared before the windows, which hold a reference to it and so must be destroyed first.
    Seen seen;
    GuiWindows windows(seen);
    const PrintRunContext context = test::RunContext(
        settings, files, models, windows.handle(),
        test::LinksToMarkedPrinters(printers, test::LoopbackSnmp(printers, dir.path())));

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    // An interval of 0 fires each time the event loop has handled its waiting events, so the count
    // shows whether the loop kept turning.
    timer.start(0);
    CPrintRun run(context);
    ui::WaitInEventLoop(run);
    seen.runDone = true;
    timer.stop();

    EXPECT_GT(ticks, 0) << "the GUI thread's timers ran while the senders printed";
    // One result window for the run, and a sender and a progress window for each printer: 1 + 2 *
    // 8 = 17.
    EXPECT_EQ(seen.windows, 1 + 2 * kPrinters);
    EXPECT_EQ(seen.windowsOffGuiThread, 0);
    EXPECT_EQ(seen.handledOffGuiThread, 0);
    EXPECT_GE(seen.progressReports, kPrinters);
    ASSERT_EQ(seen.results.size(), static_cast<std::size_t>(2 * kPrinters));
    for (const PrintResult& result : seen.results) {
        EXPECT_EQ(result.resultCode, RESULT_SENT) << result.addressText.str();
    }
    for (std::size_t p = 0; p < kPrinters; ++p) {
        // A sender can finish before the printer has recorded the job, so the jobs are waited for
        // before they are read.
        ASSERT_TRUE(printers.raw(p).WaitForJobs(2, 10s)) << p;
        for (const auto& job : printers.raw(p).jobs()) {
            // Only the data part of the job is compared with the file, without what was sent
            // around it.
            EXPECT_EQ(test::SplitJob(test::ReadFile(job.file)).data, data) << p;
        }
    }
}

} // namespace
} // namespace tsr
