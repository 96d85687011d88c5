// A print run through the program's Qt windows against a virtual printer
// that is off at first: while the sender tries to reach it the progress
// window says so, then the printer-error window appears with the
// communication error in its place, the printer comes back, and Retry
// pressed in the window completes the job.

#include "print/engine/PrintRun.h"
#include "print/qt/PrintWindowHost.h"
#include "print/qt/QtRunWait.h"
#include "snmp/SnmpClient.h"
#include "support/LoopbackPrinters.h"
#include "support/PrintFixtures.h"
#include "support/TestEnv.h"
#include "vprinter/FakeSnmpAgent.h"
#include "vprinter/VirtualPrinter.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace tsr {
namespace {

using namespace std::chrono_literals;

QWidget* VisibleWindow(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(name) && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

TEST(QtPrintWindows, APrinterThatIsOffShowsTheErrorWindowAndRetryPrintsOnceItIsBack) {
    test::TempDir dir;
    PrintSettings settings;
    settings.userName = "alice";
    settings.computerName = "WS01";
    // Long enough that only the Retry press opens the link again.
    settings.retryTime = 60;
    settings.autoCloseTime = 1;
    vprinter::VirtualPrinters printers(dir.path() / "jobs", 0, kDefaultVendorEnterprise);
    vprinter::PrinterConfig off;
    off.refuse = true;
    off.snmpSilent = true;
    std::string error;
    ASSERT_TRUE(test::StartMarkedPrinters(printers, {off}, settings, &error)) << error;

    FileList files;
    const std::string data = test::TestData("TSW", 40000);
    files.files[files.count++] = dir.write("a.tsw", data).string();
    std::vector<ModelEntry> models{test::TestModel()};

    std::atomic<int> autoClose{1};
    PrintWindowKit kit;
    kit.languageFile = "English.ini"; // the installed one, beside the test program
    kit.settings = &settings;
    kit.progressAutoClose = &autoClose;
    kit.saveProgressAutoClose = [](bool) {};
    kit.loadResultLayout = [](const ResultLayout& defaults) { return defaults; };
    kit.storeResultLayout = [](const ResultLayout&) {};
    ui::CQtPrintWindows windows(kit);

    const PrintRunContext context = test::RunContext(
        settings, files, models, windows.handle(),
        test::LinksToMarkedPrinters(printers, test::LoopbackSnmp(printers, dir.path())));

    // The user: waits for the window, switches the printer on, presses Retry.
    QString connecting;
    bool connectingCancel = true;
    bool progressBesideError = false;
    QString message;
    QString printerLabel;
    bool pressed = false;
    bool hiddenAfterRetry = false;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* window = VisibleWindow("IDD_PRINT_EXE");
        QWidget* progress = VisibleWindow("IDD_PROGRESS");
        if (!pressed && progress != nullptr) {
            progressBesideError = progressBesideError || window != nullptr;
            connecting = progress->findChild<QLabel*>("IDC_LAB_FILENAME")->text();
            connectingCancel = progress->findChild<QPushButton*>("IDC_BTN_CANCEL")->isEnabled();
        }
        if (pressed) {
            hiddenAfterRetry = hiddenAfterRetry || window == nullptr;
        } else if (window != nullptr) {
            message = window->findChild<QLabel*>("IDC_LAB_ERR_STRING")->text();
            printerLabel = window->findChild<QLabel*>("IDC_LAB_PRINTER_NAME")->text();
            printers.raw(0).Refuse(false);
            printers.snmp().Change("127.0.0.2", [](test::FakeSnmpDevice& device) {
                device.mode = test::ReplyMode::Normal;
            });
            window->findChild<QPushButton*>("IDC_BTN_RETRY")->click();
            pressed = true;
        }
        if (std::chrono::steady_clock::now() > deadline && window != nullptr) {
            window->findChild<QPushButton*>("IDC_BTN_CANCEL")->click(); // give up, end the run
        }
    });
    user.start(20);
    CPrintRun run(context);
    ui::WaitInEventLoop(run);
    user.stop();

    ASSERT_TRUE(pressed) << "the printer-error window never showed";
    EXPECT_EQ(connecting, "Connecting to the printer...");
    EXPECT_FALSE(connectingCancel);
    EXPECT_FALSE(progressBesideError);
    EXPECT_TRUE(message.startsWith("Cannot connect to the printer.\n")) << message.toStdString();
    EXPECT_EQ(printerLabel, "Printer: Corvane ZR520 (127.0.0.2)");
    EXPECT_TRUE(hiddenAfterRetry);
    ASSERT_TRUE(printers.raw(0).WaitForJobs(1, 10s));
    const auto jobs = printers.raw(0).jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(test::SplitJob(test::ReadFile(jobs[0].file)).data, data);
}

} // namespace
} // namespace tsr
