/*
 * Builds a dialog from a template and lays the language's font, texts and places over it. Build
 * settles the font first, because the base units measured from it turn dialog units into pixels.
 * It then makes the controls in template order and keeps them in controls_ by id, with their
 * latest places in places_. Later calls reach a control through that map and pass over an id that
 * has no widget. Setting a control's text refreshes the accessible names, and toggling a radio
 * button refreshes the tab stops.
 */
#include "qt/DialogFrame.h"

#include "app/LanguageFormat.h"
#include "qt/CloseCommandLock.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHelpEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTableWidget>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace tsr::qt {
namespace {

// The number of letters FontBaseUnits measures, 26 capitals and 26 small ones; if the two
// disagree, the average width is wrong.
constexpr int kLetterCount = 52;

QString TextOf(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool HasOwnText(ControlKind kind) {
    switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultButton:
    case ControlKind::Label:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::GroupBox:
        return true;
    default:
        return false;
    }
}

// Squared distance between two rectangles' top-left corners, in dialog units.
long long CornerDistance(const Rect& a, const Rect& b) {
    // Held in long long so that the squares do not overflow an int. No root is taken, as only the
    // order of distances matters: offsets of 3 and 4 give 25.
    const long long dx = a.x - b.x;
    const long long dy = a.y - b.y;
    return dx * dx + dy * dy;
}

} // namespace

BaseUnits FontBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Adding half of 52 rounds to the nearest pixel: a total of 340 gives 366 / 52 = 7, where
    // plain division gives 6. Neither unit falls below 1.
    return {std::max(1, (width + kLetterCount / 2) / kLetterCount), std::max(1, metrics.height())};
}

QFont FontFromLogFont(const LogFont& logFont, const QFont& base) {
    QFont font = base;
    const std::string face = logFont.faceName.str();
    if (!face.empty()) {
        font.setFamilies({QString::fromStdString(face)});
    }
    // A negative height is the character size in pixels, a positive one the height of the whole
    // cell, and 0 keeps the base font's size.
    if (logFont.height < 0) {
        font.setPixelSize(std::max(1, -logFont.height));
    } else if (logFont.height > 0) {
        // The cell height holds the internal leading as well: scale the
        // character size so that the font's height comes out as asked.
        font.setPixelSize(logFont.height);
        const int cell = QFontMetrics(font).height();
        if (cell > logFont.height) {
            // For a height of 20 whose font measures 25, this gives 20 * 20 / 25 = 16, which
            // brings the cell back to about 20.
            font.setPixelSize(std::max(
                1, static_cast<int>(std::lround(1.0 * logFont.height * logFont.height / cell))));
        }
    }
    if (logFont.weight > 0) {
        font.setWeight(static_cast<QFont::Weight>(std::clamp(logFont.weight, 1, 1000)));
    }
    // Unlike a weight of 0, which keeps the base font's weight, a 0 here switches off a style the
    // base font has.
    font.setItalic(logFont.italic != 0);
    font.setUnderline(logFont.underline != 0);
    font.setStrikeOut(logFont.strikeOut != 0);
    return font;
}

