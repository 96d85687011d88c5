/*
 * Starts the scheduler before the printer, keeps the first failure as the skip reason, and sets
 * the URI only when both run.
 */
#include "support/CupsPrinter.h"

namespace tsr::test {

CupsPrinter::CupsPrinter() : printer({.outputDir = cupsd.folder() / "jobs", .name = "zr"}) {
    std::string error;
    if (!cupsd.Start()) {
        skip = cupsd.error();
    } else if (!printer.Start(&error)) {
        skip = error;
    } else {
        uri = "socket://127.0.0.1:" + std::to_string(printer.port());
    }
}

} // namespace tsr::test
