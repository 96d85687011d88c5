#pragma once
// Facts about the running program and the machine: where the program and
// its help live, its version, who runs it, what the machine is called and
// its IPv4 address.
//
// ProgramPath() reads /proc/self/exe once; SetProgramPath points it
// elsewhere (all functions are thread-safe).

#include "platform/Ipv4.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tsr {

// Full path of the running executable (empty when it cannot be found).
std::filesystem::path ProgramPath();

// Folder holding the running executable.
std::filesystem::path ProgramFolder();

// The HTML help beside the program: help/index.html in the program's
// folder (its pictures sit beside it); empty when the program's path is unknown.
std::filesystem::path HelpFilePath();

// The program's version as set in the build; false when there is none.
bool GetFileVersionText(std::string& out);

// Makes ProgramPath() return `path` until called again; an empty path
// restores the real one. For a process that runs on behalf of another
// program (the windowed program runs as TSR), and for tests (a temp folder
// + "TSR").
void SetProgramPath(const std::filesystem::path& path);
void SetProgramPathForTesting(const std::filesystem::path& path);

// Account name of the real user id; empty when it has none.
std::string UserName();

// Host name up to its first dot, cut to 15 bytes like the classic computer
// name; empty when it cannot be read.
std::string ComputerName();

inline constexpr std::size_t kMaxComputerName = 15;

// First IPv4 address the resolver gives for our own host name. Asks only the
// local resolver configuration (hosts file or the configured resolver).
std::optional<Ipv4Address> HostIPv4Address();

} // namespace tsr
