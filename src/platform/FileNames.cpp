/*
 * Cuts paths by plain text search, with the extension and the short form both built on the file
 * name cut.
 */
#include "platform/FileNames.h"

namespace tsr {

std::string_view FileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view ExtensionOf(std::string_view path) {
    const std::string_view name = FileNameOf(path);
    // Searching only the name leaves "/a.b/file" without an extension; ".profile" gives "profile".
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string ShortDisplayName(std::string_view path) {
    const std::string root = !path.empty() && path.front() == '/' ? "/" : "";
    return root + ".../" + std::string(FileNameOf(path));
}

} // namespace tsr
