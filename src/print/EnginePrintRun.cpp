#include "print/EnginePrintRun.h"

#include "discovery/SnmpClient.h"
#include "platform/SystemInfo.h"
#include "print/PageReader.h"
#include "print/PrintRun.h"
#include "print/PrinterLinkSender.h"
#include "print/StandInWindows.h"
#include "print/TransportSettings.h"

namespace tsr {

CEnginePrintRun::CEnginePrintRun(IPrintWindows* windows) : windows_(windows) {
    if (windows_ == nullptr) {
        standIn_ = std::make_unique<CStandInPrintWindows>(StandardErrorLines());
        windows_ = standIn_.get();
    }
}

CEnginePrintRun::~CEnginePrintRun() = default;

void CEnginePrintRun::PrintAll(CTesseraApp& app) {
    const std::filesystem::path setupFile = ProgramFolder() / "TSR.ini";
    PrintRunContext context;
    context.settings = &app.settings();
    context.files = &app.files();
    context.models = &app.settings().models;
    context.windows = windows_;
    context.makeLink =
        PrinterLinkFactory(LoadTransportSettings(setupFile), LoadSnmpSettings(setupFile));
    context.makeReader = TiffReaderFactory();
    tsr::PrintAll(context);
}

} // namespace tsr
