#pragma once
// RegistryStore: the three registry hives, each kept as one ".reg" text file
// (see RegHive.h):
//   HKEY_CURRENT_USER   $XDG_CONFIG_HOME/tessera/registry (default ~/.config/...),
//                       folder 0700, file 0600: it holds the user's profile
//   HKEY_LOCAL_MACHINE  /var/lib/tessera/registry, folder 0755, files 0644:
//   HKEY_CLASSES_ROOT   every user must read the installation and class keys
// TSR_REGISTRY_DIR, when set, moves all three into that one folder (0700).
//
// Reads take no lock: files are only ever replaced whole (write a temporary
// file, fsync, rename), so a reader sees the old or the new contents. Every
// change runs under an exclusive flock on "<file>.lock" and re-reads the file
// under the lock, so writers in other threads or processes lose nothing.
// A missing file is an empty hive. A file that does not parse is reported as
// RegStatus::Corrupt, copied to "<file>.bad", and never written over: changes
// fail until Reset() moves it aside. The first bad copy is kept: a later,
// different bad version goes to "<file>.bad.2" and so on. Files above
// kMaxHiveBytes are corrupt.
//
// Thread-safe; the object only holds folder names.

#include "platform/RegHive.h"

#include <filesystem>
#include <functional>

namespace tsr {

enum class Hive { CurrentUser, LocalMachine, ClassesRoot };

// "HKEY_CURRENT_USER" etc.: the root name in the file and the file's stem.
const char* HiveRootName(Hive hive);

inline constexpr std::size_t kMaxHiveBytes = 16u * 1024u * 1024u;

struct RegResult {
    RegStatus status = RegStatus::Ok;
    std::string message; // what went wrong and where, for Corrupt, NoAccess and IoError

    bool ok() const { return status == RegStatus::Ok; }
    explicit operator bool() const { return ok(); }
};

class RegistryStore {
public:
    // Folders from the environment (see above), read once here.
    RegistryStore();
    // All hives in `folder`.
    explicit RegistryStore(std::filesystem::path folder);

    std::filesystem::path HiveFile(Hive hive) const;

    // The hive as stored now; a missing file gives an empty hive.
    RegResult Load(Hive hive, RegHive& out) const;

    // Under the hive's lock: reads the file, applies `change` and, when it
    // returns Ok, saves the result. Another result is passed back unsaved.
    RegResult Update(Hive hive, const std::function<RegStatus(RegHive&)>& change) const;

    // Moves the hive file aside to its bad-copy name (see above); the hive
    // starts empty.
    RegResult Reset(Hive hive) const;

    // One-value helpers; the reads give nothing when the file, key or value
    // is missing, has another type, or the hive is corrupt.
    std::optional<std::string> ReadString(Hive hive, std::string_view key,
                                          std::string_view name) const;
    std::optional<std::uint32_t> ReadDword(Hive hive, std::string_view key,
                                           std::string_view name) const;
    std::optional<std::vector<std::uint8_t>> ReadBinary(Hive hive, std::string_view key,
                                                        std::string_view name) const;
    RegResult WriteString(Hive hive, std::string_view key, std::string_view name,
                          std::string_view value) const;
    RegResult WriteDword(Hive hive, std::string_view key, std::string_view name,
                         std::uint32_t value) const;
    RegResult WriteBinary(Hive hive, std::string_view key, std::string_view name,
                          std::vector<std::uint8_t> value) const;
    RegResult DeleteValue(Hive hive, std::string_view key, std::string_view name) const;
    RegResult DeleteKey(Hive hive, std::string_view key) const;

private:
    bool IsPrivate(Hive hive) const;
    std::filesystem::path FolderOf(Hive hive) const;

    std::filesystem::path userFolder_;
    std::filesystem::path machineFolder_;
    bool oneFolder_ = false;
};

} // namespace tsr
