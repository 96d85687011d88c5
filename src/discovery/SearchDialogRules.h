#pragma once
// The rules of the searching, search-settings and select-printer windows that
// need no window: the search time estimate, the address list's rows and
// limits, the time-out box, which found printers are already selected, and
// the order of the found list. Pure functions; any thread.

#include "app/Records.h"
#include "discovery/SearchEngine.h" // SearchRequest

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tsr {

// --- Searching window

// Estimated seconds of a search: T x (A x 8 / 250 + 4) with the address
// list, T without it; at least 4.
int EstimatedSearchSeconds(const SearchRequest& request);
inline constexpr int kSearchTickMs = 500;
// Progress ticks (one per kSearchTickMs) the estimate lasts.
int EstimatedSearchTicks(const SearchRequest& request);

// --- Search settings: the address list

// Neither one range nor the whole list may cover more addresses than this.
inline constexpr std::uint32_t kMaxSearchAddresses = 255;
inline constexpr int kMinTimeout = 1;
inline constexpr int kMaxTimeout = 60;

// Addresses an entry covers: end - start + 1 for a range (0 when reversed),
// 1 for a single address.
std::uint32_t AddressCount(const AddressRange& entry);
std::uint32_t AddressTotal(std::span<const AddressRange> list);

// "%3d.%3d.%3d.%3d", or two of them joined by " - " for a range.
std::string AddressRowText(const AddressRange& entry);
// The entry a row text stands for: split at "-" (a range), each side four
// dot-separated decimal numbers (blanks allowed, each 0..255).
std::optional<AddressRange> ParseAddressRow(std::string_view text);

enum class AddressVerdict { Accepted, TooWide, Same, TooMany };
// Whether `entry` may join `list`, whose addresses number `total`: a range
// that is reversed or wider than 255 is TooWide; then a list already above
// 255, an entry of the same kind with the same addresses (Same), a total that
// would pass 255 (TooMany).
AddressVerdict CheckNewAddress(std::span<const AddressRange> list, std::uint32_t total,
                               const AddressRange& entry);

// The time-out box after a change: the text to write back (when it must
// change) and the value to keep (when the text is a valid time-out). 0 or
// empty -> "1"; above 60 -> "60"; "07" -> "7" (kept as 7).
struct TimeoutBoxFix {
    std::optional<std::string> rewrite;
    std::optional<std::uint16_t> accepted;
};
TimeoutBoxFix FixTimeoutText(std::string_view text);
// The box's value as the OK button reads it: the digits as 16 bits.
std::uint16_t TimeoutValue(std::string_view text);

// --- Select printer

// Network: "a.b.c.d"; local: "port (queue)".
std::string PortText(const PrinterEntry& entry);

// A found entry is already selected: network, a selected network entry with
// the same address; local, one with the same model, port and queue.
bool IsSelected(const PrinterEntry& entry, std::span<const PrinterEntry> selected);

// What a search result leaves in the found list: entries with a model name
// that are not already selected, in order.
std::vector<PrinterEntry> UsableFound(std::span<const PrinterEntry> result,
                                      std::span<const PrinterEntry> selected);

// The found list after Cancel: the backup without entries lacking a model
// name and without the stored printers (network: same address; local: same
// model and port).
std::vector<PrinterEntry> FoundAfterCancel(std::span<const PrinterEntry> backup,
                                           std::span<const PrinterEntry> stored);

// Order of two found entries for column 0..3 (model, location, port,
// status): negative when `a` goes first in ascending order. Model, location
// and port texts compare with `compare` (the user's locale: < 0, 0 or > 0);
// ports of two network entries compare as numbers; status compares the texts
// of b against a byte by byte (highest text first), equal codes are equal.
using TextCompareFn = std::function<int(std::string_view, std::string_view)>;
using StatusTextFn = std::function<std::string(std::int32_t status)>;
int CompareFound(const PrinterEntry& a, const PrinterEntry& b, int column,
                 const TextCompareFn& compare, const StatusTextFn& statusText);

} // namespace tsr
