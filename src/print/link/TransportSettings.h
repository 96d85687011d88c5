#pragma once
// Site settings of the printer transports, taken from the setup file's
// [Transport] section (as the application read it):
//   RawPort       TCP port of a network printer's raw job port (default 9100)
//   BlockPause    pause in milliseconds after every block sent over TCP
//                 (default 10: about 800 KB/s per printer; 0 lifts the ceiling,
//                 and the sender then hands over larger blocks)
//   StatusService path of the local status service's socket
//   ProofOfPrinting 1: network jobs ask the printer to report their end on
//                 the back-channel (default 0: nothing is asked)
// Tests build the record directly (high ports, private service sockets).

#include "platform/PrivateProfile.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace tsr {

inline constexpr std::uint16_t kDefaultRawPort = 9100;
inline constexpr std::chrono::milliseconds kDefaultBlockPause{10};
inline constexpr const char* kDefaultStatusService = "/run/CorvaneStartLMService";

// Every wait of the transports goes through this, so tests can watch them.
using SleepFn = std::function<void(std::chrono::milliseconds)>;
void RealSleep(std::chrono::milliseconds duration);

struct TransportSettings {
    std::uint16_t rawPort = kDefaultRawPort;
    std::chrono::milliseconds blockPause = kDefaultBlockPause;
    std::string statusService = kDefaultStatusService;
    bool proofOfPrinting = false;
    bool keepIdentity = false;
    SleepFn sleep = RealSleep;
};

// Missing keys keep their defaults; a port outside 1..65535 or a negative
// pause is ignored.
TransportSettings LoadTransportSettings(const ProfileContents& setup);

} // namespace tsr
