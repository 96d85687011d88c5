/*
 * Connects the application to the print engine. A run first gets its windows, either from the
 * caller's factory with a kit built from the application or as headless ones, because the run
 * context needs their handle. The context then borrows settings, files and models from the
 * application, and the run is started and waited for through `wait_`. Only the headless case can
 * tell the outcome, from the lines object it shares with its windows.
 */
#include "print/engine/EnginePrintRun.h"

#include "print/job/FileReader.h"
#include "print/link/PrinterLink.h"
#include "print/link/TransportSettings.h"
#include "print/windows/HeadlessWindows.h"
#include "snmp/SnmpClient.h"

#include <string>

namespace tsr {

namespace {

constexpr std::string_view kResultSection = "Settings\\ResultDlg";

// Column 0 is stored as "ColumnWidth0"; load and store both use this, so the keys stay in step.
std::string ColumnKey(std::size_t column) {
    return "ColumnWidth" + std::to_string(column);
}

} // namespace

// The kit keeps pointers and references into `app`, so it must not be used after `app` is gone.
PrintWindowKit MakePrintWindowKit(CTesseraApp& app) {
    PrintWindowKit kit;
    kit.languageFile = app.settings().languageFile.str();
    kit.settings = &app.settings();
    kit.progressAutoClose = &app.progressAutoClose();
    kit.saveProgressAutoClose = [&app](bool on) { app.SaveProgressAutoClose(on); };
    kit.loadResultLayout = [&app](const ResultLayout& defaults) {
        // All values come from one snapshot, so a store in between cannot mix two layouts; each
        // missing value falls back to its own default.
        const UserProfile::Snapshot stored = app.profile().Read();
        ResultLayout layout;
        layout.left = stored.GetInt(kResultSection, "MainLeft", defaults.left);
        layout.top = stored.GetInt(kResultSection, "MainTop", defaults.top);
        layout.width = stored.GetInt(kResultSection, "MainWidth", defaults.width);
        layout.height = stored.GetInt(kResultSection, "MainHeight", defaults.height);
        for (std::size_t i = 0; i < layout.columnWidths.size(); ++i) {
            layout.columnWidths[i] =
                stored.GetInt(kResultSection, ColumnKey(i), defaults.columnWidths[i]);
        }
        return layout;
    };
    // One update of the hive: a layout is never stored half.
    kit.storeResultLayout = [&app](const ResultLayout& layout) {
        UserProfile::Changes changes;
        changes.SetInt(kResultSection, "MainLeft", layout.left);
        changes.SetInt(kResultSection, "MainTop", layout.top);
        changes.SetInt(kResultSection, "MainWidth", layout.width);
        changes.SetInt(kResultSection, "MainHeight", layout.height);
        for (std::size_t i = 0; i < layout.columnWidths.size(); ++i) {
            changes.SetInt(kResultSection, ColumnKey(i), layout.columnWidths[i]);
        }
        app.profile().Apply(changes);
    };
    return kit;
}

// An empty `wait` is replaced, since calling an empty std::function throws.
CEnginePrintRun::CEnginePrintRun(PrintWindowsFactory windows, RunWaiter wait)
    : windows_(std::move(windows)), wait_(wait ? std::move(wait) : RunWaiter(WaitPlainly)) {}

CEnginePrintRun::~CEnginePrintRun() = default;

PrintOutcome CEnginePrintRun::PrintAll(CTesseraApp& app) {
    // Declared before `windows`, which uses it, and so destroyed after it.
    CHeadlessLines lines(StandardErrorLines());
    std::unique_ptr<IPrintWindows> windows;
    if (windows_) {
        windows = windows_(MakePrintWindowKit(app));
    } else {
        windows = std::make_unique<CHeadlessPrintWindows>(
            lines, HeadlessAnswerWait(app.settings().retryTime));
    }
    PrintRunContext context;
    context.settings = &app.settings();
    context.files = &app.files();
    context.models = &app.settings().models;
    context.windowHost = windows ? windows->handle() : TargetHandle();
    const IniFile& setup = app.setup();
    context.makeLink = PrinterLinkFactory(LoadTransportSettings(setup.contents()),
                                          LoadSnmpSettings(setup.contents(), setup.path()));
    context.makeReader = FileReaderFactory();
    {
        // The inner scope ends the run: the destructor joins the worker even if `wait_` returned
        // early, so the count below is final and the windows outlive the run.
        CPrintRun run(context);
        wait_(run);
    }
    if (windows_) {
        return PrintOutcome::Unknown;
    }
    return lines.notSent() == 0 ? PrintOutcome::AllSent : PrintOutcome::NotAllSent;
}

} // namespace tsr
