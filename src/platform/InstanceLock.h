#pragma once
// One running copy per user: an exclusive flock on a lock file named after
// the setup file's MutexName, in $XDG_RUNTIME_DIR or, without it, in a folder
// of the user's own inside the temp folder ("tessera-<uid>", made 0700 and
// used only while it is a real folder owned by the user and closed to others,
// so nobody else can plant the lock file or a link in its place). The lock
// goes with the process, so a crashed copy never blocks the next start.
//
// The name comes from a setup file: it is reduced to a safe file name (no
// folders, no dot files), and the file is opened without following links.

#include <filesystem>
#include <string>
#include <string_view>

namespace tsr {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Opens or creates the lock file for `name`; false when that fails, and
    // error() then says why and where.
    bool Create(std::string_view name);
    const std::string& error() const { return error_; }
    // Takes the lock without waiting; false when another holder has it.
    bool TryLock();
    void Unlock();
    // Unlocks and closes the file (the file itself stays for the next start).
    void Destroy();

    // Where the lock file for `name` lives.
    static std::filesystem::path LockFilePath(std::string_view name);

private:
    int fd_ = -1;
    bool locked_ = false;
    std::string error_;
};

} // namespace tsr
