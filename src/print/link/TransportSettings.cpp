/*
 * Builds the transport settings from the setup file: port, pause and service path start at their
 * defaults and change only for a value that passes its check. Also supplies the real sleep used by
 * default.
 */
#include "print/link/TransportSettings.h"

#include <thread>

namespace tsr {

void RealSleep(std::chrono::milliseconds duration) {
    if (duration.count() > 0) {
        std::this_thread::sleep_for(duration);
    }
}

TransportSettings LoadTransportSettings(const ProfileContents& setup) {
    TransportSettings settings;
    const int port = setup.GetInt("Transport", "RawPort", kDefaultRawPort);
    // Checked while still an int: narrowed to 16 bits first, 65537 would pass as port 1.
    if (port >= 1 && port <= 65535) {
        settings.rawPort = static_cast<std::uint16_t>(port);
    }
    const int pause =
        setup.GetInt("Transport", "BlockPause", static_cast<int>(kDefaultBlockPause.count()));
    if (pause >= 0) {
        settings.blockPause = std::chrono::milliseconds(pause);
    }
    if (auto service = setup.Find("Transport", "StatusService"); service && !service->empty()) {
        settings.statusService = *service;
    }
    settings.proofOfPrinting = setup.GetInt("Transport", "ProofOfPrinting", 0) == 1;
    settings.keepIdentity = setup.GetInt("Transport", "KeepIdentity", 0) == 1;
    return settings;
}

} // namespace tsr
