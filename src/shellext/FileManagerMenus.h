#pragma once
// Installing and removing the file managers' menu files (MenuFileTexts.h).
// Per user they go below $XDG_DATA_HOME and $XDG_CONFIG_HOME; system-wide
// below the first folder of $XDG_DATA_DIRS. Nautilus has no system-wide
// scripts, and Thunar reads only the first uca.xml it finds (the user's once
// there is one), which system-wide is the thunar package's own file: there
// the desktop entry's "Open With" serves Thunar. Files are replaced whole (temporary file, rename).
// Removal deletes only what installing made, and the folders it made when
// they are left empty. No locking: one registration runs at a time.

#include "shellext/MenuFileTexts.h"

#include <filesystem>
#include <string>

namespace tsr {

enum class MenuScope { User, System };

struct MenuFolders {
    std::filesystem::path data;   // applications/, nautilus/, nemo/, kio/ below it
    std::filesystem::path config; // Thunar/uca.xml below it
    bool nautilusScripts = true;
    bool thunarActions = true;
};

// The folders of `scope` from the environment; empty paths when no home is known.
MenuFolders MenuFoldersFor(MenuScope scope);

// Writes every file; on a failure puts back what it changed and gives false
// with `why`. Only plain files are replaced.
// Removes every file it can; false with `why` naming each one it could not.
bool InstallMenus(const MenuFolders& folders, const MenuCommand& command, std::string* why);
bool RemoveMenus(const MenuFolders& folders, const MenuCommand& command, std::string* why);

} // namespace tsr
