#include "shellext/FileManagerMenus.h"

#include "shellext/HandlerConfig.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tsr {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = "# Tessera context menu ";
constexpr std::size_t kMaxEditedFileBytes = 4u * 1024u * 1024u;

fs::path EnvFolder(const char* name) {
    const char* value = std::getenv(name);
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
        list.remove_prefix(std::min(list.size(), item.size() + 1));
    }
    return fallback;
}

// Menu texts come from the language file: control bytes become blanks.
std::string PlainText(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = ' ';
        }
    }
    return out;
}

// A key-file string value (desktop entries, Nemo actions).
std::string KeyFileValue(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    if (!out.empty() && out[0] == ' ') {
        out.replace(0, 1, "\\s");
    }
    return out;
}

// One argument of a desktop entry's Exec line, quoted as the desktop entry
// rules say (before the key-file escaping).
std::string DesktopExecArg(std::string_view arg) {
    std::string out = "\"";
    for (const char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += '\\';
        }
        out += c == '%' ? "%%" : std::string(1, c);
    }
    return out + "\"";
}

std::string ShellQuote(std::string_view arg) {
    std::string out = "'";
    for (const char c : arg) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::string XmlText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Joined(const std::vector<std::string>& items, std::string_view prefix) {
    std::string out;
    for (const std::string& item : items) {
        out += std::string(prefix) + item + ";";
    }
    return out;
}

// The Nautilus script's file name is the menu text Nautilus shows.
std::string ScriptName(const MenuCommand& command) {
    std::string name = PlainText(command.name);
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.empty() || name[0] == '.') {
        name = command.id + name;
    }
    return name;
}

std::string ThunarUniqueId(const MenuCommand& command) {
    return "tessera-" + command.classId;
}

bool Fail(std::string* why, const std::string& text) {
    if (why != nullptr) {
        *why = text;
    }
    return false;
}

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
    std::string tmp = path.string() + ".XXXXXX";
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        return ErrnoFail(why, "cannot create a temporary file for", path);
    }
    bool ok = fchmod(fd, mode) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = close(fd) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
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
    if (lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT || ErrnoFail(why, "cannot look at", path);
    }
    if (!S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > kMaxEditedFileBytes) {
        return Fail(why, path.string() + " is not a plain file of at most 4 MB");
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
        return Fail(why, "cannot read " + path.string());
    }
    out = text.str();
    return true;
}

bool RemoveFile(const fs::path& path, std::string* why) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        return ErrnoFail(why, "cannot remove", path);
    }
    return true;
}

// Removes `folder` and then its parents up to (not including) `base`, each
// only while it is empty.
void RemoveEmptyFolders(const fs::path& base, fs::path folder) {
    while (folder != base && folder.string().size() > base.string().size()) {
        if (rmdir(folder.c_str()) != 0) {
            return;
        }
        folder = folder.parent_path();
    }
}

struct MenuFiles {
    fs::path desktopEntry;
    fs::path nautilusScripts; // folder; empty without one
    fs::path nemoAction;
    fs::path dolphinMenu;
    fs::path thunarActions;
};

MenuFiles FilesOf(const MenuFolders& folders, const MenuCommand& command) {
    MenuFiles f;
    f.desktopEntry = folders.data / "applications" / (command.id + ".desktop");
    if (folders.nautilusScripts) {
        f.nautilusScripts = folders.data / "nautilus" / "scripts";
    }
    f.nemoAction = folders.data / "nemo" / "actions" / (command.id + ".nemo_action");
    f.dolphinMenu = folders.data / "kio" / "servicemenus" / (command.id + ".desktop");
    f.thunarActions = folders.config / "Thunar" / "uca.xml";
    return f;
}

bool UsableLauncher(const std::string& launcher, std::string* why) {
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
    const std::string marker = std::string(kMarker) + command.classId + "\n";
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string text;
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
        return folders;
    }
    const fs::path home = EnvFolder("HOME");
    folders.data = EnvFolder("XDG_DATA_HOME");
    folders.config = EnvFolder("XDG_CONFIG_HOME");
    if (folders.data.empty() && !home.empty()) {
        folders.data = home / ".local" / "share";
    }
    if (folders.config.empty() && !home.empty()) {
        folders.config = home / ".config";
    }
    return folders;
}

