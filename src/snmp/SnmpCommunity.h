#pragma once
// The SNMP read community. A companion network application of the same
// vendor keeps it in its own configuration file,
//   <config home>/<Company>/<Company>-LUX/Lanshare/Lanshare.ini [SearchOption] ComName
// where Company comes from [Main] of the setup file. Without that file the
// setup file's [SNMP] DefaultCommunity applies, and without that "kestra".
//
// ReadCommunity reads the files afresh on every call; RunCommunity looks the
// community up once for each source and keeps it for the rest of the run, so
// the exchanges do not read the files again. Thread-safe.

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

// ReadCommunity for the first request of the run from `source`, its result
// after that. An empty configHome stands for the home the first lookup found.
std::string RunCommunity(const CommunitySource& source);

} // namespace tsr
