#pragma once
// What a printer link knows of the job in hand.

#include <cstdint>
#include <optional>

namespace tsr {

struct JobReport {
    // The job's last block went out and the printer has every byte of it.
    bool delivered = false;
    // The printer took the job, then reset the connection instead of closing it.
    bool endedAbruptly = false;
    // Proof of printing: the printer reported the job cancelled.
    bool printerCancelled = false;
    // ... or printed, with this many pages.
    std::optional<std::uint32_t> printedPages;
};

} // namespace tsr
