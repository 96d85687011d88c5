/*
 * Reads a dialog's title, controls, columns and font, and the shared messages, from the language
 * file. Controls that do not read are left out of the results, while columns fall back to built-in
 * values. MapDialogRect then turns rectangles in dialog units into pixels.
 */
#include "app/DialogTexts.h"

namespace tsr {
namespace {

constexpr int kDefaultDeptCodeLimit = 8;
constexpr int kMaxDeptCodeLimit = 500;

std::string ReadMessageFrom(IniFile& file, std::string_view key) {
    std::string text;
    file.ReadString(text, kMessageBufferSize, key, keys::MESSAGE_SECTION);
    return text;
}

// MulDiv: value * numerator / denominator rounded half away from zero.
int MulDiv(int value, int numerator, int denominator) {
    // Widened before multiplying, so the product cannot overflow an int.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    // Division truncates toward zero, so the half takes the product's sign: 109 * 6 / 4 is 163.5
    // and gives 164, and -109 gives -164.
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

} // namespace

TextCatalogue::TextCatalogue(std::string_view languageFile) {
    file_.SetFile(languageFile);
}

std::string TextCatalogue::Message(std::string_view key) {
    return ReadMessageFrom(file_, key);
}

int TextCatalogue::DeptCodeLimit() {
    const int limit = file_.ReadInt("LimitText", "DeptCode");
    // Out-of-range values such as 0 or 501 give 8; they are not clamped to the nearest limit.
    return limit >= 1 && limit <= kMaxDeptCodeLimit ? limit : kDefaultDeptCodeLimit;
}

bool TextCatalogue::DeptCodeAllowsLetters() {
    std::string text;
    file_.ReadString(text, kMessageBufferSize, "Alphabet", "DeptCode");
    // Case matters: "true" counts as no.
    return text == "TRUE";
}

std::string TextCatalogue::Version() {
    std::string text;
    file_.ReadString(text, kMessageBufferSize, "Version", "Main");
    return text;
}

DialogTexts::DialogTexts(std::string_view languageFile, std::string_view section)
    : section_(section) {
    file_.SetFile(languageFile);
}

std::optional<TextRect> DialogTexts::ReadTitle(std::string_view key) {
    TextRect title;
    if (!file_.ReadTextRect(key, section_, title.text, title.rect)) {
        return std::nullopt;
    }
    return title;
}

std::vector<DialogTexts::PlacedText>
DialogTexts::ReadControlTexts(std::span<const keys::ControlKey> table) {
    std::vector<PlacedText> placed;
    for (const keys::ControlKey& control : table) {
        PlacedText item{control.id, {}, {}};
        // The record is tested first, so other kinds of entry cause no file access.
        if (control.record == keys::Record::Text &&
            file_.ReadTextRect(control.key, section_, item.text, item.rect)) {
            placed.push_back(std::move(item));
        }
    }
    return placed;
}

std::vector<DialogTexts::PlacedRect>
DialogTexts::ReadControlRects(std::span<const keys::ControlKey> table) {
    std::vector<PlacedRect> placed;
    for (const keys::ControlKey& control : table) {
        PlacedRect item{control.id, {}};
        if (control.record == keys::Record::Rect &&
            file_.ReadRect(control.key, section_, {}, item.rect)) {
            placed.push_back(item);
        }
    }
    return placed;
}

std::vector<DialogTexts::Column>
DialogTexts::ReadColumns(std::span<const keys::ColumnKey> columns) {
    std::vector<Column> result;
    for (const keys::ColumnKey& column : columns) {
        if (column.key.empty()) {
            continue;
        }
        // Starts as the built-in column and is replaced only when header and width both read.
        Column item{std::string(column.header), column.width};
        std::string header;
        int width = 0;
        if (file_.ReadTextNumber(column.key, section_, header, width)) {
            item = {std::move(header), width};
        }
        result.push_back(std::move(item));
    }
    return result;
}

std::optional<LogFont> DialogTexts::LoadDialogFont() {
    LogFont font;
    if (!file_.ReadFont(keys::ID_FONT, section_, font)) {
        return std::nullopt;
    }
    return font;
}

std::string DialogTexts::Message(std::string_view key) {
    return ReadMessageFrom(file_, key);
}

Rect MapDialogRect(const Rect& rect, int baseX, int baseY) {
    // With baseX 6, x 1 and width 1 give edges 2 and 3. Scaling the width alone would round 1.5 up
    // to 2 and overlap a neighbour starting at x 2, which maps to 3.
    const int left = MulDiv(rect.x, baseX, 4);
    const int top = MulDiv(rect.y, baseY, 8);
    const int right = MulDiv(rect.x + rect.width, baseX, 4);
    const int bottom = MulDiv(rect.y + rect.height, baseY, 8);
    return {left, top, right - left, bottom - top};
}

} // namespace tsr
