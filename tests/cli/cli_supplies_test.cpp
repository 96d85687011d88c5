// The supplies part of `tessera status` on a terminal: a bar beside each
// share, none where the printer says no more than "some remaining".

#include "app/DialogTexts.h"
#include "cli/CliSupplies.h"

#include <gtest/gtest.h>

namespace tsr::cli {
namespace {

TEST(CliSupplies, BarsOnATerminalLinedUpWithTheOtherFacts) {
    TextCatalogue catalogue("English.ini");
    catalogue.file().Load();
    const MessageTextFn text = [&](std::string_view key) { return catalogue.Message(key); };
    PrinterSupplies s;
    s.supplies = {SupplyEntry{"1.1", "Black toner", 3, 21, 19, 100, 4},
                  SupplyEntry{"1.2", "", 3, 9, 19, 100, 55},
                  SupplyEntry{"1.3", "Waste toner box", 4, 4, 19, -2, -3}};
    s.alertTableRead = true;
    EXPECT_EQ(SupplyLines(s, text, SupplyBars::On),
              (std::vector<std::string>{
                  "Supplies:    Black toner      [----------] 4%",
                  "             Supply 2         [#####-----] 55%",
                  "             Waste toner box  some remaining",
                  "Page count:  not reported",
                  "Alerts:      none",
              }));
}

} // namespace
} // namespace tsr::cli
