/*
 * Holds the search dialog's logic apart from its windows: time estimates, address-list rows, the
 * time-out box, and the filtering and sorting of found printers. The functions work on their
 * arguments alone and keep no state. Rows go out through AddressRowText and come back through
 * ParseAddressRow, and CheckNewAddress decides whether a new entry fits beside the listed ones. A
 * printer's identity depends on its kind throughout: the IP address for a network printer, names
 * for a local queue.
 */
#include "discovery/SearchDialogRules.h"

#include "discovery/SearchRules.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace tsr {

int EstimatedSearchSeconds(const SearchRequest& request) {
    const int timeout = request.timeout;
    int seconds = timeout;
    if (request.useIpOption == 1) {
        // The division truncates before the 4 is added. With a time-out of 3 and 254 addresses,
        // 254 * 8 / 250 is 8, plus 4 is 12, times 3 gives 36 seconds.
        seconds = timeout * (request.addressTotal * 8 / 250 + 4);
    }
    // A time-out of 1 without the address list is still estimated at 4 seconds.
    return std::max(seconds, 4);
}

int EstimatedSearchTicks(const SearchRequest& request) {
    // Multiplying first keeps the fraction of a second that dividing first would lose.
    return EstimatedSearchSeconds(request) * 1000 / kSearchTickMs;
}

std::uint32_t AddressCount(const AddressRange& entry) {
    if (entry.useEnd != 1) {
        return 1;
    }
    const std::uint32_t start = Ipv4ToHost(entry.start);
    const std::uint32_t end = Ipv4ToHost(entry.end);
    return end < start ? 0 : end - start + 1;
}

std::uint32_t AddressTotal(std::span<const AddressRange> list) {
    // Summed in 64 bits and capped at the end, so several wide ranges cannot wrap round to a small
    // total.
    std::uint64_t total = 0;
    for (const AddressRange& entry : list) {
        total += AddressCount(entry);
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX));
}

namespace {

std::string Padded(const Ipv4Address& a) {
    char text[20];
    std::snprintf(text, sizeof text, "%3d.%3d.%3d.%3d", a[0], a[1], a[2], a[3]);
    return text;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// Reads four parts, each up to the next dot and the last up to the end of the text. Spaces around
// a part are allowed, as Padded writes them; an empty part, other characters or a value above 255
// reject the whole address. In "1.2.3.4.5" the last part is "4.5", where the number stops at the
// dot, so it fails.
std::optional<Ipv4Address> ParsePadded(std::string_view text) {
    Ipv4Address address{};
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = i < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view part = Trim(text.substr(0, dot));
        int value = -1;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || value < 0 ||
            value > 255) {
            return std::nullopt;
        }
        address[i] = static_cast<std::uint8_t>(value);
        text.remove_prefix(i < 3 ? dot + 1 : dot);
    }
    return address;
}

bool SameEntry(const AddressRange& a, const AddressRange& b) {
    // Any useEnd other than 1 means a single address, so the flags are compared by meaning, and a
    // leftover end address is ignored below.
    if ((a.useEnd == 1) != (b.useEnd == 1)) {
        return false;
    }
    return a.start == b.start && (a.useEnd != 1 || a.end == b.end);
}

} // namespace

std::string AddressRowText(const AddressRange& entry) {
    if (entry.useEnd == 1) {
        return Padded(entry.start) + " - " + Padded(entry.end);
    }
    return Padded(entry.start);
}

std::optional<AddressRange> ParseAddressRow(std::string_view text) {
    AddressRange entry;
    const std::size_t dash = text.find('-');
    // Without a dash `dash` is npos, and substr then takes the whole text as a single address.
    const auto start = ParsePadded(text.substr(0, dash));
    if (!start) {
        return std::nullopt;
    }
    entry.start = *start;
    if (dash != std::string_view::npos) {
        const auto end = ParsePadded(text.substr(dash + 1));
        if (!end) {
            return std::nullopt;
        }
        entry.end = *end;
        entry.useEnd = 1;
    }
    return entry;
}

// The order of the tests decides which verdict is given when several apply: an entry's own width
// first, then a list already over the limit, then a duplicate, then the new sum. A duplicate in a
// full list is thus reported as Same rather than TooMany.
AddressVerdict CheckNewAddress(std::span<const AddressRange> list, std::uint32_t total,
                               const AddressRange& entry) {
    const std::uint32_t count = AddressCount(entry);
    if (count == 0 || count > kMaxSearchAddresses) {
        return AddressVerdict::TooWide;
    }
    if (total > kMaxSearchAddresses) {
        return AddressVerdict::TooMany;
    }
    if (std::any_of(list.begin(), list.end(),
                    [&](const AddressRange& listed) { return SameEntry(listed, entry); })) {
        return AddressVerdict::Same;
    }
    // Neither number exceeds kMaxSearchAddresses at this point, so a huge range or total has been
    // turned away before the addition.
    if (total + count > kMaxSearchAddresses) {
        return AddressVerdict::TooMany;
    }
    return AddressVerdict::Accepted;
}

