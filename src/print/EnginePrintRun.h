#pragma once
// The program's print run behind the application's print-run seam: the
// sender engine with the real printer links (transport and SNMP settings
// from the setup file the application read) and the file reader. The windows
// are given; without them the stand-ins write results to standard error.

#include "app/TesseraApp.h"
#include "print/PrintWindows.h"

namespace tsr {

class CEnginePrintRun final : public PrintRun {
public:
    // Null: the stand-in windows that write to standard error.
    explicit CEnginePrintRun(IPrintWindows* windows = nullptr);
    ~CEnginePrintRun() override;

    // Known only with the stand-in windows; Unknown with windows of the caller.
    PrintOutcome PrintAll(CTesseraApp& app) override;

private:
    IPrintWindows* windows_;
};

} // namespace tsr
