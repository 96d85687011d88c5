/*
 * Installs and removes one command's entries in the menus of several file managers, as files below
 * a data and a config folder. MenuFoldersFor picks those folders and FilesOf derives the file
 * paths, so installing and removing agree on them. InstallMenus makes every change through a
 * MenuJournal and undoes them all if one fails. RemoveMenus does the opposite: it carries on past
 * failures and reports them together at the end.
 */
#include "shellext/FileManagerMenus.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tsr {
namespace {

namespace fs = std::filesystem;

// Files are held whole in memory, both for editing and in the journal, so this bounds each of
// them.
constexpr std::size_t kMaxEditedFileBytes = 4u * 1024u * 1024u;

fs::path EnvFolder(const char* name) {
    const char* value = std::getenv(name);
    // A relative value counts as unset; callers see an empty path in both cases.
    return value != nullptr && value[0] == '/' ? fs::path(value) : fs::path();
}

// The first absolute folder of a colon-separated list, else `fallback`.
fs::path FirstOf(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    std::string_view list = value != nullptr ? value : "";
    while (!list.empty()) {
        const std::string_view item = list.substr(0, list.find(':'));
        if (!item.empty() && item[0] == '/') {
            return fs::path(item);
        }
        // Drops the item and its colon; the minimum covers the last item, which has none. With
        // "share:/usr/share" the relative "share" is skipped and "/usr/share" is returned.
        list.remove_prefix(std::min(list.size(), item.size() + 1));
    }
    return fallback;
}
// Returns false so that callers can report and leave in one statement. `why` may be null, as it is
// during an undo.
bool Fail(std::string* why, const std::string& text) {
    if (why != nullptr) {
        *why = text;
    }
    return false;
}

// Reads errno, so call it before anything else can change it.
bool ErrnoFail(std::string* why, const std::string& what, const fs::path& path) {
    return Fail(why, what + " " + path.string() + ": " + std::strerror(errno));
}

// Replaces `path` whole: temporary file beside it, then rename.
bool WriteWhole(const fs::path& path, const std::string& text, mode_t mode, std::string* why) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        return Fail(why,
                    "cannot create folder " + path.parent_path().string() + ": " + ec.message());
    }
    // Being in the same folder keeps the rename within one file system, where it swaps the file in
    // one step: readers see the old text or the new, not a part.
    std::string tmp = path.string() + ".XXXXXX";
    // The X's in `tmp` are overwritten with the name really used, which rename and unlink need
    // below.
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        return ErrnoFail(why, "cannot create a temporary file for", path);
    }
    // mkostemp creates the file for its owner only. fchmod sets the exact mode, unaffected by the
    // umask.
    bool ok = fchmod(fd, mode) == 0;
    // write may take only part of the text, so the loop goes on from `done`; an interrupted call
    // is repeated, and one that writes nothing counts as failure.
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    // close stands first so that it runs even after a failed write, and its own error counts too.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        // unlink may change errno, which the message below still needs.
        const int err = errno;
        unlink(tmp.c_str());
        errno = err;
        return ErrnoFail(why, "cannot write", path);
    }
    return true;
}

// The file's text, "" when absent; false when it cannot be read or is not a
// plain file of sane size.
bool ReadSmallFile(const fs::path& path, std::string& out, std::string* why) {
    out.clear();
    struct stat st {};
    // lstat does not follow a symbolic link, so a link is refused below. Writing to it would
    // replace the link, not the file it points to.
    if (lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT || ErrnoFail(why, "cannot look at", path);
    }
    if (!S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > kMaxEditedFileBytes) {
        return Fail(why, path.string() + " is not a plain file of at most 4 MB");
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // This catches a failed open. An empty file sets the failure bit on `text`, not on `in`, and
    // so correctly reads as "".
    if (!in && !in.eof()) {
        return Fail(why, "cannot read " + path.string());
    }
    out = text.str();
    return true;
}

bool RemoveFile(const fs::path& path, std::string* why) {
    // A file already gone counts as removed, so removing twice succeeds.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        return ErrnoFail(why, "cannot remove", path);
    }
    return true;
}

// Removes `folder` and then its parents up to (not including) `base`, each
// only while it is empty.
void RemoveEmptyFolders(const fs::path& base, fs::path folder) {
    // rmdir refuses a folder that still holds something, which ends the climb. The length test
    // stops it when `base` ends in a slash: "/data" does not equal "/data/", but it is not longer
    // either.
    while (folder != base && folder.string().size() > base.string().size()) {
        if (rmdir(folder.c_str()) != 0) {
            return;
        }
        folder = folder.parent_path();
    }
}

