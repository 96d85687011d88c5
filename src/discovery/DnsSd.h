#pragma once
// Printers that announce themselves by multicast DNS service discovery: the
// source the device search asks beside its broadcast, when the setup file
// (`[Search] DnsSd=1`) or the command line turns it on.
//
// A source browses the printers' service types, resolves each service to
// its IPv4 address and hands back the addresses, each once, in the order
// they resolved. The search then asks every address as it asks a listed
// one; nothing here trusts an announcement to be a supported printer.
//
// A browse ends at the first of: every browser has reported what it knows
// and every service found is resolved; `limits.time` has passed;
// `limits.maxServices` services were resolved (or failed to); `stop` is set.
// When the source cannot browse (no daemon, no bus, the daemon went away),
// the result says why, beside any address found before; the rest of the
// search goes on.
//
// Threads: Browse runs on the calling thread (a search worker) and returns
// only when the browse is over; a source may browse on several threads at
// once. The rules below are pure.

#include "platform/Ipv4.h"
#include "platform/PrivateProfile.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tsr {

// The raw port's service first; many printers announce IPP and LPD too.
inline constexpr std::array<std::string_view, 3> kDnsSdServiceTypes = {
    "_pdl-datastream._tcp", "_printer._tcp", "_ipp._tcp"};
// Services resolved in one browse at most; an office with more printers than
// this announcing at once is asked by its address list.
inline constexpr std::size_t kMaxDnsSdServices = 255;

struct DnsSdLimits {
    std::chrono::milliseconds time{3000};
    std::size_t maxServices = kMaxDnsSdServices;
};

enum class DnsSdProblem {
    None,
    NoDaemon, // no Avahi daemon on the system bus (or no system bus)
    NoAnswer, // the browse did not end within its time (the search gave up on it)
    Failed,   // anything else; `detail` says what
};

struct DnsSdBrowse {
    std::vector<Ipv4Address> addresses;
    DnsSdProblem problem = DnsSdProblem::None;
    std::string detail; // the daemon's or library's own words, for Failed
};

// What the search tells its window when DNS-SD was on but unavailable.
struct DnsSdNote {
    DnsSdProblem problem = DnsSdProblem::None;
    std::string detail;
};

class IDnsSdSource {
public:
    virtual ~IDnsSdSource() = default;
    virtual DnsSdBrowse Browse(const DnsSdLimits& limits, const std::atomic<bool>& stop) const = 0;
};

// `[Search] DnsSd=1` of the setup file; anything else (absent as shipped) is off.
bool DnsSdEnabled(const ProfileContents& setup);

// An announced address the search may ask: a unicast host address, not
// "this network" (0/8), loopback (127/8), multicast or above (224/3), which
// would ask some other host or many.
bool IsAskableAnnouncement(const Ipv4Address& address);

// Appends `address` when it is askable and not yet in `addresses`.
void AddAnnouncedAddress(std::vector<Ipv4Address>& addresses, const Ipv4Address& address);

// What a browse's problem means, in English, for the command line's line
// "DNS-SD unavailable: <text>" (the windows take theirs from the language file).
std::string DnsSdProblemText(DnsSdProblem problem, std::string_view detail);

} // namespace tsr