// Reads the leading digits and stops at the first other character: "12s" gives 12, while an empty
// text or " 5" gives 0. Large numbers wrap, so "65537" gives 1.
std::uint16_t TimeoutValue(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        // Modulo 2^16 at every step: the same 16 bits as the whole number's.
        value = (value * 10 + static_cast<std::uint32_t>(c - '0')) % 65536;
    }
    return static_cast<std::uint16_t>(value);
}

// Sets `rewrite` when the box must show another text and `accepted` when the typed value itself is
// usable. Zero and values above the maximum only rewrite the box. A value in range can do both:
// "05" is accepted as 5 and rewritten as "5", given that 5 is within the maximum.
TimeoutBoxFix FixTimeoutText(std::string_view text) {
    const std::uint16_t value = TimeoutValue(text);
    TimeoutBoxFix fix;
    if (value == 0) {
        fix.rewrite = std::to_string(kMinTimeout);
    } else if (value > kMaxTimeout) {
        fix.rewrite = std::to_string(kMaxTimeout);
    } else {
        fix.accepted = value;
        const std::string plain = std::to_string(value);
        if (plain != text) {
            fix.rewrite = plain;
        }
    }
    return fix;
}

std::string PortText(const PrinterEntry& entry) {
    if (!entry.isLocal()) {
        return entry.portName.str();
    }
    return entry.portName.str() + " (" + entry.queueName.str() + ")";
}

// A local queue and a network printer never match, even with equal names. For network printers the
// address alone counts, so a changed model name or location does not make the printer look new.
bool IsSelected(const PrinterEntry& entry, std::span<const PrinterEntry> selected) {
    return std::any_of(selected.begin(), selected.end(), [&](const PrinterEntry& chosen) {
        if (entry.isLocal() != chosen.isLocal()) {
            return false;
        }
        if (!entry.isLocal()) {
            return chosen.ipAddress == entry.ipAddress;
        }
        return chosen.modelName == entry.modelName && chosen.portName == entry.portName &&
               chosen.queueName == entry.queueName;
    });
}

std::vector<PrinterEntry> UsableFound(std::span<const PrinterEntry> result,
                                      std::span<const PrinterEntry> selected) {
    std::vector<PrinterEntry> found;
    found.reserve(InitialRoom(result.size()));
    for (const PrinterEntry& entry : result) {
        // An empty model name marks a device that stopped answering during the status questions.
        if (!entry.modelName.empty() && !IsSelected(entry, selected)) {
            found.push_back(entry);
        }
    }
    return found;
}

// Rebuilds the found list from the backup, leaving out nameless entries and printers that are in
// `stored`.
std::vector<PrinterEntry> FoundAfterCancel(std::span<const PrinterEntry> backup,
                                           std::span<const PrinterEntry> stored) {
    std::vector<PrinterEntry> found;
    for (const PrinterEntry& entry : backup) {
        const bool isStored =
            std::any_of(stored.begin(), stored.end(), [&](const PrinterEntry& printer) {
                if (entry.isLocal() != printer.isLocal()) {
                    return false;
                }
                // Local queues are matched by model and port here, without the queue name that
                // IsSelected also compares.
                return entry.isLocal() ? printer.modelName == entry.modelName &&
                                             printer.portName == entry.portName
                                       : printer.ipAddress == entry.ipAddress;
            });
        if (!entry.modelName.empty() && !isStored) {
            found.push_back(entry);
        }
    }
    return found;
}

namespace {
// Reduces a comparison of any size to -1, 0 or 1, so callers can rely on these values.
int Sign(int value) {
    return (value > 0) - (value < 0);
}
int CompareText(std::string_view a, std::string_view b) {
    return Sign(a.compare(b));
}
} // namespace

int CompareFound(const PrinterEntry& a, const PrinterEntry& b, int column,
                 const TextCompareFn& compare, const StatusTextFn& statusText) {
    switch (column) {
    case 0:
        return Sign(compare(a.modelName, b.modelName));
    case 1:
        return Sign(compare(a.location, b.location));
    case 2:
        if (!a.isLocal() && !b.isLocal()) {
            const std::uint32_t left = Ipv4ToHost(a.ipAddress);
            const std::uint32_t right = Ipv4ToHost(b.ipAddress);
            return left < right ? -1 : (left > right ? 1 : 0);
        }
        if (const int byPort = Sign(compare(a.portName, b.portName)); byPort != 0) {
            return byPort;
        }
        return Sign(compare(a.queueName, b.queueName));
    case 3:
        // Equal states return early, without asking for their texts.
        if (a.status == b.status) {
            return 0;
        }
        // The arguments are swapped, so this column sorts by status text in descending order.
        return CompareText(statusText(b.status), statusText(a.status));
    default:
        return 1;
    }
}

} // namespace tsr