// The files installing changes, as they were before, so that a failed
// installation leaves them as it found them.
class MenuJournal {
public:
    bool Write(const fs::path& base, const fs::path& path, const std::string& text, mode_t mode,
               std::string* why) {
        // The old state is recorded first; if that fails, the file is not touched.
        return Remember(base, path, why) && WriteWhole(path, text, mode, why);
    }
    bool Remove(const fs::path& base, const fs::path& path, std::string* why) {
        return Remember(base, path, why) && RemoveFile(path, why);
    }
    // Best effort, latest change first; folders made for new files go when empty.
    void Undo() const {
        // The order matters when one path was changed twice. A script removed and written again
        // under the same name is recorded first with its old text, then as absent; going backwards
        // deletes the new one and then restores the old.
        for (auto it = before_.rbegin(); it != before_.rend(); ++it) {
            // Tests whether there was a file, not whether it had text: an empty file comes back as
            // an empty file.
            if (it->text) {
                // No message is wanted here, so the caller keeps the reason for the original
                // failure.
                WriteWhole(it->path, *it->text, it->mode, nullptr);
            } else {
                unlink(it->path.c_str());
                RemoveEmptyFolders(it->base, it->path.parent_path());
            }
        }
    }

private:
    // `base` limits how far up an undo may remove emptied folders.
    struct Before {
        fs::path base;
        fs::path path;
        std::optional<std::string> text; // none: the file was not there
        mode_t mode = 0;
    };

    // Only what can be put back is changed: a plain file of sane size, or none.
    bool Remember(const fs::path& base, const fs::path& path, std::string* why) {
        struct stat st {};
        // Looked at separately because ReadSmallFile gives "" both for an absent file and for an
        // empty one, and an undo must tell them apart.
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                return ErrnoFail(why, "cannot look at", path);
            }
            before_.push_back({base, path, std::nullopt, 0});
            return true;
        }
        std::string text;
        if (!ReadSmallFile(path, text, why)) {
            return false;
        }
        // The mask keeps the permission bits and drops the file type.
        before_.push_back({base, path, std::move(text), st.st_mode & 07777});
        return true;
    }

    std::vector<Before> before_;
};

struct MenuFiles {
    fs::path desktopEntry;
    fs::path nautilusScripts; // folder; empty without one
    fs::path nemoAction;
    fs::path dolphinMenu;
    fs::path thunarActions; // empty without one
};

// If a path changes here, RemoveMenus no longer finds files installed under the former one. The
// desktop entry and the Dolphin menu share a file name but lie in different folders.
MenuFiles FilesOf(const MenuFolders& folders, const MenuCommand& command) {
    MenuFiles f;
    f.desktopEntry = folders.data / "applications" / (command.id + ".desktop");
    if (folders.nautilusScripts) {
        f.nautilusScripts = folders.data / "nautilus" / "scripts";
    }
    f.nemoAction = folders.data / "nemo" / "actions" / (command.id + ".nemo_action");
    f.dolphinMenu = folders.data / "kio" / "servicemenus" / (command.id + ".desktop");
    if (folders.thunarActions) {
        f.thunarActions = folders.config / "Thunar" / "uca.xml";
    }
    return f;
}

bool UsableLauncher(const std::string& launcher, std::string* why) {
    // In a desktop entry '%' starts a field code and a line break would start a new key. The cast
    // matters where char is signed: bytes of non-ASCII letters would be negative and be taken for
    // control characters.
    const bool plain = std::none_of(launcher.begin(), launcher.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '%';
    });
    if (launcher.empty() || launcher[0] != '/' || !plain) {
        return Fail(why, "the launcher's path must be absolute, without control characters or "
                         "'%': " +
                             launcher);
    }
    return true;
}

// Our scripts in the Nautilus scripts folder, whatever their names.
std::vector<fs::path> OurScripts(const fs::path& folder, const MenuCommand& command) {
    std::vector<fs::path> found;
    std::error_code ec;
    const std::string marker = NautilusScriptMarker(command);
    // With the error code given, a missing folder yields no entries, not an exception.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string text;
        // is_regular_file follows links, so links are excluded separately. Files that cannot be
        // read are passed over.
        if (entry.is_regular_file(ec) && !entry.is_symlink(ec) &&
            ReadSmallFile(entry.path(), text, nullptr) && text.find(marker) != std::string::npos) {
            found.push_back(entry.path());
        }
    }
    return found;
}
} // namespace

