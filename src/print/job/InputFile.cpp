#include "print/job/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tsr {
namespace {

// Repeats one read step until `n` bytes, the end of the file or an error.
template <typename Step> std::size_t ReadFully(std::size_t n, Step step) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = step(done);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    return done;
}

} // namespace

CInputFile::CInputFile(const std::string& path) {
    // O_NONBLOCK keeps a named pipe from blocking the open; it is rejected below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
}

CInputFile::~CInputFile() {
    Close();
}

std::size_t CInputFile::Read(void* buffer, std::size_t n) {
    if (fd_ < 0) {
        return 0;
    }
    auto* out = static_cast<char*>(buffer);
    return ReadFully(n, [&](std::size_t done) { return ::read(fd_, out + done, n - done); });
}

std::size_t CInputFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
    constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (fd_ < 0 || offset > kMaxOffset || n > kMaxOffset - offset) {
        return 0;
    }
    auto* out = static_cast<char*>(buffer);
    return ReadFully(n, [&](std::size_t done) {
        return ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
    });
}

bool CInputFile::Seek(std::uint64_t offset) {
    return fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool CInputFile::Close() {
    if (fd_ < 0) {
        return true;
    }
    // Linux releases the descriptor even when close reports an error, so
    // keeping it for a second try would close someone else's descriptor.
    ::close(fd_);
    fd_ = -1;
    size_ = 0;
    return true;
}

} // namespace tsr