std::vector<std::string> MediaTypesOf(const std::vector<std::string>& extensions) {
    static const std::map<std::string, std::string> kKnown = {
        {"PDF", "application/pdf"}, {"TIF", "image/tiff"},  {"TIFF", "image/tiff"},
        {"JPG", "image/jpeg"},      {"JPEG", "image/jpeg"}, {"JPE", "image/jpeg"},
    };
    std::set<std::string> types;
    for (const std::string& extension : extensions) {
        if (const auto it = kKnown.find(UpperAscii(extension)); it != kKnown.end()) {
            types.insert(it->second);
        }
    }
    return {types.begin(), types.end()};
}

std::string DesktopEntryText(const MenuCommand& command) {
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + KeyFileValue(PlainText(command.name)) + "\n";
    if (!command.comment.empty()) {
        text += "Comment=" + KeyFileValue(PlainText(command.comment)) + "\n";
    }
    text += "Icon=printer\n";
    text += "Exec=" + KeyFileValue(DesktopExecArg(command.launcher)) + " open -- %F\n";
    const auto types = MediaTypesOf(command.extensions);
    if (!types.empty()) {
        text += "MimeType=" + Joined(types, "") + "\n";
    }
    // Only in "Open with", not among the desktop's applications.
    text += "NoDisplay=true\nTerminal=false\n";
    return text;
}

std::string NautilusScriptText(const MenuCommand& command) {
    return "#!/bin/sh\n" + std::string(kMarker) + command.classId +
           "\n# Nautilus passes the selected local files as arguments.\nexec " +
           ShellQuote(command.launcher) + " open -- \"$@\"\n";
}

std::string NemoActionText(const MenuCommand& command) {
    std::string text = "[Nemo Action]\n";
    text += "Name=" + KeyFileValue(PlainText(command.name)) + "\n";
    if (!command.comment.empty()) {
        text += "Comment=" + KeyFileValue(PlainText(command.comment)) + "\n";
    }
    // Nemo pastes paths into a command line unescaped; URIs need no quoting.
    text += "Exec=" + KeyFileValue(ShellQuote(command.launcher)) + " open-uris %U\n";
    text += "Icon-Name=printer\nSelection=notnone\n";
    text += "Extensions=" + Joined(command.extensions, "") + "\n";
    return text;
}

std::string DolphinServiceMenuText(const MenuCommand& command) {
    // Dolphin (KIO 5.85 and later) reads the actions of any valid desktop
    // entry in kio/servicemenus; an application entry that shows nowhere
    // else keeps to the desktop entry rules, unlike the older Type=Service.
    const std::string name = "Name=" + KeyFileValue(PlainText(command.name)) + "\n";
    const std::string exec =
        "Exec=" + KeyFileValue(DesktopExecArg(command.launcher)) + " open -- %F\n";
    std::string text = "[Desktop Entry]\nType=Application\n" + name + exec;
    const auto types = MediaTypesOf(command.extensions);
    if (!types.empty()) {
        text += "MimeType=" + Joined(types, "") + "\n";
    }
    text += "NoDisplay=true\nX-KDE-MaxNumberOfUrls=10\nActions=tessera;\n\n";
    return text + "[Desktop Action tessera]\n" + name + "Icon=printer\n" + exec;
}

std::string ThunarActionXml(const MenuCommand& command) {
    std::string patterns;
    for (const std::string& extension : command.extensions) {
        patterns += "*." + extension + ";*." + UpperAscii(extension) + ";";
    }
    if (!patterns.empty()) {
        patterns.pop_back();
    }
    return "<action>\n"
           "\t<icon>printer</icon>\n"
           "\t<name>" +
           XmlText(PlainText(command.name)) +
           "</name>\n"
           "\t<submenu></submenu>\n"
           "\t<unique-id>" +
           XmlText(ThunarUniqueId(command)) +
           "</unique-id>\n"
           "\t<command>" +
           XmlText(ShellQuote(command.launcher)) +
           " open -- %F</command>\n"
           "\t<description>" +
           XmlText(PlainText(command.comment)) +
           "</description>\n"
           "\t<range>1-10</range>\n"
           "\t<patterns>" +
           XmlText(patterns) +
           "</patterns>\n"
           "\t<image-files/>\n"
           "\t<other-files/>\n"
           "</action>\n";
}

std::string EmptyThunarActions() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";
}

