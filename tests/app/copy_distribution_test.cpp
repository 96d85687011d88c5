// The sharing of copies over the marked printers, as the first-start split
// and the main window's copies panel both use it.

#include "app/CopyDistribution.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

TEST(CopyDistribution, TandemSharesAndDeliveryRepeats) {
    struct Case {
        std::vector<bool> checked;
        int total;
        CopyMode mode;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{true, true, true}, 7, CopyMode::Tandem, {3, 2, 2}},
        {{true, true, true}, 2, CopyMode::Tandem, {1, 1, 0}},
        {{true, false, true, true}, 7, CopyMode::Tandem, {3, 0, 2, 2}},
        {{true, true, true}, 8, CopyMode::Tandem, {3, 3, 2}},
        {{false, false}, 5, CopyMode::Tandem, {0, 0}},
        {{true, false, true}, 4, CopyMode::Delivery, {4, 0, 4}},
        {{}, 3, CopyMode::Tandem, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DistributeCopies(c.checked, c.total, c.mode), c.expected) << c.total << " copies";
    }
}

} // namespace
} // namespace tsr
