#pragma once
// Virtual printers on 127.0.0.2, 127.0.0.3, ... that share one raw port, as
// the setup file names one port for every printer. The port is chosen free and
// may be taken before it is bound, so starting is tried a few times.
// And a profile whose stored printer is the one at 127.0.0.1.

#include "app/SettingsStore.h"
#include "app/UserProfile.h"
#include "snmp/SnmpClient.h"
#include "platform/RegistryStore.h"
#include "print/link/PrinterLink.h"
#include "support/TestEnv.h"
#include "vprinter/VirtualPrinter.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tsr::test {

// Null when no attempt could bind the ports.
inline std::unique_ptr<vprinter::VirtualPrinters>
StartLoopbackPrinters(const std::filesystem::path& jobs, std::size_t count) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::uint16_t raw = FreeTcpPort("127.0.0.2");
        std::vector<vprinter::PrinterConfig> configs(count);
        for (std::size_t i = 0; i < count; ++i) {
            configs[i].name = "p" + std::to_string(i);
            configs[i].address = "127.0.0." + std::to_string(i + 2);
            configs[i].rawPort = raw;
        }
        auto printers =
            std::make_unique<vprinter::VirtualPrinters>(jobs, 0, kDefaultVendorEnterprise);
        if (raw != 0 && printers->Start(configs)) {
            return printers;
        }
    }
    return nullptr;
}

// `count` virtual printers on 127.0.0.2, 127.0.0.3, ..., each on a raw port
// of its own, marked in `settings` as ZR520s printing one copy.
inline bool StartMarkedPrinters(vprinter::VirtualPrinters& printers, std::size_t count,
                                PrintSettings& settings, std::string* error) {
    std::vector<vprinter::PrinterConfig> configs(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto last = static_cast<std::uint8_t>(i + 2);
        configs[i].name = "p" + std::to_string(i);
        configs[i].address = "127.0.0." + std::to_string(last);
        configs[i].rawPort = 0;
        PrinterEntry& p = settings.printers[i];
        p.modelName = "Corvane ZR520";
        p.ipAddress = {127, 0, 0, last};
        p.output = 1;
        p.copies = 1;
    }
    settings.printerCount = static_cast<std::int32_t>(count);
    return printers.Start(configs, error);
}

// Links that reach each of those printers on its own port, without the
// pause between blocks.
inline LinkFactory LinksToMarkedPrinters(vprinter::VirtualPrinters& printers, SnmpSettings snmp) {
    return [&printers, snmp](const PrintTarget& target, MessageLoop& loop, TargetHandle notify) {
        TransportSettings transport;
        transport.blockPause = std::chrono::milliseconds(0);
        transport.rawPort = printers.raw(target.address[3] - 2u).port();
        return MakePrinterLink(target, loop, notify, transport, snmp);
    };
}

// The user's profile in `registry` holds one printer, the ZR520 at
// `address`, and asks for no main dialog: the program prints at once.
inline bool StoreLoopbackPrinter(const std::filesystem::path& registry,
                                 Ipv4Address address = {127, 0, 0, 1}) {
    UserProfile profile(RegistryStore(registry), "Corvane", "TSR");
    SettingsStore store(profile, kDefaultPasswordKey, "English.ini", [] { return true; });
    PrintSettings stored;
    stored.printersChanged = 1;
    PrinterEntry& p = stored.printers[stored.printerCount++];
    p.modelName = "Corvane ZR520";
    p.ipAddress = address;
    p.output = 1;
    p.copies = 1;
    store.SavePrinters(stored);
    return profile.WriteFlag("", "ShowDialog", false);
}

} // namespace tsr::test
