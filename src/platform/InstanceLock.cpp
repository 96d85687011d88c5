#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tsr {
namespace {

std::string SafeFileName(std::string_view name) {
    std::string safe;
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
    // The temp folder is shared: keep users apart like a per-session mutex.
    return temp / SafeFileName(std::to_string(getuid()) + "-" + std::string(name));
}

InstanceLock::~InstanceLock() {
    Destroy();
}

bool InstanceLock::Create(std::string_view name) {
    Destroy();
    const std::string path = LockFilePath(name).string();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    return fd_ >= 0;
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
