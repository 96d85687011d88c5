#pragma once
// Outcome of one file on one printer, as the result window shows it.

#include <cstdint>

namespace tsr {

enum PrintResultCode : std::uint16_t {
    RESULT_SENT = 0,
    RESULT_CANCELLED = 1,
    RESULT_NO_HARD_DISK = 2,
    RESULT_NOT_SUPPORTED = 3,
    RESULT_OPEN_ERROR = 4,
    RESULT_TOO_LARGE = 5,
    // The printer at the stored address reports another serial number than
    // the one stored with it: nothing was sent there.
    RESULT_OTHER_PRINTER = 6,
};

} // namespace tsr
