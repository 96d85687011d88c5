#pragma once
// The installer's share of the installation key, which the handler only
// reads: `Program`, the full path of the installed program, written when the
// suite is installed, and the whole key taken away when it is removed. The
// handler's registration adds and removes only its class identifier there.

#include "platform/RegistryStore.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tsr {

// `Company` of section Main of the setup file: the installation key's name
// depends on it. Nothing when the file or the value is missing.
std::optional<std::string> SetupCompany(const std::filesystem::path& setupFile);

// Creates the installation key and sets `Program` to `program`.
RegResult WriteInstallationKey(const RegistryStore& registry, std::string_view company,
                               const std::filesystem::path& program);

// Deletes the installation key and the parents it leaves empty; a key that is
// not there is fine, and then no hive file is made.
RegResult RemoveInstallationKey(const RegistryStore& registry, std::string_view company);

} // namespace tsr
