/*
 * Holds a per-user lock as an flock on an open descriptor. Create picks the path and opens the
 * file, and TryLock then takes the lock and can be tried again after a refusal. Destroy gives up
 * both and also runs at the start of Create and in the destructor.
 */
#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tsr {
namespace {

std::string SafeFileName(std::string_view name) {
    std::string safe;
    // At most 200 bytes are kept, so prefix and ending bring the name to 209 at most; "a/b"
    // becomes "tsr-a_b.lock".
    for (const char c : name.substr(0, 200)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        safe += plain ? c : '_';
    }
    return "tsr-" + safe + ".lock"; // the prefix also keeps "." and ".." out
}

} // namespace

std::filesystem::path InstanceLock::LockFilePath(std::string_view name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return std::filesystem::path(runtime) / SafeFileName(name);
    }
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) {
        temp = "/tmp";
    }
    // The temp folder is shared: the file lives in a folder of the user's own.
    return temp / ("tessera-" + std::to_string(getuid())) / SafeFileName(name);
}

InstanceLock::~InstanceLock() {
    Destroy();
}

bool InstanceLock::Create(std::string_view name) {
    Destroy();
    error_.clear();
    const std::filesystem::path path = LockFilePath(name);
    if (!std::getenv("XDG_RUNTIME_DIR") || std::getenv("XDG_RUNTIME_DIR")[0] != '/') {
        const std::string folder = path.parent_path().string();
        // EEXIST is accepted because an earlier run may have left the folder; the checks below
        // decide whether it can be used.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error_ = "cannot create " + folder + ": " + std::strerror(errno);
            return false;
        }
        struct stat st {};
        // lstat reports on the entry itself, so a symbolic link fails the S_ISDIR test below.
        if (::lstat(folder.c_str(), &st) != 0) {
            error_ = folder + ": " + std::strerror(errno);
            return false;
        }
        // The mask covers all group and other bits: mode 0700 passes, 0750 is refused.
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
            error_ = folder + " is not a folder private to this user";
            return false;
        }
    }
    // An flock belongs to the open file, so without O_CLOEXEC a program started by exec would
    // inherit the descriptor and could keep the lock held.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        error_ = "cannot open " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool InstanceLock::TryLock() {
    if (fd_ < 0) {
        return false;
    }
    int rc;
    do {
        rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    locked_ = rc == 0;
    return locked_;
}

void InstanceLock::Unlock() {
    if (fd_ >= 0 && locked_) {
        ::flock(fd_, LOCK_UN);
    }
    locked_ = false;
}

void InstanceLock::Destroy() {
    Unlock();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace tsr
