// The device search's rules that need no network.
#include "discovery/SearchRules.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

ModelEntry Model(const char* name, std::vector<const char*> ports = {}) {
    ModelEntry m;
    m.modelName = name;
    for (const char* p : ports) {
        m.ports.push_back(PortEntry{FixedText<16>(p)});
    }
    return m;
}

// The tests below depend on these positions: 0 is the empty name, 1 is ZR520, 2 is Corvane ZR520
// and 3 is ZR5. The empty model name and the empty port name are there on purpose, because an
// empty text is a part and a prefix of every other text and would match everything unless it is
// skipped.
const SearchModels kModels = SearchModels::From(
    {Model(""), Model("ZR520", {"USB", ""}), Model("Corvane ZR520", {"usb://"}), Model("ZR5")});

TEST(SearchRules, BroadcastNeedsTheExactNameAnAddressOnlyAPart) {
    struct Case {
        const char* description;
        std::optional<std::uint16_t> exact;
        std::optional<std::uint16_t> inside;
    };
    // "Corvane ZR520" gives two different answers: the exact search finds entry 2, but the search
    // for a contained name stops at entry 1, since "ZR520" is also part of the text and stands
    // earlier in the table.
    const Case cases[] = {
        {"ZR520", 1, 1},
        {"ZR520 series", std::nullopt, 1}, // first in table order wins
        {"Corvane ZR520", 2, 1},
        {"zr520", std::nullopt, std::nullopt}, // case counts
        {"ZR5", 3, 3},
        {"", std::nullopt, std::nullopt}, // an empty model name matches nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExactModel(c.description, kModels), c.exact) << c.description;
        EXPECT_EQ(ModelInside(c.description, kModels), c.inside) << c.description;
    }
}

TEST(SearchRules, ResultArrayGrowsInStepsOfEight) {
    // The room is the next multiple of eight above the count, so at least one slot is free: 7
    // gives 8, but 8 already gives 16, and 60 gives 64.
    EXPECT_EQ(InitialRoom(0), 8u);
    EXPECT_EQ(InitialRoom(7), 8u);
    EXPECT_EQ(InitialRoom(8), 16u);
    EXPECT_EQ(InitialRoom(60), 64u);

    std::vector<PrinterEntry> entries;
    entries.reserve(InitialRoom(0));
    for (int i = 0; i < 9; ++i) {
        PrinterEntry e;
        e.ipAddress = {10, 0, 0, static_cast<std::uint8_t>(i)};
        AppendEntry(entries, e);
    }
    // The first eight entries fill the reserved room, and the ninth adds one step of eight.
    EXPECT_EQ(entries.capacity(), 16u);
    EXPECT_TRUE(HasAddress(entries, {10, 0, 0, 8}));
    EXPECT_FALSE(HasAddress(entries, {10, 0, 0, 9}));
}

TEST(SearchRules, ListedAddressesInListOrderAndBounded) {
    const auto range = [](Ipv4Address a, Ipv4Address b) { return AddressRange{a, b, 1}; };
    const auto single = [](Ipv4Address a) { return AddressRange{a, {9, 9, 9, 9}, 0}; };
    EXPECT_EQ(ListedAddresses({single({10, 0, 0, 9}), range({10, 0, 0, 254}, {10, 0, 1, 1}),
                               range({10, 0, 0, 5}, {10, 0, 0, 4})}),
              (std::vector<Ipv4Address>{
                  {10, 0, 0, 9}, {10, 0, 0, 254}, {10, 0, 0, 255}, {10, 0, 1, 0}, {10, 0, 1, 1}}))
        << "a single address ignores its end; a reversed range covers nothing";

    // A stored list may claim far more than the settings allow.
    const auto wide = ListedAddresses({range({0, 0, 0, 0}, {255, 255, 255, 255})});
    ASSERT_EQ(wide.size(), kMaxListedAddresses);
    EXPECT_EQ(wide.back(), (Ipv4Address{0, 0, 0, 254}));
    const auto top = ListedAddresses({range({255, 255, 255, 254}, {255, 255, 255, 255})});
    EXPECT_EQ(top.size(), 2u) << "the last address ends the range without wrapping";
    // Repeated addresses are not merged, so each of the 300 equal entries counts towards the
    // limit.
    EXPECT_EQ(ListedAddresses(std::vector<AddressRange>(300, single({10, 0, 0, 1}))).size(),
              kMaxListedAddresses);
}

TEST(SearchRules, QueuesAreSearchedByTheirPortsPrefix) {
    EXPECT_TRUE(PortIsSearched("USB001", kModels));
    EXPECT_TRUE(PortIsSearched("usb://Corvane/ZR520?serial=1", kModels));
    EXPECT_FALSE(PortIsSearched("socket://10.0.0.1", kModels)) << "an empty port name is no prefix";
    EXPECT_FALSE(PortIsSearched("LPT1:", kModels));
}

TEST(SearchRules, LocalStatusCompletesTheQueuesEntry) {
    PrinterEntry queue;
    queue.queueName = "zr";
    queue.portKind = PORT_LOCAL_USB;
    LocalStatusData status;
    status.manufacturer = "Corvane";
    status.model = "ZR520";
    // This bit is what sets hasHardDisk to 1 in the checks below.
    status.secondFlags = 0x10;

    struct Case {
        std::uint8_t firstFlags;
        std::uint16_t code;
        std::uint8_t device, printer;
        std::int32_t wantStatus;
        std::uint16_t wantOptions;
    };
    // With code 0 the device and printer values decide the status. Code 40000 takes precedence
    // over them: the pair 5/3 is an error in one row and power save in the next. Bit 0x02 of the
    // first flags adds 0x8 to the options, so 0x3 becomes 0xB.
    const Case cases[] = {
        {0x00, 0, 2, 3, STATUS_READY, 0x3},
        {0x02, 0, 3, 4, STATUS_READY, 0xB},
        {0x00, 0, 3, 1, STATUS_WARNING, 0x3},
        {0x00, 0, 5, 3, STATUS_ERROR, 0x3},
        {0x00, 40000, 5, 3, STATUS_POWER_SAVE, 0x3},
        {0x00, 0, 9, 3, STATUS_UNKNOWN, 0x3}, // outside the table: unknown, still kept
    };
    for (const Case& c : cases) {
        status.firstFlags = c.firstFlags;
        status.statusCode = c.code;
        status.deviceStatus = c.device;
        status.printerStatus = c.printer;
        const std::optional<PrinterEntry> entry = LocalPrinter(queue, status, kModels);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->status, c.wantStatus) << int(c.device) << "/" << int(c.printer);
        EXPECT_EQ(entry->optionBits, c.wantOptions);
        // Manufacturer and model are joined with a space and looked up as an exact name, which
        // gives entry 2. The queue name and port kind are carried over from the queue's own entry.
        EXPECT_EQ(entry->modelName, "Corvane ZR520");
        EXPECT_EQ(entry->modelIndex, 2);
        EXPECT_EQ(entry->hasHardDisk, 1);
        EXPECT_EQ(entry->queueName, "zr");
        EXPECT_EQ(entry->portKind, PORT_LOCAL_USB);
    }
    // The joined text is now " ZR520" with a leading space. A search for a contained name would
    // still find ZR520, so the empty result shows that the lookup is exact.
    status.manufacturer = "";
    EXPECT_FALSE(LocalPrinter(queue, status, kModels)) << "\" ZR520\" names no model";
}

} // namespace
} // namespace tsr
