// The search windows' rules without a window: time estimate, address list
// limits and rows, the time-out box, selection matching and found-list order.

#include "discovery/SearchDialogRules.h"
#include "support/SearchEntries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace tsr {
namespace {

using test::Range;
using test::Single;

PrinterEntry Network(Ipv4Address address, std::int32_t status = STATUS_READY) {
    return test::NetworkPrinter(address, status);
}
// The order here is model, port, queue, but the shared helper takes port, queue, model. All three
// are plain text, so a swapped pair would still compile.
PrinterEntry Local(std::string_view model, std::string_view port, std::string_view queue) {
    return test::LocalPrinter(port, queue, model);
}

TEST(SearchEstimate, TimeOutTimesListSizeWithAFloorOfFourSeconds) {
    struct Case {
        std::uint16_t timeout;
        std::int32_t useList;
        std::uint16_t total;
        int seconds;
    };
    // The divisions are in whole numbers. For 255 addresses, 255 x 8 = 2040, 2040 / 250 = 8, plus
    // 4 is 12, and 12 x 60 = 720. An empty list still costs the added 4, hence 3 x 4 = 12. In the
    // first row a time-out of 1 is raised to the floor of 4.
    const Case cases[] = {
        {1, 0, 0, 4},     // floor: 8 ticks
        {3, 1, 254, 36},  // 3 x (2032 / 250 + 4)
        {10, 0, 254, 10}, // the list is not searched: the time-out alone
        {3, 1, 0, 12},    {60, 1, 255, 720},
    };
    for (const Case& c : cases) {
        SearchRequest request;
        request.timeout = c.timeout;
        request.useIpOption = c.useList;
        request.addressTotal = c.total;
        EXPECT_EQ(EstimatedSearchSeconds(request), c.seconds) << c.timeout << "/" << c.total;
        // One second is two ticks, so the two estimates must stay in step.
        EXPECT_EQ(EstimatedSearchTicks(request), c.seconds * 2);
    }
}

TEST(SearchAddressList, VerdictsFollowTheWidthSameAndTotalRules) {
    const std::vector<AddressRange> none;
    // Both ends count, so .1 to .255 is 255 addresses, the widest entry accepted, and starting at
    // .0 makes it 256. A reversed range gets the same verdict as one that is too wide.
    EXPECT_EQ(CheckNewAddress(none, 0, Range({192, 168, 1, 1}, {192, 168, 1, 255})),
              AddressVerdict::Accepted); // 255
    EXPECT_EQ(CheckNewAddress(none, 0, Range({192, 168, 1, 0}, {192, 168, 1, 255})),
              AddressVerdict::TooWide); // 256
    EXPECT_EQ(CheckNewAddress(none, 0, Range({10, 0, 0, 9}, {10, 0, 0, 8})),
              AddressVerdict::TooWide); // reversed

    const std::vector<AddressRange> wide = {Range({10, 0, 0, 1}, {10, 0, 0, 200})};
    ASSERT_EQ(AddressTotal(wide), 200u);
    // The limit applies to the sum: 200 + 56 = 256 is refused, while 200 + 55 = 255 just fits.
    EXPECT_EQ(CheckNewAddress(wide, 200, Range({10, 0, 1, 1}, {10, 0, 1, 56})),
              AddressVerdict::TooMany);
    EXPECT_EQ(CheckNewAddress(wide, 200, Range({10, 0, 1, 1}, {10, 0, 1, 55})),
              AddressVerdict::Accepted);
    // The running total is an argument of its own and is not recounted from the list. The list
    // holds 200 addresses here, but with 255 passed in, even one more address is refused.
    EXPECT_EQ(CheckNewAddress(wide, 255, Single({10, 0, 2, 1})), AddressVerdict::TooMany);
    EXPECT_EQ(CheckNewAddress(wide, 256, Single({10, 0, 0, 1})), AddressVerdict::TooMany)
        << "a list already over the limit refuses before the same-entry test";

    const std::vector<AddressRange> single = {Single({10, 0, 0, 5})};
    EXPECT_EQ(CheckNewAddress(single, 1, Single({10, 0, 0, 5})), AddressVerdict::Same);
    EXPECT_EQ(CheckNewAddress(single, 1, Range({10, 0, 0, 5}, {10, 0, 0, 5})),
              AddressVerdict::Accepted)
        << "a range and a single address are never the same";
    const std::vector<AddressRange> ranged = {Range({10, 0, 0, 5}, {10, 0, 0, 9})};
    EXPECT_EQ(CheckNewAddress(ranged, 5, Range({10, 0, 0, 5}, {10, 0, 0, 9})),
              AddressVerdict::Same);
    EXPECT_EQ(CheckNewAddress(ranged, 5, Range({10, 0, 0, 5}, {10, 0, 0, 8})),
              AddressVerdict::Accepted);
}

TEST(SearchAddressList, RangesCountAcrossByteBoundaries) {
    // The count treats the address as one number: .1.250 to .1.255 is 6 and .2.0 to .2.5 is
    // another 6, which makes 12.
    EXPECT_EQ(AddressCount(Range({10, 0, 1, 250}, {10, 0, 2, 5})), 12u);
    EXPECT_EQ(AddressCount(Single({10, 0, 1, 250})), 1u);
}

TEST(SearchAddressList, RowTextsReadBackAsTheirEntries) {
    const AddressRange entries[] = {Single({10, 1, 0, 5}),
                                    Range({192, 168, 0, 1}, {192, 168, 1, 0}),
                                    Single({255, 255, 255, 255})};
    for (const AddressRange& entry : entries) {
        const std::string row = AddressRowText(entry);
        const auto back = ParseAddressRow(row);
        ASSERT_TRUE(back.has_value()) << row;
        EXPECT_EQ(back->useEnd, entry.useEnd);
        EXPECT_EQ(back->start, entry.start);
        // The row of a single address shows no end, so there is nothing to read back. The end is
        // compared for ranges alone.
        if (entry.useEnd == 1) {
            EXPECT_EQ(back->end, entry.end);
        }
    }
    // Each byte is padded with spaces to three characters, which keeps the columns aligned, and
    // the parser has to accept that padding.
    EXPECT_EQ(AddressRowText(Single({10, 1, 0, 5})), " 10.  1.  0.  5");
    EXPECT_EQ(AddressRowText(Range({10, 0, 0, 1}, {10, 0, 0, 20})),
              " 10.  0.  0.  1 -  10.  0.  0. 20");
    // An address with too few bytes, a byte above 255, a range with half an end and letters are
    // all refused as a whole, with no partial result.
    for (std::string_view bad : {"", "10.0.0", "10.0.0.256", "10.0.0.1 - 10.0", "a.b.c.d"}) {
        EXPECT_FALSE(ParseAddressRow(bad).has_value()) << bad;
    }
}

TEST(SearchTimeoutBox, TextsAreCorrectedAsTyped) {
    // rewrite is the text to put into the box, and no value leaves the box alone. accepted is the
    // time-out to take over. "75" is rewritten to "60" but accepts nothing, while "07" does both,
    // since its number was already in range.
    struct Case {
        std::string_view text;
        std::optional<std::string> rewrite;
        std::optional<std::uint16_t> accepted;
    };
    const Case cases[] = {
        {"75", "60", std::nullopt}, {"", "1", std::nullopt},
        {"0", "1", std::nullopt},   {"07", "7", 7},
        {"7", std::nullopt, 7},     {"60", std::nullopt, 60},
        {"61", "60", std::nullopt}, {"1", std::nullopt, 1},
    };
    for (const Case& c : cases) {
        const TimeoutBoxFix fix = FixTimeoutText(c.text);
        EXPECT_EQ(fix.rewrite, c.rewrite) << c.text;
        EXPECT_EQ(fix.accepted, c.accepted) << c.text;
    }
    // 65537 is 65536 + 1, so keeping the low 16 bits leaves 1.
    EXPECT_EQ(TimeoutValue("65537"), 1) << "16 bits";
}

TEST(SelectPrinterRules, SelectedMeansSameAddressOrSameLocalQueue) {
    const std::vector<PrinterEntry> selected = {
        Network({10, 0, 0, 5}), Local("Corvane ZR410", "usb://Corvane/ZR410", "Office")};
    EXPECT_TRUE(IsSelected(Network({10, 0, 0, 5}), selected));
    EXPECT_FALSE(IsSelected(Network({10, 0, 0, 6}), selected));
    EXPECT_TRUE(IsSelected(Local("Corvane ZR410", "usb://Corvane/ZR410", "Office"), selected));
    // Model and port agree and only the queue name differs, so two queues on one port count as
    // separate printers.
    EXPECT_FALSE(IsSelected(Local("Corvane ZR410", "usb://Corvane/ZR410", "Hall"), selected));

    PrinterEntry gone = Network({10, 0, 0, 9});
    gone.modelName = "";
    const std::vector<PrinterEntry> result = {Network({10, 0, 0, 5}), gone, Network({10, 0, 0, 7})};
    const std::vector<PrinterEntry> usable = UsableFound(result, selected);
    ASSERT_EQ(usable.size(), 1u);
    EXPECT_EQ(usable[0].portName, "10.0.0.7");
}

TEST(SelectPrinterRules, CancelDropsStoredPrintersAndDevicesThatStoppedAnswering) {
    PrinterEntry gone = Network({10, 0, 0, 9});
    gone.modelName = "";
    const std::vector<PrinterEntry> backup = {
        Network({10, 0, 0, 5}), gone, Local("Corvane ZR410", "usb://a", "Office"),
        Local("Corvane ZR410", "usb://b", "Hall"), Network({10, 0, 0, 7})};
    // A stored local printer matches on model and port alone.
    const std::vector<PrinterEntry> stored = {Network({10, 0, 0, 5}),
                                              Local("Corvane ZR410", "usb://a", "Other")};
    const std::vector<PrinterEntry> found = FoundAfterCancel(backup, stored);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].portName, "usb://b");
    EXPECT_EQ(found[1].portName, "10.0.0.7");
}

