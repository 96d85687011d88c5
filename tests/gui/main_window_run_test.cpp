// The main window inside the program's run: what its OK and Cancel leave in
// the stored settings, and a whole run from the window to the printers.

#include "GuiTest.h"
#include "MainWindowFixture.h"
#include "print/engine/EnginePrintRun.h"
#include "snmp/SnmpClient.h"
#include "support/LoopbackPrinters.h"
#include "support/PrintFixtures.h"
#include "support/ScriptedPrintWindows.h"
#include "ui/DesktopSeams.h"
#include "ui/TesseraDlg.h"
#include "vprinter/VirtualPrinter.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gmock/gmock.h>

#include <cstdlib>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using ui::CTesseraDlg;

// Each test gets its own install, registry and runtime folders. A test scripts the dialogs first,
// then calls Run, which blocks until the program's run ends, and then reads the stored settings
// back through Profile.
class MainWindowRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBox::Reset();
        // The final 1 overwrites a value inherited from the session, so the run uses the test's
        // own folder instead of the user's.
        setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    }
    void TearDown() override {
        MessageBox::Reset();
        // File names queued for the file dialog are static state, so they are dropped here before
        // they can reach the next test.
        ui::FileOpenDialog::Reset();
    }

    // Opens the store anew over the folder Run hands to the program, so a check sees what was
    // written there and not the program's own copy.
    UserProfile Profile() const {
        return UserProfile(RegistryStore(registry_.path()), "Corvane", "TSR");
    }
    RunEnd Run(PrintRun* printRun = nullptr, std::vector<std::string> files = {}) {
        ui::QtMainDialog mainDialog(&select_);
        AppParts parts;
        parts.mainDialog = &mainDialog;
        parts.selectPrinter = &select_;
        parts.printRun = printRun;
        parts.identity = [] { return Identity{"alice", "WS01", std::nullopt}; };
        parts.isA4Country = [] { return true; };
        parts.registryFolder = registry_.path();
        // The program's path goes first, as in argv: {named} becomes {install_/TSR, named}.
        files.insert(files.begin(), (install_ / "TSR").string());
        CTesseraApp app(std::move(files), parts);
        return app.InitInstance();
    }

    test::InstallFixture install_;
    test::TempDir registry_;
    test::TempDir runtime_;
    test::FakeSelect select_;
};

TEST_F(MainWindowRunTest, CancelKeepsChangedSearchSettingsAndDropsTheRest) {
    test::StorePrinters(registry_.path(), {{127, 0, 0, 2}});
    const std::string named = install_.write("docs/named.pdf", "%PDF-1.4\n").string();
    QString listed;
    // The select window changes the timeout, flags the change and still ends with Cancel, so the
    // 17 has to survive two cancels, this one and the main window's.
    select_.answer = [](PrintSettings& settings, std::vector<PrinterEntry>&) {
        settings.timeout = 17;
        settings.searchSettingsChanged = 1;
        return DialogEnd::Cancel;
    };
    // Registered before Run, because the callback works the dialog while Run is blocked in it. It
    // fills listed by reference.
    test::WhenModal<CTesseraDlg>([&listed](CTesseraDlg& dialog) {
        auto* files = dialog.controlAs<QTreeWidget>(CTesseraDlg::kFileList);
        // Any row count but one leaves listed empty, which fails the comparison after the run
        // instead of reading a missing row.
        listed = files->topLevelItemCount() == 1 ? files->topLevelItem(0)->text(1) : QString();
        dialog.controlAs<QLineEdit>(CTesseraDlg::kCopies)->setText("6");
        dialog.controlAs<QPushButton>(CTesseraDlg::kSelect)->click();
        dialog.controlAs<QPushButton>(CTesseraDlg::kCancel)->click();
    });
    EXPECT_EQ(Run(nullptr, {named}), RunEnd::NotPrinted);
    EXPECT_EQ(listed.toStdString(), named) << "the named file is listed";
    EXPECT_EQ(Profile().GetInt("", "Time Out", 0), 17);
    // The default of 1 lets an absent value pass as well as a stored 1; a stored 6 would fail.
    EXPECT_EQ(Profile().GetInt("", "Copies", 1), 1) << "the copies were not applied";
}

TEST_F(MainWindowRunTest, PrintSendsTheListedFilesToTheCheckedPrintersAndStoresTheSettings) {
    const auto printers = test::StartLoopbackPrinters(registry_.path() / "jobs", 2);
    ASSERT_TRUE(printers);
    install_.set_value("TSR.ini", "Transport", "RawPort", std::to_string(printers->raw(0).port()));
    install_.set_value("TSR.ini", "SNMP", "AgentPort", std::to_string(printers->snmpPort()));
    test::StorePrinters(registry_.path(), {{127, 0, 0, 2}, {127, 0, 0, 3}});

    std::string pdf = test::TestData("%PDF-1.4\n", 20000);
    pdf.back() = '\n'; // a PDF ends with a line: the job adds none of its own
    const std::string tsw = test::TestData("TSW", 30000);
    const std::string pdfPath = install_.write("docs/report.pdf", pdf).string();
    const std::string tswPath = install_.write("docs/scan.tsw", tsw).string();
    // Queued before the click on the add button, which takes these names as the user's choice;
    // their order is the order of the jobs checked below.
    ui::FileOpenDialog::SetNextFileNames(
        {QString::fromStdString(pdfPath), QString::fromStdString(tswPath)});
    test::WhenModal<CTesseraDlg>([](CTesseraDlg& dialog) {
        dialog.controlAs<QPushButton>(CTesseraDlg::kFileAdd)->click();
        dialog.controlAs<QLineEdit>(CTesseraDlg::kCopies)->setText("2");
        dialog.controlAs<QPushButton>(CTesseraDlg::kPrint)->click();
    });
    test::ScriptedPrintWindows windows;
    CEnginePrintRun run(windows.Factory());
    EXPECT_EQ(Run(&run), RunEnd::Finished);

    // Tandem: two copies over two printers, one each, both files.
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(printers->raw(i).WaitForJobs(2, 10s)) << i;
        const auto jobs = printers->raw(i).jobs();
        // Exactly two jobs, one per file, must be there before both are indexed.
        ASSERT_EQ(jobs.size(), 2U);
        // Compared inside EXPECT_TRUE so that a mismatch does not print thousands of bytes.
        EXPECT_TRUE(test::SplitJob(test::ReadFile(jobs[0].file)).data == pdf) << i;
        EXPECT_TRUE(test::SplitJob(test::ReadFile(jobs[1].file)).data == tsw) << i;
    }
    const UserProfile profile = Profile();
    EXPECT_EQ(profile.GetInt("", "Copies", 0), 2);
    // The total stays 2 under Copies, while each printer stores its share, 2 / 2 = 1.
    EXPECT_EQ(profile.GetInt("Printer00", "PrnCopies", 0), 1);
    EXPECT_EQ(profile.GetInt("Printer01", "PrnCopies", 0), 1);
    EXPECT_EQ(profile.GetString("Printer01", "OutPut"), "TRUE");
    // The default of 0 makes a width that was never stored fail; the exact width is left open.
    EXPECT_GT(profile.GetInt("Settings", "PrnColumnWidth0", 0), 0);
}

} // namespace
} // namespace tsr
