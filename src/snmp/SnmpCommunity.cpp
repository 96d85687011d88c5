/*
 * Settles the community by a chain of fallbacks: the setup file yields a default and a company
 * name, the company name leads to a second ini file under the user's configuration home, and a
 * name found there wins. One function walks that chain through the files; the other puts a map in
 * front of it, shared by all threads under a mutex and kept until the process ends.
 */
#include "snmp/SnmpCommunity.h"

#include "platform/PrivateProfile.h"
#include "platform/Utf8.h"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <unordered_map>

namespace tsr {
namespace {

// Both the Company and the ComName values are read into 260-byte buffers.
constexpr std::size_t kMaxProfileText = 259;

std::string ReadCut(const std::filesystem::path& file, std::string_view section,
                    std::string_view key) {
    return std::string(Utf8Prefix(ReadProfileString(file, section, key), kMaxProfileText));
}

} // namespace

std::filesystem::path UserConfigHome() {
    // An unset, empty or relative value falls through to the next source.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".config";
    }
    // With no password entry either, the result is an empty path, which ReadCommunity takes as a
    // reason to return its fallback.
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return std::filesystem::path(pw->pw_dir) / ".config";
    }
    return {};
}

std::string ReadCommunity(const CommunitySource& source) {
    std::string fallback = ReadCut(source.setupFile, "SNMP", "DefaultCommunity");
    if (fallback.empty()) {
        fallback = kDefaultCommunity;
    }
    const std::string company = ReadCut(source.setupFile, "Main", "Company");
    if (company.empty()) {
        return fallback;
    }
    const std::filesystem::path home =
        source.configHome.empty() ? UserConfigHome() : source.configHome;
    if (home.empty()) {
        return fallback;
    }
    const auto file = home / company / (company + "-LUX") / "Lanshare" / "Lanshare.ini";
    std::string name = ReadCut(file, "SearchOption", "ComName");
    return name.empty() ? fallback : name;
}

std::string RunCommunity(const CommunitySource& source) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::string> communities;
    // The NUL cannot occur in a path, so the key names both paths unambiguously.
    std::string key = source.setupFile.native();
    key += '\0';
    key += source.configHome.native();
    // Held while reading, so threads starting together read the files once.
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = communities.find(key);
    if (found != communities.end()) {
        return found->second;
    }
    // An entry is never replaced. If ReadCommunity throws, nothing is stored and the next call
    // reads the files again.
    return communities.emplace(std::move(key), ReadCommunity(source)).first->second;
}

} // namespace tsr
