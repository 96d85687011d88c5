/*
 * Shares a print's copies over the checked rows, keeping row order and count.
 */
#include "app/CopyDistribution.h"

#include <algorithm>

namespace tsr {

std::vector<int> DistributeCopies(const std::vector<bool>& checked, int total, CopyMode mode) {
    const auto n = static_cast<int>(std::count(checked.begin(), checked.end(), true));
    std::vector<int> copies(checked.size(), 0);
    int served = 0;
    for (std::size_t i = 0; i < checked.size(); ++i) {
        if (!checked[i]) {
            continue;
        }
        if (mode == CopyMode::Delivery) {
            copies[i] = total;
        } else {
            // Five copies over three checked rows give 2, 2, 1; n is at least 1 here.
            copies[i] = total / n + (served < total % n ? 1 : 0);
            ++served;
        }
    }
    return copies;
}

} // namespace tsr
