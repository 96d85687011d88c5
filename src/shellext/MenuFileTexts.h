#pragma once
// The texts of the file managers' menu files for the context-menu command,
// all calling the launcher: a desktop entry for "Open with", a Nautilus
// script, a Nemo action, a Dolphin service menu and a Thunar custom action
// (one <action> of the shared uca.xml, merged in and taken out without
// touching the user's other actions). Every value is quoted for the program
// that reads it; menu texts lose control characters. Pure functions.

#include <string>
#include <vector>

namespace tsr {

// The menu and help texts in one language: `language` is the language part
// of the locales it serves ("de" for de_DE.UTF-8).
struct MenuTranslation {
    std::string language;
    std::string name;
    std::string comment;
};

struct MenuCommand {
    std::string id;      // file stem: the handler name, kept to [A-Za-z0-9_-]
    std::string name;    // the menu text, for every language without its own
    std::string comment; // the help text (may be empty)
    // The texts the file managers show in the user's language instead, where
    // their menu files can hold several languages.
    std::vector<MenuTranslation> translations;
    // A Nautilus script shows its file name, in one language: the registering
    // user's menu text; empty: `name`.
    std::string scriptName;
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

// Nautilus shows a script by its file name: the menu text, made a file name.
std::string NautilusScriptName(const MenuCommand& command);
// The line that marks a script as ours, whatever its name became.
std::string NautilusScriptMarker(const MenuCommand& command);

// uca.xml with our action added (replacing an earlier one) or taken out;
// `existing` empty means no file. False when `existing` is not an action
// list this can edit safely.
bool AddThunarAction(const std::string& existing, const MenuCommand& command, std::string& out);
bool RemoveThunarAction(const std::string& existing, const MenuCommand& command, std::string& out);

// The empty action list AddThunarAction starts a new uca.xml from.
std::string EmptyThunarActions();

} // namespace tsr
