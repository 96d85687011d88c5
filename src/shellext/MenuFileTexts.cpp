/*
 * Builds the text of each file manager's menu file from one MenuCommand, and edits Thunar's shared
 * action list as plain text. A value passes through helpers from the inside out: control bytes are
 * blanked first, then the value is quoted for the command line, then escaped for the key file or
 * XML around it. Changing that order changes what the file manager reads back. The Nautilus marker
 * and the Thunar id are both built from `classId`, so an entry can be recognised after its menu
 * text has changed.
 */
#include "shellext/MenuFileTexts.h"

#include "shellext/HandlerConfig.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace tsr {
namespace {

// The leading "#" makes the marker line a comment to the shell that runs the script.
constexpr const char* kMarker = "# Tessera context menu ";

// Menu texts come from the language file: control bytes become blanks.
std::string PlainText(std::string_view text) {
    // A line break kept in a menu text would end the key-file line early and turn the rest into a
    // line of its own. The cast to unsigned matters: where char is signed, UTF-8 bytes from 0x80
    // up would count as below 0x20 and be blanked.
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
    // Blanks after "=" are skipped by key-file readers, so a leading one is written as "\s". This
    // comes after the doubling of backslashes, which would otherwise turn it into "\\s".
    if (!out.empty() && out[0] == ' ') {
        out.replace(0, 1, "\\s");
    }
    return out;
}

// One argument of a desktop entry's Exec line, quoted as the desktop entry
// rules say (before the key-file escaping).
std::string DesktopExecArg(std::string_view arg) {
    // KeyFileValue is applied on top of this: /opt/a$b becomes "/opt/a\$b" here and "/opt/a\\$b"
    // in the file, and the reader undoes both layers. A percent sign is doubled because a single
    // one starts a field code such as %F.
    std::string out = "\"";
    for (const char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += '\\';
        }
        out += c == '%' ? "%%" : std::string(1, c);
    }
    return out + "\"";
}

// Nothing is special between single quotes but the quote itself, so that one closes the text, adds
// an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(std::string_view arg) {
    std::string out = "'";
    for (const char c : arg) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The double quote is escaped as well because the result also goes into the xml:lang attribute.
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

// Each item gets its own semicolon, the last one too: "application/pdf;image/tiff;".
std::string Joined(const std::vector<std::string>& items, std::string_view prefix) {
    std::string out;
    for (const std::string& item : items) {
        out += std::string(prefix) + item + ";";
    }
    return out;
}

// A key-file line of a menu text and its translations ("Name[de]=...").
std::string LocalizedKeys(std::string_view key, std::string_view text,
                          const std::vector<MenuTranslation>& translations,
                          std::string MenuTranslation::*field) {
    // An empty main text drops the translations too, so no "Comment[de]" stands without a plain
    // "Comment".
    if (text.empty()) {
        return {};
    }
    std::string lines = std::string(key) + "=" + KeyFileValue(PlainText(text)) + "\n";
    for (const MenuTranslation& translation : translations) {
        const std::string& translated = translation.*field;
        if (!translated.empty()) {
            lines += std::string(key) + "[" + translation.language +
                     "]=" + KeyFileValue(PlainText(translated)) + "\n";
        }
    }
    return lines;
}

// An element of Thunar's action and its translations (xml:lang).
std::string LocalizedElements(std::string_view element, std::string_view text,
                              const std::vector<MenuTranslation>& translations,
                              std::string MenuTranslation::*field) {
    const std::string close = "</" + std::string(element) + ">\n";
    // Unlike LocalizedKeys, this writes the main element even when its text is empty.
    std::string lines = "\t<" + std::string(element) + ">" + XmlText(PlainText(text)) + close;
    for (const MenuTranslation& translation : translations) {
        const std::string& translated = translation.*field;
        if (!translated.empty()) {
            lines += "\t<" + std::string(element) + " xml:lang=\"" + XmlText(translation.language) +
                     "\">" + XmlText(PlainText(translated)) + close;
        }
    }
    return lines;
}

// Adding and removing both get the id from here; if its form changed, actions already in a user's
// uca.xml would no longer be found.
std::string ThunarUniqueId(const MenuCommand& command) {
    return "tessera-" + command.classId;
}

} // namespace

std::string NautilusScriptName(const MenuCommand& command) {
    // A slash can't be part of a file name and a leading dot would hide the file: "Print/Copy"
    // becomes "Print_Copy", and ".x" with id "tsr" becomes "tsr.x". With no text at all the id
    // alone is the name.
    std::string name = PlainText(command.scriptName.empty() ? command.name : command.scriptName);
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.empty() || name[0] == '.') {
        name = command.id + name;
    }
    return name;
}

std::string NautilusScriptMarker(const MenuCommand& command) {
    return std::string(kMarker) + command.classId + "\n";
}