QString WidgetText(std::string_view text) {
    QString result = TextOf(text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // This replaces a backslash followed by the letter n, two characters in the text, with a real
    // line break.
    result.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return result;
}

QString FormatWithText(const QString& format, const QString& text) {
    return QString::fromStdString(FormatText(format.toStdString(), text.toStdString()));
}

QIcon AppIcon() {
    static const QString kPath = QStringLiteral(":/images/128.svg");
    return QFile::exists(kPath) ? QIcon(kPath) : QIcon();
}

void FocusNextTabStop(QWidget& from) {
    const QWidget* window = from.window();
    // The focus chain is a ring, so the search wraps round and ends on returning to the start;
    // with no other tab stop the focus stays put.
    for (QWidget* next = from.nextInFocusChain(); next != &from; next = next->nextInFocusChain()) {
        if (next != window && next->isEnabled() && next->isVisibleTo(window) &&
            (next->focusPolicy() & Qt::TabFocus) != 0) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

CDialogFrame::CDialogFrame(const DialogTemplate& tmpl, DialogTexts& texts, QWidget* parent)
    : CDialogFrame(tmpl, parent, DeferredBuild{}) {
    // While this constructor runs, Build reaches only this class's MakeCustomControl, so Custom
    // controls are left out. A derived class that makes its own needs the deferred constructor and
    // must call Build afterwards.
    Build(texts);
}

CDialogFrame::CDialogFrame(const DialogTemplate& tmpl, QWidget* parent, DeferredBuild)
    : QDialog(parent), template_(tmpl) {
    setObjectName(TextOf(tmpl.keys.section));
    // A dialog's frame offers moving and closing only: window managers that
    // follow the hints show neither minimise nor maximise nor help.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

CDialogFrame::~CDialogFrame() = default;

QPoint CDialogFrame::NormalFramePlace() const {
    if (!isMaximized() && !isMinimized() && !isFullScreen()) {
        return pos();
    }
    // normalGeometry leaves out the window frame, while pos() includes it, so the noted offset is
    // taken off: 108, 130 with an offset of 8, 30 gives 100, 100.
    return normalGeometry().topLeft() - frameOffset_;
}

// Noted in the normal state only, since the frame can differ or vanish in the others. Both moves
// and resizes call it, so the offset follows a frame that is added late.
void CDialogFrame::NoteFrameOffset() {
    if ((windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) == 0) {
        frameOffset_ = geometry().topLeft() - pos();
    }
}

void CDialogFrame::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    NoteFrameOffset();
}

void CDialogFrame::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    NoteFrameOffset();
}

void CDialogFrame::Build(DialogTexts& texts) {
    QFont font(TextOf(template_.fontFace));
    font.setPointSize(template_.fontPoints);
    setFont(font);
    // The template's font stays when the language gives none. The units are measured after this
    // choice, or rectangles would be scaled for the wrong font.
    LoadDialogFont(texts);
    base_ = FontBaseUnits(this->font());

    setWindowTitle(TextOf(template_.caption));
    resize(ToPixels(template_.rect).size());
    setWindowIcon(AppIcon());

    QWidget* previous = nullptr;
    for (const ControlTemplate& control : template_.controls) {
        QWidget* widget = MakeControl(control);
        if (widget == nullptr) {
            continue;
        }
        widget->setObjectName(TextOf(keys::KeyOf(template_.keys, control.id)));
        controls_[control.id] = widget;
        MoveControl(control.id, control.rect);
        widget->setVisible(control.visible);
        if (control.kind == ControlKind::GroupBox) {
            widget->lower(); // the controls it frames are drawn over it
            widget->installEventFilter(this);
        }
        if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            connect(radio, &QRadioButton::toggled, this, &CDialogFrame::UpdateRadioTabStops);
        }
        // Tab order follows the template: each control that takes the focus is linked to the
        // previous such control, and the rest are stepped over.
        if (widget->focusPolicy() != Qt::NoFocus) {
            if (previous != nullptr) {
                setTabOrder(previous, widget);
            }
            previous = widget;
        }
    }

    SetTitle(texts);
    SetControlTexts(texts, template_.keys.controls);
    // Runs after the texts, so where both give a place for the same control, this one stands.
    SetControlRects(texts, template_.keys.controls);
    UpdateAccessibleNames();
    UpdateRadioTabStops();
}

// Tips of the lists' viewports, and the group boxes' access keys: the
// controls a group box frames are its siblings, not its children, so its
// access key would find nothing to focus; it leads to the first control
// inside its frame that takes the focus from the keyboard.
bool CDialogFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        if (auto* list = qobject_cast<QAbstractItemView*>(watched->parent())) {
            return ShowCutCellTip(*list, static_cast<QHelpEvent&>(*event));
        }
    }
    auto* group = qobject_cast<QGroupBox*>(watched);
    if (group == nullptr || event->type() != QEvent::Shortcut) {
        return QDialog::eventFilter(watched, event);
    }
    // Template order decides which control is first. The geometries compare directly because both
    // widgets are children of the dialog. Among radio buttons the ticked one is found, as
    // UpdateRadioTabStops leaves tab focus only there.
    for (const ControlTemplate& control : template_.controls) {
        QWidget* widget = this->control(control.id);
        if (widget != nullptr && widget != group &&
            group->geometry().contains(widget->geometry()) &&
            (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisibleTo(this) &&
            widget->isEnabled()) {
            widget->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    }
    // The key is used up even when nothing inside can take the focus, so the group box does not
    // act on it itself.
    return true;
}

// A list cell too narrow for its text shows the whole text as its tool tip,
// unless the cell has a tip of its own.
bool CDialogFrame::ShowCutCellTip(QAbstractItemView& list, QHelpEvent& event) {
    const QModelIndex index = list.indexAt(event.pos());
    if (!index.isValid() || index.data(Qt::ToolTipRole).isValid()) {
        return false;
    }
    const QRect cell = list.visualRect(index);
    if (list.sizeHintForIndex(index).width() > cell.width()) {
        QToolTip::showText(event.globalPos(), index.data(Qt::DisplayRole).toString(),
                           list.viewport(), cell);
    } else {
        // Removes a tip that may still be showing for a neighbouring cell.
        QToolTip::hideText();
    }
    return true;
}

// Tab enters a set of radio buttons at the ticked one, as the arrow keys
// move between them.
void CDialogFrame::UpdateRadioTabStops() {
    // The dialog's radio buttons count as one set. With none ticked they all stay tab stops, or
    // Tab could not reach them; once one is ticked, the others take the focus by click only. The
    // connection made in Build runs this again on each toggle.
    const auto radios = findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    const bool anyTicked =
        std::ranges::any_of(radios, [](const QRadioButton* r) { return r->isChecked(); });
    for (QRadioButton* radio : radios) {
        radio->setFocusPolicy(!anyTicked || radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

QWidget* CDialogFrame::MakeCustomControl(const ControlTemplate&) {
    // Null makes Build skip the control, so it gets no entry in controls_.
    return nullptr;
}

QWidget* CDialogFrame::MakeControl(const ControlTemplate& control) {
    const QString text = WidgetText(control.text);
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultButton: {
        auto* button = new QPushButton(text, this);
        button->setDefault(control.kind == ControlKind::DefaultButton);
        return button;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Texts are shown as they stand; angle brackets in them are not read as markup.
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case ControlKind::Picture: {
        auto* picture = new QLabel(this);
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return picture;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(text, this);
    case ControlKind::RadioButton:
        return new QRadioButton(text, this);
    case ControlKind::GroupBox:
        return new QGroupBox(text, this);
    case ControlKind::Edit:
        return new QLineEdit(this);
    case ControlKind::ComboBox:
        return new QComboBox(this);
    case ControlKind::List: {
        auto* list = new QTreeWidget(this);
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setAllColumnsShowFocus(true);
        list->setColumnCount(0);
        // Tip events arrive at the viewport, not at the list, so ShowCutCellTip depends on this
        // filter.
        list->viewport()->installEventFilter(this);
        return list;
    }
    case ControlKind::Progress: {
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        return bar;
    }
    case ControlKind::Custom: {
        QWidget* widget = MakeCustomControl(control);
        if (widget != nullptr) {
            // Changing the parent hides a widget; Build sets its visibility afterwards.
            widget->setParent(this);
        }
        return widget;
    }
    }
    return nullptr;
}

QWidget* CDialogFrame::control(int id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

QRect CDialogFrame::ToPixels(const Rect& dialogUnits) const {
    const Rect pixels = MapDialogRect(dialogUnits, base_.x, base_.y);
    return {pixels.x, pixels.y, pixels.width, pixels.height};
}

void CDialogFrame::MoveControl(int id, const Rect& dialogUnits) {
    QWidget* widget = control(id);
    if (widget == nullptr) {
        return;
    }
    QRect pixels = ToPixels(dialogUnits);
    // A combo box's rectangle includes its drop-down list.
    if (qobject_cast<QComboBox*>(widget) != nullptr) {
        // The closed box gets its natural height at most: 100 pixels with a hint of 24 gives 24,
        // while a lower height stays.
        pixels.setHeight(std::min(pixels.height(), widget->sizeHint().height()));
    }
    widget->setGeometry(pixels);
    widget->update();
    // Kept in dialog units, because UpdateAccessibleNames compares it with template rectangles.
    places_[id] = dialogUnits;
}

bool CDialogFrame::SetTitle(DialogTexts& texts, std::string_view key) {
    const std::optional<TextRect> title = texts.ReadTitle(key);
    if (!title) {
        return false;
    }
    setWindowTitle(WidgetText(title->text));
    // The client area takes the converted size; the window manager adds the
    // frame and caption around it and the position stays.
    resize(ToPixels(title->rect).size());
    return true;
}

void CDialogFrame::SetControlTexts(DialogTexts& texts, std::span<const keys::ControlKey> table) {
    for (const DialogTexts::PlacedText& placed : texts.ReadControlTexts(table)) {
        if (control(placed.id) == nullptr) {
            continue;
        }
        SetControlText(placed.id, WidgetText(placed.text));
        MoveControl(placed.id, placed.rect);
    }
}

void CDialogFrame::SetControlRects(DialogTexts& texts, std::span<const keys::ControlKey> table) {
    for (const DialogTexts::PlacedRect& placed : texts.ReadControlRects(table)) {
        MoveControl(placed.id, placed.rect);
    }
}

namespace {

struct ReadColumns {
    QStringList headers;
    std::vector<int> widths;
};

ReadColumns ColumnsOf(DialogTexts& texts, std::span<const keys::ColumnKey> columns) {
    ReadColumns result;
    for (const auto& column : texts.ReadColumns(columns)) {
        result.headers << WidgetText(column.header);
        result.widths.push_back(std::max(0, column.width));
    }
    return result;
}

} // namespace

void CDialogFrame::InsertColumns(QTreeWidget& list, DialogTexts& texts,
                                 std::span<const keys::ColumnKey> columns) {
    // The widths are used as pixels just as they were read, without going through ToPixels.
    const ReadColumns read = ColumnsOf(texts, columns);
    list.setColumnCount(static_cast<int>(read.widths.size()));
    list.setHeaderLabels(read.headers);
    for (std::size_t i = 0; i < read.widths.size(); ++i) {
        list.setColumnWidth(static_cast<int>(i), read.widths[i]);
    }
}

void CDialogFrame::InsertColumns(QTableWidget& list, DialogTexts& texts,
                                 std::span<const keys::ColumnKey> columns) {
    const ReadColumns read = ColumnsOf(texts, columns);
    // The count comes first, since a table widget sets header labels only for columns it already
    // has.
    list.setColumnCount(static_cast<int>(read.widths.size()));
    list.setHorizontalHeaderLabels(read.headers);
    for (std::size_t i = 0; i < read.widths.size(); ++i) {
        list.setColumnWidth(static_cast<int>(i), read.widths[i]);
    }
}

bool CDialogFrame::LoadDialogFont(DialogTexts& texts) {
    const std::optional<LogFont> logFont = texts.LoadDialogFont();
    if (!logFont) {
        return false;
    }
    // The current font is the base, so an empty face or a height or weight of 0 keeps what is set.
    // base_ is not measured again here; Build does that after the call.
    setFont(FontFromLogFont(*logFont, font()));
    return true;
}

void CDialogFrame::SetCloseLocked(bool locked) {
    if (locked) {
        qt::LockCloseCommand(this);
    } else {
        qt::UnlockCloseCommand(this);
    }
}

bool CDialogFrame::closeLocked() const {
    return qt::IsCloseCommandLocked(this);
}

// A dialog closes itself by unlocking first, so while locked even close()
// from our own code is refused: nothing half-finished goes away.
void CDialogFrame::closeEvent(QCloseEvent* event) {
    // The lock's own event filter stops only close requests from the window manager; this test
    // covers a close() made in code.
    if (closeLocked()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CDialogFrame::SetControlText(int id, const QString& text) {
    QWidget* widget = control(id);
    // QAbstractButton covers push buttons, check boxes and radio buttons. A null widget fails each
    // cast and ends at the return, as do kinds with no text to set.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        box->setTitle(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
    } else {
        return;
    }
    UpdateAccessibleNames();
}

// Controls with a text are named by it (Qt does so by itself); the others
// take the text of the nearest label with a text, else their key.
void CDialogFrame::UpdateAccessibleNames() {
    for (const ControlTemplate& control : template_.controls) {
        QWidget* widget = this->control(control.id);
        if (widget == nullptr || HasOwnText(control.kind)) {
            continue;
        }
        const auto place = [this](const ControlTemplate& c) {
            const auto found = places_.find(c.id);
            return found == places_.end() ? c.rect : found->second;
        };
        QString name = TextOf(keys::KeyOf(template_.keys, control.id));
        long long best = LLONG_MAX;
        for (const ControlTemplate& other : template_.controls) {
            if (other.kind != ControlKind::Label && other.kind != ControlKind::GroupBox) {
                continue;
            }
            QWidget* labelWidget = this->control(other.id);
            QString text;
            if (auto* label = qobject_cast<QLabel*>(labelWidget)) {
                text = label->text();
            } else if (auto* box = qobject_cast<QGroupBox*>(labelWidget)) {
                text = box->title();
            }
            const long long distance = CornerDistance(place(control), place(other));
            // Empty labels do not count, and on a tie the first in template order wins. For a
            // control at 60, 20, a label at 10, 22 (2504) beats one at 60, 80 (3600).
            if (!text.isEmpty() && distance < best) {
                best = distance;
                name = text;
            }
        }
        // The ampersand only marks an access key and is no part of the name.
        name.remove(QLatin1Char('&'));
        widget->setAccessibleName(name);
    }
}

} // namespace tsr::qt
