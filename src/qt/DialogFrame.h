#pragma once
// The base of every dialog: it builds the dialog's controls from a static
// template (id, kind, default text, rectangle in dialog units) and applies
// the dialog's section of the language file to them, as the classic dialog
// manager does with a dialog resource:
//   1. ID_FONT replaces the template font (a description that does not read
//      keeps it); the dialog's base units come from the font in use;
//   2. the controls are made at their template places, converted to pixels
//      with those base units; tab order is template order;
//   3. ID_TITLE sets the caption and the client size (the window manager adds
//      the frame; the position stays), then the text and rectangle records
//      of the dialog's control list (app/DialogKeys.h) move and relabel the
//      controls.
// A missing or malformed key keeps the template's text, place or font.
//
// Every control gets its listed key as object name ("IDC_BTN_RETRY") and an
// accessible name: its text, or for a control without text of its own the
// text of the nearest label before it, else its key.
//
// Keyboard and tips: a group box's access key moves the focus to the first
// control inside its frame; Tab enters a set of radio buttons at the ticked
// one; a list cell too narrow for its text shows it whole as a tool tip.
//
// Threads: GUI thread only, like every widget.

#include "app/DialogKeys.h"
#include "app/DialogTexts.h"

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>

#include <map>
#include <span>
#include <string_view>

class QAbstractItemView;
class QHelpEvent;
class QTableWidget;
class QTreeWidget;
class QCloseEvent;
class QMoveEvent;
class QResizeEvent;

namespace tsr::qt {

enum class ControlKind {
    PushButton,
    DefaultButton, // the push button that Enter presses
    Label,         // static text, wraps
    Picture,       // static image
    CheckBox,
    RadioButton,
    GroupBox,
    Edit,
    ComboBox,
    List, // report-style list (QTreeWidget)
    Progress,
    Custom, // made by CDialogFrame::MakeCustomControl
};

// A control's place and kind; its key (object name) comes from the
// dialog's control list.
struct ControlTemplate {
    int id;
    ControlKind kind;
    std::string_view text; // template text
    Rect rect;             // dialog units
    bool visible = true;
};

// True when `controls` are the listed controls in the list's order, and the
// list gives each control an id and a key of its own.
constexpr bool PlacesListedControls(std::span<const ControlTemplate> controls,
                                    std::span<const keys::ControlKey> listed) {
    if (controls.size() != listed.size()) {
        return false;
    }
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (controls[i].id != listed[i].id || listed[i].key.empty()) {
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (listed[j].id == listed[i].id || listed[j].key == listed[i].key) {
                return false;
            }
        }
    }
    return true;
}

struct DialogTemplate {
    // Made at compile time, so that a template that strays from the
    // dialog's control list does not build.
    consteval DialogTemplate(const keys::DialogKeys& dialog, std::string_view caption, Rect rect,
                             std::string_view fontFace, int fontPoints,
                             std::span<const ControlTemplate> controls)
        : keys(dialog), caption(caption), rect(rect), fontFace(fontFace), fontPoints(fontPoints),
          controls(controls) {
        if (!PlacesListedControls(controls, dialog.controls)) {
            throw "the template's controls are not those of the dialog's control list";
        }
    }

    const keys::DialogKeys& keys; // section and control list
    std::string_view caption;
    Rect rect; // dialog units; x and y are not used
    std::string_view fontFace;
    int fontPoints;
    std::span<const ControlTemplate> controls;
};

// Horizontal and vertical base units of a font: the average width of the 52
// letters "A".."Z", "a".."z" rounded, and the font's height. One dialog unit is
// baseX / 4 pixels across and baseY / 8 down.
struct BaseUnits {
    int x = 0;
    int y = 0;
};
BaseUnits FontBaseUnits(const QFont& font);