MenuFolders MenuFoldersFor(MenuScope scope) {
    MenuFolders folders;
    if (scope == MenuScope::System) {
        folders.data = FirstOf("XDG_DATA_DIRS", "/usr/local/share");
        folders.config = FirstOf("XDG_CONFIG_DIRS", "/etc/xdg");
        folders.nautilusScripts = false;
        folders.thunarActions = false;
        return folders;
    }
    const fs::path home = EnvFolder("HOME");
    folders.data = EnvFolder("XDG_DATA_HOME");
    folders.config = EnvFolder("XDG_CONFIG_HOME");
    // The XDG variable wins and HOME supplies the default: with HOME=/home/u alone, data is
    // /home/u/.local/share. With neither, the path stays empty, which InstallMenus and RemoveMenus
    // refuse.
    if (folders.data.empty() && !home.empty()) {
        folders.data = home / ".local" / "share";
    }
    if (folders.config.empty() && !home.empty()) {
        folders.config = home / ".config";
    }
    return folders;
}
bool InstallMenus(const MenuFolders& folders, const MenuCommand& command, std::string* why) {
    if (folders.data.empty() || folders.config.empty()) {
        return Fail(why, "no folder for the file managers' menus (HOME is not set)");
    }
    if (!UsableLauncher(command.launcher, why)) {
        return false;
    }
    const MenuFiles files = FilesOf(folders, command);
    const bool thunar = !files.thunarActions.empty();
    std::string edited; // the Thunar list, checked before anything is written
    if (thunar) {
        std::string existing;
        if (!ReadSmallFile(files.thunarActions, existing, why)) {
            return false;
        }
        if (!AddThunarAction(existing, command, edited)) {
            return Fail(why,
                        files.thunarActions.string() + " is not a list of actions; left as it is");
        }
    }
    MenuJournal journal;
    const fs::path& data = folders.data;
    // The chain stops at the first failure, so `why` describes that one.
    bool ok = journal.Write(data, files.desktopEntry, DesktopEntryText(command), 0644, why) &&
              journal.Write(data, files.nemoAction, NemoActionText(command), 0644, why) &&
              // Dolphin runs only service menus it may execute.
              journal.Write(data, files.dolphinMenu, DolphinServiceMenuText(command), 0755, why) &&
              (!thunar || journal.Write(folders.config, files.thunarActions, edited, 0644, why));
    if (ok && !files.nautilusScripts.empty()) {
        // Earlier scripts go first, under whatever name they had, so that a changed name does not
        // leave two entries in the menu.
        for (const fs::path& old : OurScripts(files.nautilusScripts, command)) {
            ok = ok && journal.Remove(data, old, why);
        }
        ok = ok && journal.Write(data, files.nautilusScripts / NautilusScriptName(command),
                                 NautilusScriptText(command), 0755, why);
    }
    if (!ok) {
        journal.Undo();
    }
    return ok;
}

bool RemoveMenus(const MenuFolders& folders, const MenuCommand& command, std::string* why) {
    if (folders.data.empty() || folders.config.empty()) {
        return Fail(why, "no folder for the file managers' menus (HOME is not set)");
    }
    // Every file that can go goes; the ones that cannot are reported together.
    std::vector<std::string> problems;
    std::string problem;
    const MenuFiles files = FilesOf(folders, command);
    std::string existing;
    std::string edited;
    if (!files.thunarActions.empty() && !ReadSmallFile(files.thunarActions, existing, &problem)) {
        problems.push_back(problem + "; left as it is");
    } else if (!existing.empty()) {
        // `existing` is empty when there is no Thunar list or the file is absent, and then nothing
        // is edited.
        if (!RemoveThunarAction(existing, command, edited)) {
            problems.push_back(files.thunarActions.string() +
                               " is not a list of actions; left as it is");
        } else if (edited != existing &&
                   !(edited == EmptyThunarActions()
                         ? RemoveFile(files.thunarActions, &problem)
                         : WriteWhole(files.thunarActions, edited, 0644, &problem))) {
            problems.push_back(problem);
        }
    }
    std::vector<fs::path> remove = {files.desktopEntry, files.nemoAction, files.dolphinMenu};
    if (!files.nautilusScripts.empty()) {
        const auto scripts = OurScripts(files.nautilusScripts, command);
        remove.insert(remove.end(), scripts.begin(), scripts.end());
    }
    for (const fs::path& file : remove) {
        if (!RemoveFile(file, &problem)) {
            problems.push_back(problem);
        }
    }
    // Runs once the files are gone, as only empty folders can be removed. Several scripts share a
    // folder; after the first has cleared it, rmdir fails for the others and nothing happens.
    for (const fs::path& file : remove) {
        RemoveEmptyFolders(folders.data, file.parent_path());
    }
    if (!files.thunarActions.empty()) {
        RemoveEmptyFolders(folders.config, files.thunarActions.parent_path());
    }
    if (!problems.empty()) {
        std::string text;
        for (const std::string& p : problems) {
            text += (text.empty() ? "" : "; ") + p;
        }
        return Fail(why, text);
    }
    return true;
}

} // namespace tsr
