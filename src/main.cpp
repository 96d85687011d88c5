#include "app/TesseraApp.h"
#include "ui/MessageBoxBackend.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Every argument is a file: take them before Qt picks out its own options.
    std::vector<std::string> args(argv, argv + argc);
    QApplication app(argc, argv);
    tsr::ui::InstallMessageBoxBackend();
    tsr::CTesseraApp tessera(std::move(args));
    return tessera.InitInstance() == tsr::RunEnd::SetupError ? 1 : 0;
}
