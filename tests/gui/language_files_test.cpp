// Every shipped language file against English.ini: the same sections and
// keys, the same placeholders in each text, every dialog's controls inside
// the dialog, every glyph in the file's font, and every text of a control of
// fixed size within that control in the file's font: measured with Qt's font
// metrics and the running style (offscreen), the control converted from
// dialog units with the base units of that font, as the dialogs convert them.
// Texts the windows put into such controls at run time (the printer error,
// the progress labels, the searching note, the version, the option lists'
// choices) are measured in their controls too, and every outcome in the
// result window's status column as the window opens.

#include "app/DialogKeys.h"
#include "app/DialogTexts.h"
#include "app/IniFile.h"
#include "app/LanguageChoice.h"
#include "print/qt/ResultWnd.h"
#include "qt/ColouredRowList.h"
#include "qt/DialogFrame.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <span>

namespace tsr {
namespace {

namespace fs = std::filesystem;

const fs::path kData = TSR_DATA_DIR;

std::vector<std::string> ShippedLanguageFiles() {
    std::vector<std::string> files{std::string(kFallbackLanguageFile)};
    for (const LocaleLanguage& language : kLocaleLanguages) {
        files.emplace_back(language.file);
    }
    return files;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The keys of a language file as written ("section/key", lower case), and
// any key written twice (the reader takes the first, so a second is a fault).
struct Outline {
    std::set<std::string> keys;
    std::vector<std::string> repeated;
};

Outline ReadOutline(const fs::path& file) {
    Outline outline;
    std::string section;
    const std::string text = test::ReadFile(file);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        const std::string_view line = Trimmed(std::string_view(text).substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            section = Lower(line.substr(1, line.find(']') - 1));
            if (!outline.keys.insert(section + "/").second) {
                outline.repeated.push_back("[" + section + "]");
            }
            continue;
        }
        const std::string key = section + "/" + Lower(Trimmed(line.substr(0, line.find('='))));
        if (!outline.keys.insert(key).second) {
            outline.repeated.push_back(key);
        }
    }
    return outline;
}

// The printf conversions of a text, in order ("%s", "%d", "%%"...).
std::vector<std::string> Placeholders(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            continue;
        }
        std::size_t j = i + 1;
        while (j < text.size() &&
               std::string_view("-+ #0123456789.lh").find(text[j]) != std::string_view::npos) {
            ++j;
        }
        if (j < text.size()) {
            out.emplace_back(text.substr(i, j - i + 1));
        }
        i = j;
    }
    return out;
}

class LanguageFile {
public:
    explicit LanguageFile(const std::string& name)
        : name_(name), path_(kData / name), contents_(LoadProfile(path_).contents) {}

    const std::string& name() const { return name_; }
    const fs::path& path() const { return path_; }
    bool loaded() const { return contents_ != nullptr; }

    std::string Value(const std::string& sectionAndKey) const {
        const std::size_t slash = sectionAndKey.find('/');
        const auto value =
            contents_->Find(sectionAndKey.substr(0, slash), sectionAndKey.substr(slash + 1));
        return value ? std::string(*value) : std::string();
    }

    IniFile Ini() const { return IniFile(path_); }

    // The font a dialog of `section` uses: the template font (Arial, 9 pt)
    // with ID_FONT applied, as the dialog frame makes it.
    QFont Font(std::string_view section) const {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(9);
        LogFont logFont;
        if (Ini().ReadFont(keys::ID_FONT, section, logFont)) {
            font = qt::FontFromLogFont(logFont, font);
        }
        return font;
    }

private:
    std::string name_;
    fs::path path_;
    std::shared_ptr<const ProfileContents> contents_;
};

constexpr const keys::DialogKeys* kDialogs[] = {
    &keys::IDD_ABOUTBOX,       &keys::IDD_TESSERA_DIALOG, &keys::IDD_PRINT_EXE,
    &keys::IDD_TESSERA_OPTION, &keys::IDD_PROGRESS,       &keys::IDD_SELECT_PRINTER,
    &keys::IDD_DLG_RESULT,     &keys::IDD_SUPPORT_MODEL,  &keys::IDD_SEARCHING,
    &keys::IDD_SEARCHSETTING,
};

