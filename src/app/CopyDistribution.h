#pragma once
// How the copies of a print are shared over the printers marked for it: the
// one rule of the run flow's first-start split and the main window's copies
// panel. Pure function; any thread.

#include <vector>

namespace tsr {

enum class CopyMode { Tandem, Delivery };

// Per row: Delivery gives every checked row `total`; Tandem shares `total`
// over the checked rows (the first total mod n get one more); unchecked rows
// get 0.
std::vector<int> DistributeCopies(const std::vector<bool>& checked, int total, CopyMode mode);

} // namespace tsr
