#pragma once
// A private Avahi daemon for DNS-SD tests, inside the test's own network
// namespace (support/TestNetns.h) only: Start refuses anywhere else, so
// nothing is ever browsed or announced on a real network.
//
// It runs its own D-Bus system bus (dbus-daemon with a configuration of its
// own, socket in a fresh temp folder) and avahi-daemon as root without
// chroot, with a configuration of its own that watches the namespace's two
// test interfaces over IPv4, and with a private mount namespace whose /run
// is an empty tmpfs (its PID file and socket land there, and the host's
// system bus socket is out of its sight). Clients reach it by
// DBUS_SYSTEM_BUS_ADDRESS = busAddress().
//
// Printers are announced with avahi-publish: an address record for a host
// name, and services on that host. Every process is started here and stopped
// by its PID (publishers first, then the daemon, then the bus); each also
// ends when the thread that started it ends, so a test that dies leaves
// none behind. Start and publish from the test's main thread.

#include "support/TestEnv.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tsr::test {

class PrivateAvahi {
public:
    PrivateAvahi() = default;
    ~PrivateAvahi();
    PrivateAvahi(const PrivateAvahi&) = delete;
    PrivateAvahi& operator=(const PrivateAvahi&) = delete;

    // dbus-daemon, avahi-daemon and avahi-publish are installed.
    static bool Available();

    // Starts only the bus: a system without the Avahi daemon.
    bool StartBus();
    // The bus (when not yet up) and the daemon; waits until the daemon runs.
    bool Start();
    void Stop();

    std::string busAddress() const;
    const std::string& error() const { return error_; }

    // `host` (without ".local") at `address`.
    bool PublishHost(const std::string& host, const std::string& address);
    // Service `name` of `type` on `host` (published with PublishHost).
    bool PublishService(const std::string& name, const std::string& type, const std::string& host,
                        std::uint16_t port);
    // Waits until every record published so far is established (the
    // daemon probes each name for a while: they are probed together).
    bool WaitForAnnouncements();

private:
    int Spawn(const std::vector<std::string>& argv, const std::string& log);
    bool WaitForLine(int pid, const std::string& log, const std::string& line);
    bool Publish(const std::vector<std::string>& argv);

    TempDir dir_;
    std::string error_;
    int bus_ = -1;
    int daemon_ = -1;
    struct Publisher {
        int pid = -1;
        std::string log;
    };
    std::vector<Publisher> publishers_;
};

} // namespace tsr::test
