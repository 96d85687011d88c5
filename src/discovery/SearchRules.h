#pragma once
// The rules of the device search that need no network: which model a
// description names, which addresses a search list covers, how the result
// array grows, and what a local queue's status block makes of its entry.

#include "app/Records.h"
#include "spooler/LocalStatus.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tsr {

// The result array grows in steps of this many entries.
inline constexpr std::size_t kResultStep = 8;
// A search list covers at most this many addresses (the search settings
// refuse more); a longer stored list, or a wider range, is cut here.
inline constexpr std::size_t kMaxListedAddresses = 255;
// A local status code that means the printer sleeps.
inline constexpr std::uint16_t kLocalPowerSaveCode = 40000;

// What the search threads need of the model table, copied so that a thread
// that was given up on still owns it.
struct SearchModels {
    std::vector<FixedText<256>> names; // in table order
    std::vector<FixedText<16>> ports;  // every port name of every model

    static SearchModels From(const std::vector<ModelEntry>& models);
};

// Broadcast answers: the first model whose name equals the description.
std::optional<std::uint16_t> ExactModel(std::string_view description, const SearchModels& models);
// Answers of a listed address: the first model whose name occurs in the description.
std::optional<std::uint16_t> ModelInside(std::string_view description, const SearchModels& models);

// Room for the first `count` entries: the next multiple of kResultStep above
// it (0 -> 8, 7 -> 8, 8 -> 16).
std::size_t InitialRoom(std::size_t count);
// Appends, growing the array by kResultStep entries when it is full.
void AppendEntry(std::vector<PrinterEntry>& entries, const PrinterEntry& entry);
bool HasAddress(const std::vector<PrinterEntry>& entries, const Ipv4Address& address);

// The addresses of the list in list order, each range in increasing order
// (an empty range when start is above end), at most kMaxListedAddresses.
std::vector<Ipv4Address> ListedAddresses(const std::vector<AddressRange>& list);

// A queue is asked for its status when its port name begins with a port
// name of a supported model.
bool PortIsSearched(std::string_view portName, const SearchModels& models);

// The queue's entry completed from its status block, or nothing when the
// printer's manufacturer and model ("%s %s") name no supported model.
std::optional<PrinterEntry> LocalPrinter(PrinterEntry queue, const LocalStatusData& status,
                                         const SearchModels& models);

} // namespace tsr