struct ColumnList {
    const keys::DialogKeys& dialog;
    std::span<const keys::ColumnKey> columns;
    // The result window opens its first four columns at their built-in
    // widths (the defaults of the stored widths), not at the file's.
    std::size_t openAtBuiltInWidth = 0;
};

const ColumnList kColumnLists[] = {
    {keys::IDD_TESSERA_DIALOG, keys::IDC_LIST_PRN_NAME_COLUMNS},
    {keys::IDD_TESSERA_DIALOG, keys::IDC_LIST_FILE_NAME_COLUMNS},
    {keys::IDD_SELECT_PRINTER, keys::IDC_LIST_SEARCH_COLUMNS},
    {keys::IDD_SELECT_PRINTER, keys::IDC_LIST_SELECTED_COLUMNS},
    {keys::IDD_DLG_RESULT, keys::IDC_LIST_RESULT_COLUMNS, 4},
    {keys::IDD_SUPPORT_MODEL, keys::IDC_LIST_SUPPORT_COLUMNS},
};

// Texts a window puts into a control of its dialog while it runs.
struct RuntimeText {
    const keys::DialogKeys& dialog;
    std::string_view control;
    std::string_view message;
};

const RuntimeText kRuntimeTexts[] = {
    {keys::IDD_PRINT_EXE, "IDC_LAB_ERR_STRING", keys::IDS_COMMUNICATION_ERROR},
    {keys::IDD_PRINT_EXE, "IDC_LAB_ERR_STRING", keys::IDS_PRINTER_BUSY},
    {keys::IDD_PROGRESS, "IDC_LAB_PRINTER_NAME", keys::IDS_LAB_PRINTER_NAME},
    {keys::IDD_PROGRESS, "IDC_LAB_FILENAME", keys::IDS_LAB_FILENAME},
    {keys::IDD_PROGRESS, "IDC_LAB_FILENAME", keys::IDS_LAB_CONNECTING},
    {keys::IDD_SEARCHING, "IDC_STC_DLGSEARCHING", keys::IDS_WAIT},
    {keys::IDD_ABOUTBOX, "IDC_LAB_VERSION", keys::IDS_VERSION},
};

// The choices of the option window's lists, by the prefix of their keys.
struct ChoiceList {
    std::string_view control;
    std::string_view prefix;
    std::string_view defaultKey; // the entry of an empty list or "auto"
};

const ChoiceList kChoiceLists[] = {
    {"IDC_CBOX_PAPER_SIZE", "IDS_PAPER_", keys::IDS_DEFAULT},
    {"IDC_CBOX_PAPER_SOURCE", "IDS_TRAY_", keys::IDS_AUTO_SEL},
    {"IDC_CBOX_MEDIA_TYPE", "IDS_MEDIA_", keys::IDS_DEFAULT},
};

// A text as a control shows it: line breaks, placeholders filled with
// typical values, access-key marks gone.
QString Shown(std::string_view text) {
    QString shown = qt::WidgetText(text);
    shown.replace(QStringLiteral("%s"), QStringLiteral("Corvane ZR520 (192.168.10.25)"));
    shown.replace(QStringLiteral("%d"), QStringLiteral("888"));
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    shown.remove(QLatin1Char('&'));
    shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return shown;
}

enum class Kind { Button, CheckBox, RadioButton, GroupBox, Label };

std::optional<Kind> KindOf(std::string_view key) {
    const auto starts = [&](std::string_view prefix) { return key.starts_with(prefix); };
    if (key == "IDOK" || key == "IDCANCEL" || starts("IDC_BTN_")) {
        return Kind::Button;
    }
    if (starts("IDC_CHBOX_") || starts("IDC_CHK_")) {
        return Kind::CheckBox;
    }
    if (starts("IDC_RBTN_") || starts("IDC_RDO_")) {
        return Kind::RadioButton;
    }
    if (starts("IDC_GBOX_") || key == "IDC_SELECTED" || key == "IDC_SEARCHED") {
        return Kind::GroupBox;
    }
    if (starts("IDC_LAB_") || starts("IDC_STC_")) {
        return Kind::Label;
    }
    return std::nullopt;
}

// What a text needs beyond its control's size, in pixels; 0 when it fits.
class Fit {
public:
    explicit Fit(const QFont& font) : font_(font), metrics_(font) {}

