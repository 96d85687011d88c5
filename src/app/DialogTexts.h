#pragma once
// The text catalogue: every text the user sees comes from the language file
// (named by the setup file, relative to the program folder). TextCatalogue reads
// messages and the department-code rules; DialogTexts reads one dialog's
// section: its title, the texts and places of its controls, its list columns
// and its font. Both only read: applying the results to widgets is the
// window layer's job, and a missing or malformed key reads as nothing so the
// template's own text, place or font stays.
//
// Each object looks the file up per call (file().Load() keeps one copy
// instead) and is used on one thread.

#include "app/DialogKeys.h"
#include "app/IniFile.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tsr {

// Longest text read from the language file, terminator included.
inline constexpr std::size_t kMessageBufferSize = 256;

class TextCatalogue {
public:
    // Empty: no language file (every message reads as "").
    explicit TextCatalogue(std::string_view languageFile = {});

    // True when the language file exists and is not empty.
    bool Exists() const { return file_.Exists() != 0; }

    // A text of section Message, at most 255 bytes, backslash-n as CR LF;
    // "" when missing.
    std::string Message(std::string_view key);

    // Section DeptCode: the longest department code (1 .. 500, else 8) and
    // whether it may hold letters (Alphabet exactly "TRUE").
    int DeptCodeLimit();
    bool DeptCodeAllowsLetters();

    // Version of the language file (section Main).
    std::string Version();

    IniFile& file() { return file_; }

private:
    IniFile file_;
};

class DialogTexts {
public:
    DialogTexts(std::string_view languageFile, std::string_view section);

    struct PlacedText {
        int id;
        std::string text;
        Rect rect; // dialog units
    };
    struct PlacedRect {
        int id;
        Rect rect; // dialog units
    };
    struct Column {
        std::string header;
        int width; // pixels
    };

    const std::string& section() const { return section_; }

    // The caption and window rectangle (key ID_TITLE); nothing when it does not read.
    std::optional<TextRect> ReadTitle(std::string_view key = keys::ID_TITLE);
    // The controls of the table's text records (Record::Text), or of its
    // rectangle records (Record::Rect), whose key reads, in table order.
    std::vector<PlacedText> ReadControlTexts(std::span<const keys::ControlKey> table);
    std::vector<PlacedRect> ReadControlRects(std::span<const keys::ControlKey> table);
    // One column per definition: the read header and width, or the built-in ones.
    std::vector<Column> ReadColumns(std::span<const keys::ColumnKey> columns);
    // The dialog font (key ID_FONT); nothing leaves the template font.
    std::optional<LogFont> LoadDialogFont();

    // A text of section Message, as TextCatalogue::Message.
    std::string Message(std::string_view key);

private:
    IniFile file_;
    std::string section_;
};

// Dialog units to pixels as the classic dialog manager converts them:
// horizontal values times baseX / 4, vertical ones times baseY / 8, rounded,
// applied to the corners so that adjacent controls stay adjacent.
Rect MapDialogRect(const Rect& rect, int baseX, int baseY);

} // namespace tsr
