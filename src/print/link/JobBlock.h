#pragma once
// Where a block handed to a printer link stands in its job. After the last
// block a network link ends the connection in order and reports the block as
// handed over only once the printer has closed its side: only then has the
// printer taken the whole job.

#include <cstdint>

namespace tsr {

enum class JobBlock : std::uint8_t { Part, Last };

} // namespace tsr
