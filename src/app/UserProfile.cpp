/*
 * Reads and writes one program's values under a single registry key, root_. Reading loads the
 * whole hive once into a Snapshot, whose lookups then work on that copy and no longer touch the
 * store. Writing goes through Changes, which gathers values in memory until Apply stores them in
 * one update; the single-value writers are Apply with one entry. A failed load or update goes to
 * Report, while a profile without a root is answered before the store is reached.
 */
#include "app/UserProfile.h"

namespace tsr {
namespace {

// Shared by the profile and its snapshots, so both build the same key. An empty section gives the
// root without a trailing backslash: root "Software\A\B" with "Settings" gives
// "Software\A\B\Settings".
std::string JoinKey(const std::string& root, std::string_view section) {
    return section.empty() ? root : root + "\\" + std::string(section);
}

} // namespace

UserProfile::UserProfile(RegistryStore store, std::string_view company, std::string_view program)
    : store_(std::move(store)),
      root_("Software\\" + std::string(company) + "\\" + std::string(program)) {}

std::string UserProfile::KeyOf(std::string_view section) const {
    return JoinKey(root_, section);
}

// The handler gets the store's own message, or the general text of the status when there is none.
// Without a handler the failure is known only by the caller's result.
void UserProfile::Report(ProfileAccess access, const RegResult& result) const {
    if (onProblem_) {
        onProblem_(access, result.message.empty() ? std::string(RegStatusText(result.status))
                                                  : result.message);
    }
}

UserProfile::Snapshot UserProfile::Read() const {
    Snapshot snapshot;
    snapshot.root_ = root_;
    if (!HasRoot()) {
        return snapshot;
    }
    // Each kind of failed load takes this branch, and the hive is replaced before the handler
    // runs, so lookups find nothing and fall back to their defaults.
    if (const RegResult loaded = store_.Load(Hive::CurrentUser, snapshot.hive_); !loaded) {
        snapshot.hive_ = RegHive(); // a corrupt hive reads as empty
        Report(ProfileAccess::Read, loaded);
    }
    return snapshot;
}

int UserProfile::Snapshot::GetInt(std::string_view section, std::string_view key,
                                  int defaultValue) const {
    // The stored dword is unsigned; the cast brings back negative numbers written by SetInt, so -1
    // stored as 4294967295 reads as -1 again.
    const auto value = hive_.GetDword(JoinKey(root_, section), key);
    return value ? static_cast<int>(*value) : defaultValue;
}

std::string UserProfile::Snapshot::GetString(std::string_view section, std::string_view key,
                                             std::string_view defaultValue) const {
    auto value = hive_.GetString(JoinKey(root_, section), key);
    return value ? std::move(*value) : std::string(defaultValue);
}

bool UserProfile::Snapshot::GetFlag(std::string_view section, std::string_view key,
                                    bool defaultValue) const {
    // The default is turned into text so that it passes through the same comparison. It counts
    // only when no string is found: a stored "true" or "1" reads as off even with a default of
    // true.
    return GetString(section, key, defaultValue ? "TRUE" : "FALSE") == "TRUE";
}

std::optional<std::vector<std::uint8_t>>
UserProfile::Snapshot::GetBinary(std::string_view section, std::string_view key) const {
    return hive_.GetBinary(JoinKey(root_, section), key);
}

void UserProfile::Changes::SetInt(std::string_view section, std::string_view key, int value) {
    values_.push_back({std::string(section), std::string(key), static_cast<std::uint32_t>(value)});
}

void UserProfile::Changes::SetString(std::string_view section, std::string_view key,
                                     std::string_view value) {
    values_.push_back({std::string(section), std::string(key), std::string(value)});
}

void UserProfile::Changes::SetFlag(std::string_view section, std::string_view key, bool on) {
    SetString(section, key, on ? "TRUE" : "FALSE");
}

void UserProfile::Changes::SetBinary(std::string_view section, std::string_view key,
                                     std::vector<std::uint8_t> value) {
    values_.push_back({std::string(section), std::string(key), std::move(value)});
}

bool UserProfile::Apply(const Changes& changes) const {
    if (!HasRoot()) {
        return false;
    }
    if (changes.empty()) {
        return true;
    }
    // Entries are set in the order they were added, and the first one refused ends the loop; its
    // status goes back to Update, which decides the result reported below.
    const RegResult saved = store_.Update(Hive::CurrentUser, [&](RegHive& hive) {
        for (const auto& entry : changes.values_) {
            const RegStatus status = hive.SetValue(KeyOf(entry.section), entry.key, entry.value);
            if (status != RegStatus::Ok) {
                return status;
            }
        }
        return RegStatus::Ok;
    });
    if (!saved) {
        Report(ProfileAccess::Save, saved);
    }
    return saved.ok();
}

bool UserProfile::WriteInt(std::string_view section, std::string_view key, int value) const {
    Changes changes;
    changes.SetInt(section, key, value);
    return Apply(changes);
}

bool UserProfile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) const {
    Changes changes;
    changes.SetString(section, key, value);
    return Apply(changes);
}

bool UserProfile::WriteFlag(std::string_view section, std::string_view key, bool on) const {
    return WriteString(section, key, on ? "TRUE" : "FALSE");
}

bool UserProfile::WriteBinary(std::string_view section, std::string_view key,
                              std::vector<std::uint8_t> value) const {
    Changes changes;
    changes.SetBinary(section, key, std::move(value));
    return Apply(changes);
}

} // namespace tsr
