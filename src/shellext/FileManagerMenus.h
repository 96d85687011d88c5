#pragma once
// The file managers' own menu files for the context-menu command, all calling
// the launcher: a desktop entry for "Open with" (every file manager), a
// Nautilus script, a Nemo action, a Dolphin service menu and a Thunar custom
// action (one <action> in the shared uca.xml, merged in and taken out
// without touching the user's other actions). Per user they go below
// $XDG_DATA_HOME and $XDG_CONFIG_HOME; system-wide below the first folder of
// $XDG_DATA_DIRS and $XDG_CONFIG_DIRS (Nautilus has no system-wide scripts).
// Removal deletes only what installing made, and the folders it made when
// they are left empty. The text builders are pure; Install and Remove write
// files. No locking: one registration runs at a time.

#include <filesystem>
#include <string>
#include <vector>

namespace tsr {

enum class MenuScope { User, System };

struct MenuFolders {
    std::filesystem::path data;   // applications/, nautilus/, nemo/, kio/ below it
    std::filesystem::path config; // Thunar/uca.xml below it
    bool nautilusScripts = true;
};

// The folders of `scope` from the environment; empty paths when no home is known.
MenuFolders MenuFoldersFor(MenuScope scope);

struct MenuCommand {
    std::string id;                      // file stem: the handler name, kept to [A-Za-z0-9_-]
    std::string name;                    // the menu text
    std::string comment;                 // the help text (may be empty)
    std::string launcher;                // absolute path of the launcher
    std::string classId;                 // marks our Nautilus script and Thunar action
    std::vector<std::string> extensions; // lower case, without the dot
};

// Media types of the extensions the desktop's type database knows, sorted.
std::vector<std::string> MediaTypesOf(const std::vector<std::string>& extensions);

std::string DesktopEntryText(const MenuCommand& command);
std::string NautilusScriptText(const MenuCommand& command);
std::string NemoActionText(const MenuCommand& command);
std::string DolphinServiceMenuText(const MenuCommand& command);
std::string ThunarActionXml(const MenuCommand& command);

// uca.xml with our action added (replacing an earlier one) or taken out;
// `existing` empty means no file. False when `existing` is not an action
// list this can edit safely.
bool AddThunarAction(const std::string& existing, const MenuCommand& command, std::string& out);
bool RemoveThunarAction(const std::string& existing, const MenuCommand& command, std::string& out);

// The empty action list AddThunarAction starts a new uca.xml from.
std::string EmptyThunarActions();

// Writes (or removes) every file; false with `why` on the first failure.
bool InstallMenus(const MenuFolders& folders, const MenuCommand& command, std::string* why);
bool RemoveMenus(const MenuFolders& folders, const MenuCommand& command, std::string* why);

} // namespace tsr