// Extensions outside the table add nothing. The set sorts and merges: TIF, TIFF and JPG give
// image/jpeg and image/tiff.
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
    text += LocalizedKeys("Name", command.name, command.translations, &MenuTranslation::name);
    text +=
        LocalizedKeys("Comment", command.comment, command.translations, &MenuTranslation::comment);
    text += "Icon=printer\n";
    // Only the launcher is quoted: %F has to stand outside quotes to be replaced by the selected
    // files.
    text += "Exec=" + KeyFileValue(DesktopExecArg(command.launcher)) + " open -- %F\n";
    const auto types = MediaTypesOf(command.extensions);
    if (!types.empty()) {
        text += "MimeType=" + Joined(types, "") + "\n";
    }
    // Only in "Open with", not among the desktop's applications.
    text += "NoDisplay=true\nTerminal=false\n";
    return text;
}

// The marker is the second line because "#!" must open the file. The quoted "$@" keeps a path with
// blanks in one argument, and exec puts the launcher in the shell's place.
std::string NautilusScriptText(const MenuCommand& command) {
    return "#!/bin/sh\n" + NautilusScriptMarker(command) +
           "# Nautilus passes the selected local files as arguments.\nexec " +
           ShellQuote(command.launcher) + " open -- \"$@\"\n";
}

std::string NemoActionText(const MenuCommand& command) {
    std::string text = "[Nemo Action]\n";
    text += LocalizedKeys("Name", command.name, command.translations, &MenuTranslation::name);
    text +=
        LocalizedKeys("Comment", command.comment, command.translations, &MenuTranslation::comment);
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
    const std::string name =
        LocalizedKeys("Name", command.name, command.translations, &MenuTranslation::name);
    const std::string exec =
        "Exec=" + KeyFileValue(DesktopExecArg(command.launcher)) + " open -- %F\n";
    // `name` and `exec` are used twice, for the entry and for its action, and bring their own line
    // ends. The word in "Actions=" must equal the one in the "[Desktop Action ...]" heading, or
    // the action is not found.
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
        // Gives both spellings of each extension: "pdf" and "tif" make "*.pdf;*.PDF;*.tif;*.TIF"
        // once the last semicolon is dropped.
        patterns += "*." + extension + ";*." + UpperAscii(extension) + ";";
    }
    if (!patterns.empty()) {
        patterns.pop_back();
    }
    return "<action>\n"
           "\t<icon>printer</icon>\n" +
           LocalizedElements("name", command.name, command.translations, &MenuTranslation::name) +
           "\t<submenu></submenu>\n"
           "\t<unique-id>" +
           XmlText(ThunarUniqueId(command)) +
           "</unique-id>\n"
           "\t<command>" +
           XmlText(ShellQuote(command.launcher)) + " open -- %F</command>\n" +
           LocalizedElements("description", command.comment, command.translations,
                             &MenuTranslation::comment) +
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

// Finds our id and widens to the <action> around it. Without the id, `out` is a plain copy and the
// result is true; when false is returned, `out` holds the unchanged text as well.
bool RemoveThunarAction(const std::string& existing, const MenuCommand& command, std::string& out) {
    out = existing;
    const std::string id = "<unique-id>" + XmlText(ThunarUniqueId(command)) + "</unique-id>";
    const std::size_t at = out.find(id);
    if (at == std::string::npos) {
        return true;
    }
    std::size_t begin = out.rfind("<action>", at);
    const std::size_t close = out.find("</action>", at);
    // The first closing tag after `begin` must be the one after the id. If another comes earlier,
    // the id lies outside that element, and erasing would take a different action with it.
    if (begin == std::string::npos || close == std::string::npos ||
        out.find("</action>", begin) != close) {
        return false;
    }
    std::size_t end = close + std::strlen("</action>");
    // The indentation before the element and one line break after it go too, so repeated adding
    // and removing does not pile up blank lines.
    while (begin > 0 && (out[begin - 1] == ' ' || out[begin - 1] == '\t')) {
        --begin;
    }
    if (end < out.size() && out[end] == '\n') {
        ++end;
    }
    out.erase(begin, end - begin);
    return true;
}

// Takes out an earlier action first, so registering again replaces it and does not list it twice.
// `out` is written only on success.
bool AddThunarAction(const std::string& existing, const MenuCommand& command, std::string& out) {
    std::string base;
    if (!RemoveThunarAction(existing.empty() ? EmptyThunarActions() : existing, command, base)) {
        return false;
    }
    // The new action goes right before the last closing tag, which puts it after the user's own
    // actions.
    const std::size_t end = base.rfind("</actions>");
    if (base.find("<actions>") == std::string::npos || end == std::string::npos) {
        return false;
    }
    out = base;
    out.insert(end, ThunarActionXml(command));
    return true;
}
} // namespace tsr
