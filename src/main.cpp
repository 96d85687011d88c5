// TSR. With a display, the run is the windowed program's (tsr-gui beside
// this one, ui/main.cpp), which this process becomes. Without one, the run
// is headless and needs no Qt at all: so a headless print, a --help or a
// --version never loads the window libraries, which cost most of starting
// the program.
#include "app/MessageBox.h"
#include "app/TesseraApp.h"
#include "platform/Display.h"
#include "platform/PrintableText.h"
#include "platform/SystemInfo.h"
#include "print/engine/EnginePrintRun.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Replaces this process with the windowed program, which runs as this one
// (the same arguments, and this program's path for its profile). Returns
// only when it cannot be started.
int RunWindowed(char** argv) {
    const std::string program = tsr::ProgramPath().string();
    const std::string windowed = (tsr::ProgramFolder() / tsr::kWindowedProgram).string();
    if (!program.empty()) {
        setenv(tsr::kRunAsVariable, program.c_str(), 1);
    }
    execv(windowed.c_str(), argv);
    const std::string line = "TSR: " + windowed + ": " + std::strerror(errno) + "\n";
    std::fputs(tsr::PrintableLines(line).c_str(), stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Every argument is a file: take them before anything else looks at them.
    tsr::ProgramOptions options = tsr::ParseOptions(std::vector<std::string>(argv, argv + argc));
    if (options.action != tsr::ProgramOptions::Action::Run) {
        return tsr::PrintOptionText(options.action);
    }
    if (tsr::DisplayAvailable()) {
        return RunWindowed(argv);
    }
    // The user's locale, as the windowed program's Qt sets it.
    std::setlocale(LC_ALL, "");
    // No display: message boxes and result rows go to standard error, and
    // the run waits for its senders on this thread.
    tsr::MessageBox::SetBackend(tsr::MessageBox::Unattended);
    tsr::CEnginePrintRun printRun;
    tsr::AppParts parts;
    parts.printRun = &printRun;
    tsr::CTesseraApp tessera(std::move(options.args), parts);
    return tsr::ExitCode(tessera.InitInstance());
}
