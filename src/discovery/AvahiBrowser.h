#pragma once
// The DNS-SD source of the program: the system's Avahi daemon, reached over
// the D-Bus system bus (DBUS_SYSTEM_BUS_ADDRESS moves it, as for every Avahi
// client) through libavahi-client.
//
// Each browse makes its own client on its own simple poll and runs that poll
// on the calling thread, so every Avahi callback runs there and nothing of
// Avahi is shared between threads. It browses the printers' service types
// over IPv4 on every interface the daemon watches and resolves each service
// seen to its IPv4 address (see DnsSd.h for when it ends). The poll sleeps
// at most kStopCheck at a time, so `stop` is seen that soon; a daemon that
// hangs inside one of the client's D-Bus calls can hold a browse longer,
// which is why the search waits for it only a bounded time.
//
// Threads: Browse on any thread, several at once.

#include "discovery/DnsSd.h"

namespace tsr {

class CAvahiBrowser final : public IDnsSdSource {
public:
    static constexpr std::chrono::milliseconds kStopCheck{100};

    DnsSdBrowse Browse(const DnsSdLimits& limits, const std::atomic<bool>& stop) const override;
};

} // namespace tsr
