#include "app/TesseraApp.h"
#include "print/EnginePrintRun.h"
#include "ui/MessageBoxBackend.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Every argument is a file: take them before Qt picks out its own options.
    std::vector<std::string> args(argv, argv + argc);
    QApplication app(argc, argv);
    tsr::ui::InstallMessageBoxBackend();
    tsr::CEnginePrintRun printRun;
    tsr::AppParts parts;
    parts.printRun = &printRun;
    tsr::CTesseraApp tessera(std::move(args), parts);
    return tessera.InitInstance() == tsr::RunEnd::SetupError ? 1 : 0;
}
