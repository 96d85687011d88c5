/*
 * Decides which models, addresses and local queues belong in a search, using only the data passed
 * in. SearchModels::From flattens the model table first, and the matching functions then work on
 * that copy. A match is returned as a position in names, which equals the position in the model
 * table, so the order must be kept.
 */
#include "discovery/SearchRules.h"

#include "snmp/DeviceQueries.h"

#include <algorithm>

namespace tsr {
namespace {

// A model with an empty name would match every description.
template <class Matches>
std::optional<std::uint16_t> FirstModel(const SearchModels& models, Matches matches) {
    for (std::size_t i = 0; i < models.names.size(); ++i) {
        if (!models.names[i].empty() && matches(models.names[i].view())) {
            return static_cast<std::uint16_t>(i);
        }
    }
    return std::nullopt;
}

} // namespace

SearchModels SearchModels::From(const std::vector<ModelEntry>& models) {
    SearchModels out;
    for (const ModelEntry& model : models) {
        out.names.push_back(model.modelName);
        for (const PortEntry& port : model.ports) {
            out.ports.push_back(port.name);
        }
    }
    return out;
}

std::optional<std::uint16_t> ExactModel(std::string_view description, const SearchModels& models) {
    return FirstModel(models, [&](std::string_view name) { return name == description; });
}

std::optional<std::uint16_t> ModelInside(std::string_view description, const SearchModels& models) {
    // The first hit in table order wins, not the longest: with "P1" listed before "P10", the
    // description "P10 v2" gives "P1".
    return FirstModel(models, [&](std::string_view name) {
        return description.find(name) != std::string_view::npos;
    });
}

std::size_t InitialRoom(std::size_t count) {
    // The added step leaves at least one free place even at an exact multiple: 16 / 8 + 1 = 3, so
    // 24.
    return (count / kResultStep + 1) * kResultStep;
}

void AppendEntry(std::vector<PrinterEntry>& entries, const PrinterEntry& entry) {
    // Reserving first replaces the library's own growth factor with a fixed step, for example 16
    // to 24. It moves the elements, so `entry` must not refer to one of them.
    if (entries.size() == entries.capacity()) {
        entries.reserve(entries.capacity() + kResultStep);
    }
    entries.push_back(entry);
}

bool HasAddress(const std::vector<PrinterEntry>& entries, const Ipv4Address& address) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const PrinterEntry& e) { return e.ipAddress == address; });
}

std::vector<Ipv4Address> ListedAddresses(const std::vector<AddressRange>& list) {
    std::vector<Ipv4Address> out;
    for (const AddressRange& range : list) {
        const std::uint32_t first = Ipv4ToHost(range.start);
        // Counted in 64 bits: a range may end at 255.255.255.255.
        const std::uint64_t last = range.useEnd == 1 ? Ipv4ToHost(range.end) : first;
        for (std::uint64_t a = first; a <= last; ++a) {
            if (out.size() == kMaxListedAddresses) {
                return out;
            }
            out.push_back(Ipv4FromHost(static_cast<std::uint32_t>(a)));
        }
    }
    return out;
}

bool PortIsSearched(std::string_view portName, const SearchModels& models) {
    return std::any_of(models.ports.begin(), models.ports.end(), [&](const FixedText<16>& port) {
        // An empty port name would be a prefix of everything. A port name shorter than the model's
        // cannot match, as substr then returns only what there is.
        return !port.empty() && portName.substr(0, port.size()) == port.view();
    });
}

std::optional<PrinterEntry> LocalPrinter(PrinterEntry queue, const LocalStatusData& status,
                                         const SearchModels& models) {
    const std::string name = status.manufacturer.str() + " " + status.model.str();
    const std::optional<std::uint16_t> model = ExactModel(name, models);
    if (!model) {
        return std::nullopt;
    }
    queue.modelName = name;
    queue.modelIndex = *model;
    queue.hasHardDisk = status.hasHardDisk() ? 1 : 0;
    // The flag adds bit 0x8 to the base value: 0x3 becomes 0xB.
    queue.optionBits = (status.firstFlags & 0x2) != 0 ? 0xB : 0x3;
    // The sleep code is tested first and overrides whatever the device and printer status would
    // map to.
    queue.status = status.statusCode == kLocalPowerSaveCode
                       ? STATUS_POWER_SAVE
                       : MapDeviceStatus(status.deviceStatus, status.printerStatus).status;
    return queue;
}

} // namespace tsr
