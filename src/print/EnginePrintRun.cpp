/*
 * Gathers what a print run needs from the application, runs the sender engine on it and derives
 * the outcome. The context holds pointers into the app and to the windows, so it serves this call
 * only.
 */
#include "print/EnginePrintRun.h"

#include "discovery/SnmpClient.h"
#include "print/PageReader.h"
#include "print/PrintRun.h"
#include "print/PrinterLinkSender.h"
#include "print/StandInWindows.h"
#include "print/TransportSettings.h"

namespace tsr {

CEnginePrintRun::CEnginePrintRun(IPrintWindows* windows) : windows_(windows) {}

CEnginePrintRun::~CEnginePrintRun() = default;

PrintOutcome CEnginePrintRun::PrintAll(CTesseraApp& app) {
    PrintRunContext context;
    context.settings = &app.settings();
    context.files = &app.files();
    context.models = &app.settings().models;
    CStandInPrintWindows standIn(StandardErrorLines(), StandInAnswerWait(app.settings().retryTime));
    context.windows = windows_ != nullptr ? windows_ : &standIn;
    const IniFile& setup = app.setup();
    context.makeLink = PrinterLinkFactory(LoadTransportSettings(setup.contents()),
                                          LoadSnmpSettings(setup.contents(), setup.path()));
    context.makeReader = TiffReaderFactory();
    // Qualified, because the plain name would find this member function first.
    tsr::PrintAll(context);
    if (windows_ != nullptr) {
        return PrintOutcome::Unknown;
    }
    return standIn.notSent() == 0 ? PrintOutcome::AllSent : PrintOutcome::NotAllSent;
}

} // namespace tsr