    QSize Needed(Kind kind, const QString& text, QSize size) const {
        QStyle* style = QApplication::style();
        switch (kind) {
        case Kind::Button: {
            // The push button's contents, as the common style sizes them
            // (without the style's smallest button width).
            const int margins = style->pixelMetric(QStyle::PM_ButtonMargin) +
                                2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
            return Over(WidestLine(text) + margins, metrics_.height(), size);
        }
        case Kind::CheckBox:
            return Over(WidgetHint<QCheckBox>(text).width(), metrics_.height(), size);
        case Kind::RadioButton:
            return Over(WidgetHint<QRadioButton>(text).width(), metrics_.height(), size);
        case Kind::GroupBox: {
            QGroupBox box(text);
            box.setFont(font_);
            return Over(box.minimumSizeHint().width(), metrics_.height(), size);
        }
        case Kind::Label: {
            // Labels wrap at blanks; a word longer than the label cannot.
            const QRect wrapped =
                metrics_.boundingRect(QRect(0, 0, size.width(), 100000), Qt::TextWordWrap, text);
            return Over(wrapped.width(), wrapped.height(), size);
        }
        }
        return {};
    }

    int ColumnNeeds(const QString& header) const {
        return metrics_.horizontalAdvance(header) +
               2 * QApplication::style()->pixelMetric(QStyle::PM_HeaderMargin);
    }

    int ComboNeeds(const QStringList& items) const {
        QComboBox combo;
        combo.setFont(font_);
        combo.addItems(items);
        return combo.sizeHint().width();
    }

    // Characters of `text` that the font has no glyph for.
    QString Missing(const QString& text) const {
        QString missing;
        for (const uint c : text.toUcs4()) {
            if (c >= 0x20 && !metrics_.inFontUcs4(c)) {
                missing += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
            }
        }
        return missing;
    }

private:
    static QSize Over(int width, int height, QSize size) {
        return {std::max(0, width - size.width()), std::max(0, height - size.height())};
    }
    int WidestLine(const QString& text) const {
        int widest = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            widest = std::max(widest, metrics_.horizontalAdvance(line));
        }
        return widest;
    }
    template <class Widget> QSize WidgetHint(const QString& text) const {
        Widget widget(text);
        widget.setFont(font_);
        return widget.sizeHint();
    }

    QFont font_;
    QFontMetrics metrics_;
};

std::string Describe(const QSize& over) {
    return std::to_string(over.width()) + " px too wide, " + std::to_string(over.height()) +
           " px too high";
}

class LanguageFiles : public ::testing::TestWithParam<std::string> {
protected:
    LanguageFile english_{std::string(kFallbackLanguageFile)};
    LanguageFile file_{GetParam()};
};

// The package ships every INI file of data/ but TSR.ini as a language file.
TEST(ShippedLanguageFiles, AreTheOnesTheLocaleChoosesFrom) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(kData)) {
        if (entry.path().extension() == ".ini" && entry.path().filename() != "TSR.ini") {
            found.insert(entry.path().filename().string());
        }
    }
    const auto shipped = ShippedLanguageFiles();
    EXPECT_EQ(found, std::set<std::string>(shipped.begin(), shipped.end()));
}

TEST_P(LanguageFiles, HaveEveryKeyOfEnglishAndNoOther) {
    ASSERT_TRUE(file_.loaded());
    const Outline english = ReadOutline(english_.path());
    const Outline outline = ReadOutline(file_.path());
    EXPECT_TRUE(english.repeated.empty()) << english.repeated.front();
    EXPECT_TRUE(outline.repeated.empty()) << outline.repeated.front();
    for (const std::string& key : english.keys) {
        EXPECT_TRUE(outline.keys.contains(key)) << "missing: " << key;
    }
    for (const std::string& key : outline.keys) {
        EXPECT_TRUE(english.keys.contains(key)) << "not in English.ini: " << key;
    }
}

TEST_P(LanguageFiles, KeepEveryTextsPlaceholdersInOrder) {
    ASSERT_TRUE(file_.loaded());
    for (const std::string& key : ReadOutline(english_.path()).keys) {
        if (key.ends_with("/")) {
            continue;
        }
        EXPECT_EQ(Placeholders(file_.Value(key)), Placeholders(english_.Value(key)))
            << key << ": " << file_.Value(key);
    }
}

