#pragma once
// The program's print run behind the application's print-run seam: the
// sender engine with the real printer links (transport and SNMP settings
// from the setup file the application read) and the file reader, with one
// set of windows made for each run from the application's window kit.
//
// Threads: PrintAll is called on the GUI thread. The run works on its own
// worker; `wait` decides how the GUI thread waits for it (a nested event
// loop in the program, so that the windows on it stay alive).

#include "app/TesseraApp.h"
#include "print/engine/PrintRun.h"
#include "print/windows/PrintWindows.h"

namespace tsr {

// The window kit of a run of `app`: its language file, settings and live
// auto-close flag; the result window's layout in the user's profile.
PrintWindowKit MakePrintWindowKit(CTesseraApp& app);

class CEnginePrintRun final : public PrintRun {
public:
    // Without `windows`: the headless windows that write to standard error.
    explicit CEnginePrintRun(PrintWindowsFactory windows = {}, RunWaiter wait = WaitPlainly);
    ~CEnginePrintRun() override;

    // Known only with the headless windows; Unknown with windows of the caller.
    PrintOutcome PrintAll(CTesseraApp& app) override;

private:
    PrintWindowsFactory windows_;
    RunWaiter wait_;
};

} // namespace tsr
