#pragma once
// The SNMP read community. A companion network application of the same
// vendor keeps it in its own configuration file,
//   <config home>/<Company>/<Company>-LUX/Lanshare/Lanshare.ini [SearchOption] ComName
// where Company comes from [Main] of the setup file. Without that file the
// setup file's [SNMP] DefaultCommunity applies, and without that "kestra".
//
// Reads the files afresh on every call; nothing is cached. Thread-safe.

#include <filesystem>
#include <string>

namespace tsr {

inline constexpr const char* kDefaultCommunity = "kestra";

struct CommunitySource {
    std::filesystem::path setupFile;  // TSR.ini
    std::filesystem::path configHome; // empty: $XDG_CONFIG_HOME, else ~/.config
};

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config; empty when neither is known.
std::filesystem::path UserConfigHome();

std::string ReadCommunity(const CommunitySource& source);

} // namespace tsr
