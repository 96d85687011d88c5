#pragma once
// Shortcuts that stand for their targets: a symbolic link, or a freedesktop
// `.desktop` file of Type=Link whose URL is a local file (a file:// URL or an
// absolute path). Used for command-line arguments and for files added to
// the file list.

#include <string>

namespace tsr {

struct ShortcutResolution {
    bool isShortcut = false;
    // The target path, or the given path when it is not a shortcut or its
    // target cannot be read.
    std::string path;
};

ShortcutResolution ResolveShortcut(const std::string& path);

} // namespace tsr
