#pragma once
// The user's profile in the registry store, under the key
// HKEY_CURRENT_USER\Software\<Company>\<program> (TSR for the shipped
// program). A section is a sub-key of that root ("Settings",
// "Settings\ResultDlg", "Printer00"); "" means the root itself. Integers are
// dwords, texts strings, bytes binary values; flags are the texts "TRUE" and
// "FALSE", and only exactly "TRUE" is on.
//
// Window layouts (positions, column widths) are plain integers read and
// written here by the windows themselves.
//
// Reads give the default when the hive, key or value is missing, has
// another type, or the hive file is corrupt or unreadable; write failures are
// returned. Both kinds of failure also go to the problem handler, when one is
// set, with a message that names the file (and where a bad copy was kept).
// Thread-safe (the store is; the handler is called on the failing thread).

#include "platform/RegistryStore.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsr {

enum class ProfileAccess { Read, Save };
using ProfileProblemHandler = std::function<void(ProfileAccess, const std::string& message)>;

class UserProfile {
public:
    // Without a root: reads give defaults, writes fail.
    UserProfile() = default;
    UserProfile(RegistryStore store, std::string_view company, std::string_view program);

    bool HasRoot() const { return !root_.empty(); }
    // Called for every failed read of the hive and every failed save.
    void SetProblemHandler(ProfileProblemHandler handler) { onProblem_ = std::move(handler); }
    // "Software\<Company>\<program>" plus "\<section>" when it is not empty.
    std::string KeyOf(std::string_view section) const;

    // The whole profile as stored now, for reading many values at once.
    class Snapshot {
    public:
        int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
        std::string GetString(std::string_view section, std::string_view key,
                              std::string_view defaultValue = {}) const;
        bool GetFlag(std::string_view section, std::string_view key, bool defaultValue) const;
        std::optional<std::vector<std::uint8_t>> GetBinary(std::string_view section,
                                                           std::string_view key) const;

    private:
        friend class UserProfile;
        std::string root_;
        RegHive hive_;
    };
    Snapshot Read() const;

    int GetInt(std::string_view section, std::string_view key, int defaultValue) const {
        return Read().GetInt(section, key, defaultValue);
    }
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue = {}) const {
        return Read().GetString(section, key, defaultValue);
    }

    // Writes collected to be saved together (one locked update of the hive).
    class Changes {
    public:
        void SetInt(std::string_view section, std::string_view key, int value);
        void SetString(std::string_view section, std::string_view key, std::string_view value);
        void SetFlag(std::string_view section, std::string_view key, bool on);
        void SetBinary(std::string_view section, std::string_view key,
                       std::vector<std::uint8_t> value);
        bool empty() const { return values_.empty(); }

    private:
        friend class UserProfile;
        struct Entry {
            std::string section;
            std::string key;
            RegValue value;
        };
        std::vector<Entry> values_;
    };
    bool Apply(const Changes& changes) const;

    bool WriteInt(std::string_view section, std::string_view key, int value) const;
    bool WriteString(std::string_view section, std::string_view key, std::string_view value) const;
    bool WriteFlag(std::string_view section, std::string_view key, bool on) const;
    bool WriteBinary(std::string_view section, std::string_view key,
                     std::vector<std::uint8_t> value) const;

private:
    void Report(ProfileAccess access, const RegResult& result) const;

    RegistryStore store_{std::filesystem::path()};
    std::string root_;
    ProfileProblemHandler onProblem_;
};

} // namespace tsr
