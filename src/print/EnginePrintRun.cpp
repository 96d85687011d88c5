#include "print/EnginePrintRun.h"

#include "discovery/SnmpClient.h"
#include "platform/SystemInfo.h"
#include "print/PageReader.h"
#include "print/PrintRun.h"
#include "print/PrinterLinkSender.h"
#include "print/StandInWindows.h"
#include "print/TransportSettings.h"

namespace tsr {

CEnginePrintRun::CEnginePrintRun(IPrintWindows* windows) : windows_(windows) {}

CEnginePrintRun::~CEnginePrintRun() = default;

PrintOutcome CEnginePrintRun::PrintAll(CTesseraApp& app) {
    const std::filesystem::path setupFile = ProgramFolder() / "TSR.ini";
    PrintRunContext context;
    context.settings = &app.settings();
    context.files = &app.files();
    context.models = &app.settings().models;
    CStandInPrintWindows standIn(StandardErrorLines(), StandInAnswerWait(app.settings().retryTime));
    context.windows = windows_ != nullptr ? windows_ : &standIn;
    context.makeLink =
        PrinterLinkFactory(LoadTransportSettings(setupFile), LoadSnmpSettings(setupFile));
    context.makeReader = TiffReaderFactory();
    tsr::PrintAll(context);
    if (windows_ != nullptr) {
        return PrintOutcome::Unknown;
    }
    return standIn.notSent() == 0 ? PrintOutcome::AllSent : PrintOutcome::NotAllSent;
}

} // namespace tsr
