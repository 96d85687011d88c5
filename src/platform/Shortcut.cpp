/*
 * Turns a path into the path it stands for. A symbolic link is followed hop by hop to the first
 * thing that is no link; otherwise a `.desktop` file is read for its URL entry. The two are not
 * combined: a link to a `.desktop` file yields that file's own path. When a target cannot be
 * worked out, the path comes back as it was passed in.
 */
#include "platform/Shortcut.h"

#include "platform/AsciiText.h"
#include "platform/PrivateProfile.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace tsr {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkHops = 40; // the kernel's own limit for a chain of links

// The local path a desktop entry's URL names, if it names one.
std::optional<std::string> LocalPathOfUrl(std::string_view url) {
    if (url.starts_with("/")) {
        return std::string(url);
    }
    constexpr std::string_view scheme = "file://";
    if (!url.starts_with(scheme)) {
        return std::nullopt;
    }
    url.remove_prefix(scheme.size());
    constexpr std::string_view localHost = "localhost";
    // What is left must start with a slash: "localhost/a" becomes "/a", while "server/a" stays and
    // is refused below.
    if (url.starts_with(localHost)) {
        url.remove_prefix(localHost.size());
    }
    if (!url.starts_with("/")) {
        return std::nullopt; // a file on another host
    }
    std::string path;
    for (std::size_t i = 0; i < url.size(); ++i) {
        // Decodes %20 as 2 * 16 + 0 = 32, a space. A `%` without two hex digits after it is kept
        // as it stands.
        if (url[i] == '%' && i + 2 < url.size()) {
            const int hi = HexDigitValue(url[i + 1]);
            const int lo = HexDigitValue(url[i + 2]);
            if (hi >= 0 && lo >= 0) {
                const char c = static_cast<char>(hi * 16 + lo);
                // System calls would take a path only up to a zero byte.
                if (c == '\0') {
                    return std::nullopt;
                }
                path += c;
                i += 2;
                continue;
            }
        }
        path += url[i];
    }
    return path;
}

} // namespace

ShortcutResolution ResolveShortcut(const std::string& path) {
    std::error_code ec;
    if (path.empty()) {
        return {false, path};
    }
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        fs::path current = path;
        for (int hop = 0; hop < kMaxLinkHops; ++hop) {
            const fs::path target = fs::read_symlink(current, ec);
            if (ec) {
                return {true, path};
            }
            // A relative target counts from the folder of the link that holds it: /a/l to ../b
            // gives /a/../b.
            current = target.is_absolute() ? target : current.parent_path() / target;
            // A missing target is no link either, so a dangling link still yields the path it
            // names.
            if (!fs::is_symlink(fs::symlink_status(current, ec))) {
                return {true, current.string()};
            }
        }
        return {true, path};
    }
    if (!EndsWithIgnoreAsciiCase(path, ".desktop") || !fs::is_regular_file(path, ec)) {
        return {false, path};
    }
    if (ReadProfileString(path, "Desktop Entry", "Type") != "Link") {
        return {false, path};
    }
    const auto target = LocalPathOfUrl(ReadProfileString(path, "Desktop Entry", "URL"));
    return {true, target ? *target : path};
}

} // namespace tsr