TEST_P(LanguageFiles, HaveAGlyphForEveryCharacterInTheirFont) {
    ASSERT_TRUE(file_.loaded());
    for (const keys::DialogKeys* dialog : kDialogs) {
        const QFont font = file_.Font(dialog->section);
        const QString family = font.families().value(0);
        if (!QFontDatabase::hasFamily(family)) {
            TSR_SKIP_WITHOUT_PEER(family.toStdString() + " (the font of " + file_.name() +
                                  ") is not installed");
        }
        ASSERT_EQ(QFontInfo(font).family(), family) << dialog->section;
    }
    for (const std::string& key : ReadOutline(english_.path()).keys) {
        if (key.ends_with("/")) {
            continue;
        }
        // Messages show in the dialogs too: the main dialog's font for them.
        const std::string section = key.substr(0, key.find('/'));
        const std::string_view fontSection =
            section.starts_with("idd_") ? section : keys::IDD_TESSERA_DIALOG.section;
        EXPECT_EQ(Fit(file_.Font(fontSection)).Missing(QString::fromStdString(file_.Value(key))),
                  QString())
            << key;
    }
}

TEST_P(LanguageFiles, PlaceEveryControlInsideItsDialog) {
    IniFile ini = file_.Ini();
    for (const keys::DialogKeys* dialog : kDialogs) {
        std::string text;
        Rect area;
        ASSERT_TRUE(ini.ReadTextRect(keys::ID_TITLE, dialog->section, text, area))
            << dialog->section;
        const auto inside = [&](std::string_view key, Rect rect) {
            // A combo box's rectangle holds its dropped-down list as well.
            if (key.starts_with("IDC_CBOX_")) {
                rect.height = std::min(rect.height, 12);
            }
            EXPECT_TRUE(rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
                        rect.x + rect.width <= area.width && rect.y + rect.height <= area.height)
                << dialog->section << " " << key << " at " << rect.x << "," << rect.y << ","
                << rect.width << "," << rect.height << " in " << area.width << "x" << area.height;
        };
        for (const keys::ControlKey& control : dialog->controls) {
            if (control.record != keys::Record::Text) {
                continue;
            }
            Rect rect;
            ASSERT_TRUE(ini.ReadTextRect(control.key, dialog->section, text, rect))
                << dialog->section << " " << control.key;
            inside(control.key, rect);
        }
        for (const keys::ControlKey& control : dialog->controls) {
            if (control.record != keys::Record::Rect) {
                continue;
            }
            Rect rect;
            ASSERT_TRUE(ini.ReadRect(control.key, dialog->section, {}, rect))
                << dialog->section << " " << control.key;
            inside(control.key, rect);
        }
    }
}

// The pixel size of a control of `dialog` as the dialog places it: from its
// text or rectangle record, in the base units of the dialog's font.
std::optional<QSize> ControlSize(const LanguageFile& file, const keys::DialogKeys& dialog,
                                 std::string_view key) {
    IniFile ini = file.Ini();
    std::string text;
    Rect rect;
    if (!ini.ReadTextRect(key, dialog.section, text, rect) &&
        !ini.ReadRect(key, dialog.section, {}, rect)) {
        return std::nullopt;
    }
    const qt::BaseUnits base = qt::FontBaseUnits(file.Font(dialog.section));
    const Rect pixels = MapDialogRect(rect, base.x, base.y);
    return QSize(pixels.width, pixels.height);
}

TEST_P(LanguageFiles, FitEveryControlTextInItsControl) {
    IniFile ini = file_.Ini();
    for (const keys::DialogKeys* dialog : kDialogs) {
        const Fit fit(file_.Font(dialog->section));
        for (const keys::ControlKey& control : dialog->controls) {
            if (control.record != keys::Record::Text) {
                continue;
            }
            const auto kind = KindOf(control.key);
            ASSERT_TRUE(kind) << control.key << ": which kind of control is it?";
            std::string text;
            Rect rect;
            ASSERT_TRUE(ini.ReadTextRect(control.key, dialog->section, text, rect));
            const QSize over =
                fit.Needed(*kind, Shown(text), *ControlSize(file_, *dialog, control.key));
            EXPECT_TRUE(over.isNull()) << dialog->section << " " << control.key << " \"" << text
                                       << "\": " << Describe(over);
        }
    }
}