TEST(SelectPrinterRules, FoundListOrder) {
    // The status column sorts by these texts and not by the numeric codes, so changing a text here
    // changes the expected order below.
    const StatusTextFn status = [](std::int32_t code) {
        switch (code) {
        case STATUS_READY:
            return std::string("Ready");
        case STATUS_ERROR:
            return std::string("Error");
        default:
            return std::string("Warning");
        }
    };
    // Texts compare as the caller's locale says: here without case.
    const TextCompareFn text = [](std::string_view a, std::string_view b) {
        const auto lower = [](std::string_view s) {
            std::string t(s);
            std::transform(t.begin(), t.end(), t.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return t;
        };
        return lower(a).compare(lower(b));
    };
    PrinterEntry lower = Network({1, 1, 1, 1});
    lower.modelName = "corvane a";
    lower.location = "hall";
    PrinterEntry upper = Network({1, 1, 1, 2});
    upper.modelName = "CORVANE B";
    upper.location = "HALL";
    // The third argument picks the column: 0 is the model, 1 the location, 2 the port and 3 the
    // status. These two differ in the last letter of the model, but their locations differ only in
    // case, so column 1 reports them equal.
    EXPECT_LT(CompareFound(lower, upper, 0, text, status), 0);
    EXPECT_EQ(CompareFound(lower, upper, 1, text, status), 0);
    EXPECT_LT(CompareFound(Local("M", "usb://a", "q"), Local("M", "USB://B", "Q"), 2, text, status),
              0);
    EXPECT_EQ(CompareFound(Local("M", "usb://a", "q"), Local("M", "USB://A", "Q"), 2, text, status),
              0);
    // Ports of network printers by number, not by text.
    EXPECT_LT(CompareFound(Network({10, 0, 0, 5}), Network({192, 168, 0, 2}), 2, text, status), 0);
    EXPECT_LT(CompareFound(Network({9, 0, 0, 5}), Network({10, 0, 0, 5}), 2, text, status), 0);
    // Status: the higher text first in ascending order; equal codes are equal.
    EXPECT_LT(CompareFound(Network({1, 1, 1, 1}, STATUS_WARNING),
                           Network({1, 1, 1, 2}, STATUS_READY), 3, text, status),
              0);
    EXPECT_GT(CompareFound(Network({1, 1, 1, 1}, STATUS_ERROR), Network({1, 1, 1, 2}, STATUS_READY),
                           3, text, status),
              0);
    EXPECT_EQ(CompareFound(Network({1, 1, 1, 1}), Network({1, 1, 1, 2}), 3, text, status), 0);
    // Local against network: port text, then queue.
    EXPECT_LT(CompareFound(Local("M", "usb://a", "A"), Local("M", "usb://a", "B"), 2, text, status),
              0);
    EXPECT_GT(CompareFound(Local("M", "usb://a", "A"), Network({10, 0, 0, 1}), 2, text, status), 0);
}

} // namespace
} // namespace tsr
