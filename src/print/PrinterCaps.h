#pragma once
// What the printer link found out about a printer before the first job; the
// job composer reads it for admission, copies and the PDF password line.

namespace tsr {

struct PrinterCaps {
    bool hardDisk = false;
    bool pdfInterpreter = false;
    bool pdfPassword = false; // accepts a PDF password in the job header
};

} // namespace tsr