// The font a LOGFONT describes, on top of `base` (which gives what the
// description leaves open). Height below 0: the characters' height in pixels;
// above 0: the cell height in pixels (characters and internal leading);
// 0: the size of `base`.
QFont FontFromLogFont(const LogFont& logFont, const QFont& base);

// A language-file text for a widget: CR LF (a message's backslash-n) and a
// control text's backslash-n become line breaks.
QString WidgetText(std::string_view text);

// FormatText for widget texts: the first "%s" (or "%d") replaced by `text`,
// never interpreted as a printf format.
QString FormatWithText(const QString& format, const QString& text);

// The application icon (resource image 128); a null icon when it is absent.
QIcon AppIcon();

// Gives the focus to the next control after `from` in tab order that can
// take it (enabled, shown, a tab stop), going round past the last one: the
// window itself is no tab stop.
void FocusNextTabStop(QWidget& from);

class CDialogFrame : public QDialog {
    Q_OBJECT
public:
    struct DeferredBuild {};

    // Builds the dialog from `tmpl` and applies `texts` (the reader on the
    // dialog's section; `tmpl` must outlive the dialog).
    CDialogFrame(const DialogTemplate& tmpl, DialogTexts& texts, QWidget* parent = nullptr);
    // For a subclass with custom controls: it calls Build() from its own
    // constructor, so that its MakeCustomControl is the one that runs.
    CDialogFrame(const DialogTemplate& tmpl, QWidget* parent, DeferredBuild);
    ~CDialogFrame() override;

    // The control of template id `id`, or nullptr.
    QWidget* control(int id) const;
    template <class T> T* controlAs(int id) const { return qobject_cast<T*>(control(id)); }

    BaseUnits baseUnits() const { return base_; }
    // Dialog units to pixels with this dialog's base units.
    QRect ToPixels(const Rect& dialogUnits) const;

    // The operations of the dialog initialisation, for dialogs that apply
    // more than their own tables (a missing or malformed key changes nothing).
    bool SetTitle(DialogTexts& texts, std::string_view key = keys::ID_TITLE);
    void SetControlTexts(DialogTexts& texts, std::span<const keys::ControlKey> table);
    void SetControlRects(DialogTexts& texts, std::span<const keys::ControlKey> table);
    // Header texts and widths (pixels) of a list: read, or the built-in ones.
    static void InsertColumns(QTreeWidget& list, DialogTexts& texts,
                              std::span<const keys::ColumnKey> columns);
    static void InsertColumns(QTableWidget& list, DialogTexts& texts,
                              std::span<const keys::ColumnKey> columns);
    // The dialog font from ID_FONT; false (and the template font kept) when it does not read.
    bool LoadDialogFont(DialogTexts& texts);

    // Close-command lock: while locked the window offers no close button and
    // ignores close requests (title bar, Alt+F4); Esc is the subclass's affair.
    void SetCloseLocked(bool locked);
    bool closeLocked() const;

    // Sets a control's text and the accessible names that follow from it.
    void SetControlText(int id, const QString& text);

    // Where the window's frame stands when the window is normal: the place to
    // store and move it back to, also while it is maximised or minimised
    // (then from its normal geometry and the frame seen when it was last normal).
    QPoint NormalFramePlace() const;

protected:
    void Build(DialogTexts& texts);
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // For ControlKind::Custom: the widget to place; nullptr leaves a gap.
    virtual QWidget* MakeCustomControl(const ControlTemplate& control);
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* MakeControl(const ControlTemplate& control);
    void MoveControl(int id, const Rect& dialogUnits);
    void UpdateAccessibleNames();
    void UpdateRadioTabStops();
    static bool ShowCutCellTip(QAbstractItemView& list, QHelpEvent& event);
    void NoteFrameOffset();

    const DialogTemplate& template_;
    BaseUnits base_;
    std::map<int, QWidget*> controls_;
    std::map<int, Rect> places_; // current rectangles in dialog units
    QPoint frameOffset_;         // client area from frame, while normal
};

} // namespace tsr::qt
