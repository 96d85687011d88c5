/*
 * Answers questions about the process and the host from the system's own records, and gives an
 * empty result instead of an error when one cannot be read. The paths all derive from
 * ProgramPath(), which prefers an override kept under a mutex to the link read from /proc, so
 * SetProgramPath also moves the program folder and the help file.
 */
#include "platform/SystemInfo.h"

#include "platform/Utf8.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#ifndef TSR_VERSION_TEXT
#define TSR_VERSION_TEXT ""
#endif

namespace tsr {
namespace {

std::mutex gProgramPathMutex;
std::filesystem::path gProgramPathOverride;

std::filesystem::path ReadExeLink() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

} // namespace

std::filesystem::path ProgramPath() {
    {
        std::lock_guard lock(gProgramPathMutex);
        if (!gProgramPathOverride.empty()) {
            return gProgramPathOverride;
        }
    }
    // Read at the first call without an override and then kept, even when empty: a failed read is
    // not tried again.
    static const std::filesystem::path real = ReadExeLink();
    return real;
}

std::filesystem::path ProgramFolder() {
    return ProgramPath().parent_path();
}

std::filesystem::path HelpFilePath() {
    const std::filesystem::path program = ProgramPath();
    // Without this check an unknown program would give the relative path help/index.html, looked
    // up in the current folder.
    if (program.empty()) {
        return {};
    }
    return program.parent_path() / "help" / "index.html";
}

bool GetFileVersionText(std::string& out) {
    out = TSR_VERSION_TEXT;
    return !out.empty();
}

void SetProgramPath(const std::filesystem::path& path) {
    std::lock_guard lock(gProgramPathMutex);
    gProgramPathOverride = path;
}

void SetProgramPathForTesting(const std::filesystem::path& path) {
    SetProgramPath(path);
}

std::string UserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // An unknown uid returns 0 with `found` null, so both are tested. The name points into `buf`
    // and is copied on return.
    if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr) {
        return {};
    }
    return found->pw_name;
}

std::string ComputerName() {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte less than the array keeps the last zero in place, since gethostname may leave a cut
    // name unterminated.
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    std::string_view host(name, strnlen(name, sizeof name));
    // Without a dot find() gives npos and the whole name stays; "desk.lan" becomes "desk".
    host = host.substr(0, host.find('.'));
    return std::string(Utf8Prefix(host, kMaxComputerName));
}

std::optional<Ipv4Address> HostIPv4Address() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type, or the resolver would list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0 || list == nullptr) {
        return std::nullopt;
    }
    std::optional<Ipv4Address> result;
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
            result = FromInAddr(reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr);
            break;
        }
    }
    freeaddrinfo(list);
    return result;
}

} // namespace tsr
