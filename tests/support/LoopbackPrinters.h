#pragma once
// Virtual printers on 127.0.0.2, 127.0.0.3, ... that share one raw port, as
// the setup file names one port for every printer. The port is chosen free and
// may be taken before it is bound, so starting is tried a few times.

#include "discovery/SnmpClient.h"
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

} // namespace tsr::test
