#pragma once
// Virtual printers on loopback for tests that print through the real links,
// and the printers a user's profile holds.
//
// Shared raw port: as the setup file names one port for every printer, the
// printers of a program run share one. It is chosen free and may be taken
// before it is bound, so starting is tried a few times.
// Ports of their own: for print runs that make their own links.
// Marked printers: p0, p1, ... on 127.0.0.2, 127.0.0.3, ..., entered in a
// print run's settings as ZR520s printing one copy; LinksToMarkedPrinters
// reaches printer i at 127.0.0.(i + 2).

#include "app/SettingsStore.h"
#include "app/UserProfile.h"
#include "platform/RegistryStore.h"
#include "print/link/PrinterLink.h"
#include "snmp/SnmpClient.h"
#include "support/TestEnv.h"
#include "vprinter/VirtualPrinter.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tsr::test {

// `configs`, their addresses set, on one shared raw port; null when no
// attempt could bind the ports.
inline std::unique_ptr<vprinter::VirtualPrinters>
StartSharingOnePort(const std::filesystem::path& jobs,
                    std::vector<vprinter::PrinterConfig> configs) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::uint16_t raw = FreeTcpPort("127.0.0.2");
        for (auto& config : configs) {
            config.rawPort = raw;
        }
        auto printers =
            std::make_unique<vprinter::VirtualPrinters>(jobs, 0, kDefaultVendorEnterprise);
        if (raw != 0 && printers->Start(configs)) {
            return printers;
        }
    }
    return nullptr;
}

// `count` printers p0, p1, ... on 127.0.0.2, 127.0.0.3, ..., sharing one raw port.
inline std::unique_ptr<vprinter::VirtualPrinters>
StartLoopbackPrinters(const std::filesystem::path& jobs, std::size_t count) {
    std::vector<vprinter::PrinterConfig> configs(count);
    for (std::size_t i = 0; i < count; ++i) {
        configs[i].name = "p" + std::to_string(i);
        configs[i].address = "127.0.0." + std::to_string(i + 2);
    }
    return StartSharingOnePort(jobs, std::move(configs));
}

// One printer, "zr" at `address`, on a raw port of its own; null when its
// ports could not be bound.
inline std::unique_ptr<vprinter::VirtualPrinters>
StartOnePrinter(const std::filesystem::path& jobs, const std::string& address = "127.0.0.1") {
    vprinter::PrinterConfig config;
    config.name = "zr";
    config.address = address;
    config.rawPort = 0;
    auto printers = std::make_unique<vprinter::VirtualPrinters>(jobs, 0, kDefaultVendorEnterprise);
    return printers->Start({config}) ? std::move(printers) : nullptr;
}

// `configs` as the marked printers, each on a raw port of its own (their
// names, addresses and ports are set here).
inline bool StartMarkedPrinters(vprinter::VirtualPrinters& printers,
                                std::vector<vprinter::PrinterConfig> configs,
                                PrintSettings& settings, std::string* error) {
    for (std::size_t i = 0; i < configs.size(); ++i) {
        const auto last = static_cast<std::uint8_t>(i + 2);
        configs[i].name = "p" + std::to_string(i);
        configs[i].address = "127.0.0." + std::to_string(last);
        configs[i].rawPort = 0;
        PrinterEntry& p = settings.printers[i];
        p.modelName = "Corvane ZR520";
        p.ipAddress = {127, 0, 0, last};
        p.portName = configs[i].address;
        p.output = 1;
        p.copies = 1;
    }
    settings.printerCount = static_cast<std::uint16_t>(configs.size());
    return printers.Start(configs, error);
}

// `count` plain marked printers.
inline bool StartMarkedPrinters(vprinter::VirtualPrinters& printers, std::size_t count,
                                PrintSettings& settings, std::string* error) {
    return StartMarkedPrinters(printers, std::vector<vprinter::PrinterConfig>(count), settings,
                               error);
}

// SNMP questions to the printers' agent, given up after `timeout`; the
// community from the companion file in `configHome` (none there: the default).
inline SnmpSettings
LoopbackSnmp(const vprinter::VirtualPrinters& printers, const std::filesystem::path& configHome,
             std::chrono::milliseconds timeout = std::chrono::milliseconds(200)) {
    SnmpSettings snmp;
    snmp.agentPort = printers.snmpPort();
    snmp.timeout = timeout;
    snmp.community.configHome = configHome;
    return snmp;
}

// Changes the transport settings of the link to marked printer `index`.
using TransportChange = std::function<void(TransportSettings&, std::size_t index)>;

// Links that reach each marked printer on its own port, without the pause
// between blocks, and with `change` made.
inline LinkFactory LinksToMarkedPrinters(vprinter::VirtualPrinters& printers, SnmpSettings snmp,
                                         TransportChange change = {}) {
    return [&printers, snmp, change](const PrintTarget& target, MessageLoop& loop,
                                     TargetHandle notify) {
        const std::size_t index = target.address[3] - 2u;
        TransportSettings transport;
        transport.blockPause = std::chrono::milliseconds(0);
        transport.rawPort = printers.raw(index).port();
        if (change) {
            change(transport, index);
        }
        return MakePrinterLink(target, loop, notify, transport, snmp);
    };
}

// The user's profile in `registry` holds the ZR520s at `addresses`, each
// printing one copy.
inline void StorePrinters(const std::filesystem::path& registry,
                          const std::vector<Ipv4Address>& addresses) {
    UserProfile profile(RegistryStore(registry), "Corvane", "TSR");
    SettingsStore store(profile, kDefaultPasswordKey, "English.ini", [] { return true; });
    PrintSettings stored;
    stored.printersChanged = 1;
    for (const Ipv4Address& address : addresses) {
        PrinterEntry& p = stored.printers[stored.printerCount++];
        p.modelName = "Corvane ZR520";
        p.ipAddress = address;
        p.output = 1;
        p.copies = 1;
    }
    store.SavePrinters(stored);
}

// The user's profile in `registry` holds one printer, the ZR520 at
// `address`, and asks for no main dialog: the program prints at once.
inline bool StoreLoopbackPrinter(const std::filesystem::path& registry,
                                 Ipv4Address address = {127, 0, 0, 1}) {
    StorePrinters(registry, {address});
    return UserProfile(RegistryStore(registry), "Corvane", "TSR")
        .WriteFlag("", "ShowDialog", false);
}

} // namespace tsr::test
