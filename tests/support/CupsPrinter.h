#pragma once
// A private CUPS scheduler whose queues print on a virtual printer's raw port
// (socket://127.0.0.1:PORT), for tests of the local-queue transport.

#include "support/PrivateCupsd.h"
#include "vprinter/RawPort.h"

#include <string>

namespace tsr::test {

struct CupsPrinter {
    CupsPrinter(); // starts both; `skip` says why when that failed

    PrivateCupsd cupsd;
    vprinter::RawPort printer;
    std::string uri;  // the printer's device URI
    std::string skip; // empty when ready
};

} // namespace tsr::test