bool RemoveThunarAction(const std::string& existing, const MenuCommand& command, std::string& out) {
    out = existing;
    const std::string id = "<unique-id>" + XmlText(ThunarUniqueId(command)) + "</unique-id>";
    const std::size_t at = out.find(id);
    if (at == std::string::npos) {
        return true;
    }
    std::size_t begin = out.rfind("<action>", at);
    const std::size_t close = out.find("</action>", at);
    if (begin == std::string::npos || close == std::string::npos ||
        out.find("</action>", begin) != close) {
        return false;
    }
    std::size_t end = close + std::strlen("</action>");
    while (begin > 0 && (out[begin - 1] == ' ' || out[begin - 1] == '\t')) {
        --begin;
    }
    if (end < out.size() && out[end] == '\n') {
        ++end;
    }
    out.erase(begin, end - begin);
    return true;
}

bool AddThunarAction(const std::string& existing, const MenuCommand& command, std::string& out) {
    std::string base;
    if (!RemoveThunarAction(existing.empty() ? EmptyThunarActions() : existing, command, base)) {
        return false;
    }
    const std::size_t end = base.rfind("</actions>");
    if (base.find("<actions>") == std::string::npos || end == std::string::npos) {
        return false;
    }
    out = base;
    out.insert(end, ThunarActionXml(command));
    return true;
}

bool InstallMenus(const MenuFolders& folders, const MenuCommand& command, std::string* why) {
    if (folders.data.empty() || folders.config.empty()) {
        return Fail(why, "no folder for the file managers' menus (HOME is not set)");
    }
    if (!UsableLauncher(command.launcher, why)) {
        return false;
    }
    const MenuFiles files = FilesOf(folders, command);
    std::string existing;
    std::string edited;
    if (!ReadSmallFile(files.thunarActions, existing, why)) {
        return false;
    }
    if (!AddThunarAction(existing, command, edited)) {
        return Fail(why, files.thunarActions.string() + " is not a list of actions; left as it is");
    }
    if (!WriteWhole(files.desktopEntry, DesktopEntryText(command), 0644, why) ||
        !WriteWhole(files.nemoAction, NemoActionText(command), 0644, why) ||
        // Dolphin runs only service menus it may execute.
        !WriteWhole(files.dolphinMenu, DolphinServiceMenuText(command), 0755, why) ||
        !WriteWhole(files.thunarActions, edited, 0644, why)) {
        return false;
    }
    if (!files.nautilusScripts.empty()) {
        for (const fs::path& old : OurScripts(files.nautilusScripts, command)) {
            if (!RemoveFile(old, why)) {
                return false;
            }
        }
        if (!WriteWhole(files.nautilusScripts / ScriptName(command), NautilusScriptText(command),
                        0755, why)) {
            return false;
        }
    }
    return true;
}

bool RemoveMenus(const MenuFolders& folders, const MenuCommand& command, std::string* why) {
    if (folders.data.empty() || folders.config.empty()) {
        return Fail(why, "no folder for the file managers' menus (HOME is not set)");
    }
    const MenuFiles files = FilesOf(folders, command);
    std::string existing;
    std::string edited;
    if (!ReadSmallFile(files.thunarActions, existing, why)) {
        return false;
    }
    if (!existing.empty()) {
        if (!RemoveThunarAction(existing, command, edited)) {
            return Fail(why,
                        files.thunarActions.string() + " is not a list of actions; left as it is");
        }
        const bool ok = edited == EmptyThunarActions() ? RemoveFile(files.thunarActions, why)
                        : edited == existing           ? true
                                             : WriteWhole(files.thunarActions, edited, 0644, why);
        if (!ok) {
            return false;
        }
    }
    std::vector<fs::path> remove = {files.desktopEntry, files.nemoAction, files.dolphinMenu};
    if (!files.nautilusScripts.empty()) {
        const auto scripts = OurScripts(files.nautilusScripts, command);
        remove.insert(remove.end(), scripts.begin(), scripts.end());
    }
    for (const fs::path& file : remove) {
        if (!RemoveFile(file, why)) {
            return false;
        }
    }
    for (const fs::path& file : remove) {
        RemoveEmptyFolders(folders.data, file.parent_path());
    }
    RemoveEmptyFolders(folders.config, files.thunarActions.parent_path());
    return true;
}

} // namespace tsr
