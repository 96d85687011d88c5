#include "app/MessageBox.h"
#include "app/TesseraApp.h"
#include "discovery/AvahiBrowser.h"
#include "discovery/qt/SelectPrinterDlg.h"
#include "platform/Display.h"
#include "print/engine/EnginePrintRun.h"
#include "print/link/TransportSettings.h"
#include "print/qt/PrintWindowHost.h"
#include "print/qt/QtRunWait.h"
#include "qt/MessageBoxBackend.h"
#include "qt/QtTranslation.h"
#include "ui/TesseraDlg.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// tsr-gui: TSR with its windows. TSR becomes this program for a run with a
// display (main.cpp), and this one runs as TSR.
int main(int argc, char** argv) {
    tsr::RunAsTsr();
    // Every argument is a file: take them before Qt picks out its own options.
    tsr::ProgramOptions options = tsr::ParseOptions(std::vector<std::string>(argv, argv + argc));
    if (options.action != tsr::ProgramOptions::Action::Run) {
        return tsr::PrintOptionText(options.action);
    }
    const bool display = tsr::DisplayAvailable();
    if (!display && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1); // Qt would abort without a display
    }
    QApplication app(argc, argv);
    tsr::qt::InstallQtTranslation(tsr::LanguageCodeOf(tsr::UserLanguageFile()));
    if (display) {
        tsr::qt::InstallMessageBoxBackend();
    } else {
        tsr::MessageBox::SetBackend(tsr::MessageBox::Unattended);
    }
    // The run works on its own threads; the GUI thread keeps its event loop.
    // Without a display the headless windows write to standard error.
    tsr::CEnginePrintRun printRun(display ? tsr::ui::QtPrintWindowsFactory()
                                          : tsr::PrintWindowsFactory(),
                                  tsr::ui::WaitInEventLoop);
    // Searches take their SNMP and local-status settings from the setup file
    // the run has read by the time the user can ask for one.
    const tsr::CTesseraApp* running = nullptr;
    tsr::CDeviceSearchEngine searchEngine([&running] {
        const tsr::IniFile& setup = running->setup();
        tsr::SearchEnvironment environment;
        environment.snmp = tsr::LoadSnmpSettings(setup.contents(), setup.path());
        const tsr::TransportSettings transport = tsr::LoadTransportSettings(setup.contents());
        environment.statusService = transport.statusService;
        environment.readSerialNumbers = transport.keepIdentity;
        if (tsr::DnsSdEnabled(setup.contents())) {
            environment.dnsSd = std::make_shared<tsr::CAvahiBrowser>();
        }
        return environment;
    });
    tsr::ui::CQtSelectPrinterDialog selectPrinter(searchEngine);
    tsr::AppParts parts;
    parts.printRun = &printRun;
    // Windows that wait for the user (the first-start selection searches the
    // network at once) only for a user who sees them, never in a run drawn
    // off screen: there the selection ends as a closed window does, and the
    // main dialog as one that cannot be made, so the named files print.
    const bool seen = display && QGuiApplication::platformName() != QLatin1String("offscreen");
    tsr::ui::QtMainDialog mainDialog(&selectPrinter);
    if (seen) {
        parts.selectPrinter = &selectPrinter;
        parts.mainDialog = &mainDialog;
    }
    tsr::CTesseraApp tessera(std::move(options.args), parts);
    running = &tessera;
    return tsr::ExitCode(tessera.InitInstance());
}