TEST_P(LanguageFiles, FitTheTextsWindowsShowInTheirControls) {
    TextCatalogue catalogue(file_.path().string());
    for (const RuntimeText& runtime : kRuntimeTexts) {
        const std::string text = catalogue.Message(runtime.message);
        const auto size = ControlSize(file_, runtime.dialog, runtime.control);
        ASSERT_TRUE(size) << runtime.control;
        const QSize over =
            Fit(file_.Font(runtime.dialog.section)).Needed(Kind::Label, Shown(text), *size);
        EXPECT_TRUE(over.isNull()) << runtime.dialog.section << " " << runtime.control << " "
                                   << runtime.message << " \"" << text << "\": " << Describe(over);
    }
    // The option window's lists: every choice the model files can name.
    const Fit fit(file_.Font(keys::IDD_TESSERA_OPTION.section));
    for (const ChoiceList& list : kChoiceLists) {
        QStringList items{Shown(catalogue.Message(list.defaultKey))};
        for (const std::string& key : ReadOutline(english_.path()).keys) {
            const std::string name = key.substr(key.find('/') + 1);
            if (key.starts_with("message/") && name.starts_with(Lower(list.prefix))) {
                items << Shown(catalogue.Message(name));
            }
        }
        const auto size = ControlSize(file_, keys::IDD_TESSERA_OPTION, list.control);
        ASSERT_TRUE(size) << list.control;
        EXPECT_LE(fit.ComboNeeds(items), size->width())
            << list.control << ": " << items.join(QStringLiteral(", ")).toStdString();
    }
}

TEST_P(LanguageFiles, FitEveryColumnHeaderInItsColumn) {
    IniFile ini = file_.Ini();
    for (const ColumnList& list : kColumnLists) {
        const Fit fit(file_.Font(list.dialog.section));
        for (std::size_t i = 0; i < list.columns.size(); ++i) {
            const keys::ColumnKey& column = list.columns[i];
            std::string header;
            int width = 0;
            ASSERT_TRUE(ini.ReadTextNumber(column.key, list.dialog.section, header, width))
                << column.key;
            if (i < list.openAtBuiltInWidth) {
                width = column.width;
            }
            EXPECT_LE(fit.ColumnNeeds(Shown(header)), width)
                << list.dialog.section << " " << column.key << " \"" << header << "\"";
        }
    }
}

// The status column takes what the list leaves at the window's default size
// and the columns' built-in widths: every outcome fits there, beside rows of
// usual names.
TEST_P(LanguageFiles, FitEveryOutcomeInTheResultWindowsStatusColumn) {
    PrintWindowKit kit;
    kit.languageFile = file_.path().string();
    const QString name = QString::fromStdString(file_.name());
    DialogTexts texts(kit.languageFile, keys::IDD_DLG_RESULT.section);
    ui::CResultWnd window(TargetHandle(), kit, texts);
    window.show();
    const std::uint16_t codes[] = {
        RESULT_SENT,       RESULT_CANCELLED, RESULT_NO_HARD_DISK,  RESULT_NOT_SUPPORTED,
        RESULT_OPEN_ERROR, RESULT_TOO_LARGE, RESULT_OTHER_PRINTER, 77};
    for (const std::uint16_t code : codes) {
        auto record = std::make_unique<PrintResult>();
        record->modelName = "Corvane ZR520";
        record->location = "A-2.14";
        record->addressText = "192.168.10.25";
        record->filePath = "/home/alice/reports/quarterly.pdf";
        record->resultCode = code;
        record->sizeLimitMB = 888;
        ASSERT_TRUE(PostOwned(window.handle(), WM_PRN_RESULT, record));
        QCoreApplication::sendPostedEvents();
    }
    QTreeWidget& list = window.list();
    ASSERT_EQ(list.topLevelItemCount(), static_cast<int>(std::size(codes)));
    const int status = kStoredResultColumns;
    QStringList outcomes;
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        outcomes << list.topLevelItem(row)->text(status);
    }
    const QAbstractItemView& view = list; // where the content widths are public
    EXPECT_LE(view.sizeHintForColumn(status), list.header()->sectionSize(status))
        << name.toStdString() << ": " << outcomes.join(QStringLiteral(" | ")).toStdString();
    window.close();
}

INSTANTIATE_TEST_SUITE_P(Shipped, LanguageFiles, ::testing::ValuesIn(ShippedLanguageFiles()),
                         [](const auto& info) {
                             return info.param.substr(0, info.param.find('.'));
                         });

} // namespace
} // namespace tsr
