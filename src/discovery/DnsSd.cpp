/*
 * Holds the rules around a DNS-SD browse: whether it is switched on, which announced addresses are
 * kept, and how a problem reads in English. They share no state, and a source passes each resolved
 * address through AddAnnouncedAddress.
 */
#include "discovery/DnsSd.h"

#include <algorithm>

namespace tsr {

bool DnsSdEnabled(const ProfileContents& setup) {
    return setup.GetInt("Search", "DnsSd", 0) == 1;
}

bool IsAskableAnnouncement(const Ipv4Address& address) {
    return address[0] != 0 && address[0] != 127 && address[0] < 224;
}

void AddAnnouncedAddress(std::vector<Ipv4Address>& addresses, const Ipv4Address& address) {
    if (IsAskableAnnouncement(address) &&
        std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
        addresses.push_back(address);
    }
}

std::string DnsSdProblemText(DnsSdProblem problem, std::string_view detail) {
    switch (problem) {
    case DnsSdProblem::None:
        break;
    case DnsSdProblem::NoDaemon:
        return "the Avahi daemon is not running";
    case DnsSdProblem::NoAnswer:
        return "the Avahi daemon did not answer in time";
    case DnsSdProblem::Failed:
        // The fallback keeps a failure from reading like None, whose text is empty.
        return detail.empty() ? std::string("the browse failed") : std::string(detail);
    }
    return {};
}

} // namespace tsr
