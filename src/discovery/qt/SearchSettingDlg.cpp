/*
 * Edits a search's address list and time-out on a copy that the caller owns. The constructor
 * builds the controls, fills them from the copy, applies the enabling rules and only then connects
 * the signals. Each row is the text form of one entry in list_, and total_ counts their addresses:
 * Add extends all three together, while Delete removes rows and has list_ and total_ read back
 * from the rest. accept checks the time-out before it writes anything, so a refused OK leaves the
 * window open.
 */
#include "discovery/qt/SearchSettingDlg.h"

#include "app/MessageBox.h"
#include "discovery/SearchDialogRules.h"
#include "qt/FilterEdits.h"
#include "qt/IpAddressCtrl.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tsr::ui {
namespace {

using qt::ControlKind;
using Self = CSearchSettingDlg;

// Rectangles are x, y, width and height in template units, which ToPixels turns into pixels. The
// boxes of kTimeout (60 to 90) and kUpDown (78 to 88) overlap here; the constructor lays them side
// by side after Build.
constexpr qt::ControlTemplate kControls[] = {
    {Self::kListFrame, ControlKind::GroupBox, "", {5, 6, 240, 150}},
    {Self::kUseList, ControlKind::CheckBox, "&Search following IP Address", {15, 6, 101, 10}},
    {Self::kRange, ControlKind::RadioButton, "IP Address (&Range)", {16, 20, 200, 10}},
    {Self::kStart, ControlKind::Custom, "", {30, 31, 75, 12}},
    {Self::kRangeDash, ControlKind::Label, "-", {110, 34, 15, 10}},
    {Self::kEnd, ControlKind::Custom, "", {130, 31, 75, 12}},
    {Self::kDirect, ControlKind::RadioButton, "&IP Address(Direct)", {15, 51, 200, 10}},
    {Self::kSingle, ControlKind::Custom, "", {30, 59, 75, 12}},
    {Self::kAdd, ControlKind::PushButton, "&ADD", {65, 81, 50, 15}},
    {Self::kDelete, ControlKind::PushButton, "&Delete", {130, 81, 50, 15}},
    {Self::kList, ControlKind::List, "", {10, 101, 230, 50}},
    {Self::kTimeoutLabel, ControlKind::Label, "&Time Out", {15, 166, 40, 10}},
    {Self::kTimeout, ControlKind::Custom, "", {60, 164, 30, 12}},
    {Self::kUpDown, ControlKind::Custom, "", {78, 164, 10, 12}},
    {Self::kSecondsLabel, ControlKind::Label, "Sec (1-60)", {92, 166, 38, 10}},
    {Self::kOk, ControlKind::DefaultButton, "OK", {140, 161, 50, 15}},
    {Self::kCancel, ControlKind::PushButton, "Cancel", {195, 161, 50, 15}},
};

constexpr qt::DialogTemplate kTemplate{
    keys::IDD_SEARCHSETTING, "Search settings", {0, 0, 251, 185}, "Arial", 9, kControls};

// The up-down control of the time-out box: steps its buddy's number within
// 1..60 (the box's own rules then apply).
class CTimeoutUpDown final : public QWidget {
public:
    CTimeoutUpDown() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (const auto& [arrow, step] :
             {std::pair{Qt::UpArrow, 1}, std::pair{Qt::DownArrow, -1}}) {
            auto* button = new QToolButton(this);
            button->setArrowType(arrow);
            button->setFocusPolicy(Qt::NoFocus);
            button->setAutoRepeat(true);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            connect(button, &QToolButton::clicked, this, [this, s = step] { Step(s); });
            layout->addWidget(button);
        }
    }
    void SetBuddy(QLineEdit* buddy) { buddy_ = buddy; }
    void Step(int step) {
        // The key filter calls Step directly, not through the buttons, so a disabled up-down has
        // to refuse here.
        if (buddy_ == nullptr || !isEnabled()) {
            return;
        }
        // The sum is clamped, not the step: at 60 a step up gives 61 and stays 60, at 1 a step
        // down gives 0 and stays 1. setText then runs TimeoutChanged just as typing does.
        const int value =
            std::clamp(TimeoutValue(buddy_->text().toStdString()) + step, kMinTimeout, kMaxTimeout);
        buddy_->setText(QString::number(value));
    }

private:
    QLineEdit* buddy_ = nullptr;
};

// Arrow keys in the time-out box step it, as the up-down's arrow-key style does.
class ArrowKeysStep final : public QObject {
public:
    ArrowKeysStep(CTimeoutUpDown* upDown, QObject* parent) : QObject(parent), upDown_(upDown) {}
    // Returning true eats the arrow key, so the line edit does not get it. The filter belongs to
    // the dialog and only borrows the up-down.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                upDown_->Step(key == Qt::Key_Up ? 1 : -1);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CTimeoutUpDown* upDown_;
};

QString Message(DialogTexts& texts, std::string_view key) {
    return qt::WidgetText(texts.Message(key));
}

} // namespace

// DeferredBuild leaves the controls unmade until Build runs in this body: a virtual call from the
// base constructor would not reach this class's MakeCustomControl. list_ and total_ are working
// values, so Cancel drops the edits to them.
CSearchSettingDlg::CSearchSettingDlg(SearchRequest& copy, QWidget* parent)
    : CDialogFrame(kTemplate, parent, DeferredBuild{}), copy_(copy), list_(copy.addressList),
      total_(AddressTotal(copy.addressList)) {
    DialogTexts texts(copy.languageFile.view(), keys::IDD_SEARCHSETTING.section);
    Build(texts);
    setFixedSize(size());

    // The up-down sits inside the right end of its buddy, as an auto-buddy does.
    auto* edit = controlAs<QLineEdit>(kTimeout);
    auto* upDown = static_cast<CTimeoutUpDown*>(control(kUpDown));
    const QRect box = edit->geometry();
    const int arrowsWidth = ToPixels({0, 0, 10, 0}).width();
    edit->setGeometry(box.adjusted(0, 0, -arrowsWidth, 0));
    // QRect::right() is x + width - 1, hence the + 1. With a box at x 100, 50 wide, and arrows 16
    // wide, the edit keeps 100 to 133 and the arrows start at 149 + 1 - 16 = 134.
    upDown->setGeometry(box.right() + 1 - arrowsWidth, box.y(), arrowsWidth, box.height());
    upDown->SetBuddy(edit);
    edit->installEventFilter(new ArrowKeysStep(upDown, this));
    controlAs<QLabel>(kTimeoutLabel)->setBuddy(edit); // its mnemonic goes to the box

    QTreeWidget* rows = list();
    rows->setHeaderHidden(true);
    rows->setColumnCount(1);
    rows->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rows->header()->setStretchLastSection(true);
    rows->setFont(QFont(QStringLiteral("monospace"), font().pointSize()));

    controlAs<QCheckBox>(kUseList)->setChecked(copy.useIpOption == 1);
    edit->setMaxLength(2);
    // TimeoutChanged is not connected yet, so filling the box does not write to the copy.
    edit->setText(QString::number(copy.timeout));
    for (const AddressRange& entry : list_) {
        new QTreeWidgetItem(rows, {QString::fromStdString(AddressRowText(entry))});
    }
    controlAs<QRadioButton>(kRange)->setChecked(true);

    wide_ = Message(texts, keys::IDS_ADR_WIDE);
    same_ = Message(texts, keys::IDS_SAME_ADDRESS);
    tooMany_ = Message(texts, keys::IDS_ADR_TOTAL_KEY);
    badTimeout_ = Message(texts, keys::IDS_TIMEOUT_INAC);
    caption_ = Message(texts, keys::IDS_APP_TITLE);

    // The order matters: the radio rule enables address boxes whatever the check box says, and the
    // check rule then switches them off again if that box is clear.
    ApplyRadioRule();
    ApplyCheckRule();

    connect(controlAs<QCheckBox>(kUseList), &QCheckBox::toggled, this, &Self::ApplyCheckRule);
    connect(controlAs<QRadioButton>(kRange), &QRadioButton::toggled, this, &Self::ApplyRadioRule);
    connect(controlAs<QPushButton>(kAdd), &QPushButton::clicked, this, &Self::Add);
    connect(controlAs<QPushButton>(kDelete), &QPushButton::clicked, this, &Self::Delete);
    connect(edit, &QLineEdit::textChanged, this, &Self::TimeoutChanged);
    connect(controlAs<QPushButton>(2), &QPushButton::clicked, this, &Self::reject);
    connect(controlAs<QPushButton>(1), &QPushButton::clicked, this, &Self::accept);
}

QWidget* CSearchSettingDlg::MakeCustomControl(const qt::ControlTemplate& control) {
    switch (control.id) {
    case kStart:
    case kEnd:
    case kSingle:
        return new CIpAddressCtrl();
    case kTimeout:
        return new CDigitsOnlyEdit();
    case kUpDown:
        return new CTimeoutUpDown();
    default:
        return nullptr;
    }
}

CIpAddressCtrl* CSearchSettingDlg::ip(int id) const {
    return static_cast<CIpAddressCtrl*>(control(id));
}

QTreeWidget* CSearchSettingDlg::list() const {
    return controlAs<QTreeWidget>(kList);
}

void CSearchSettingDlg::ApplyCheckRule() {
    const bool on = controlAs<QCheckBox>(kUseList)->isChecked();
    if (on) {
        ApplyRadioRule();
    } else {
        for (int id : {kStart, kEnd, kSingle}) {
            control(id)->setEnabled(false);
        }
    }
    for (int id : {kRange, kDirect, kAdd, kDelete, kList}) {
        control(id)->setEnabled(on);
    }
}

void CSearchSettingDlg::ApplyRadioRule() {
    const bool range = controlAs<QRadioButton>(kRange)->isChecked();
    control(kStart)->setEnabled(range);
    control(kEnd)->setEnabled(range);
    control(kSingle)->setEnabled(!range);
}

void CSearchSettingDlg::Refuse(const QString& text) const {
    MessageBox::Show(text.toStdString(), caption_.toStdString(), MessageBox::Icon::Error);
}

// Builds one entry from the side the radio buttons select and has CheckNewAddress judge it against
// the present list and total. A getAddress result of 0 ends it without a message, a refusal shows
// its reason, and nothing changes until the verdict is Accepted.
void CSearchSettingDlg::Add() {
    AddressRange entry;
    if (controlAs<QRadioButton>(kRange)->isChecked()) {
        if (ip(kStart)->getAddress(entry.start) == 0 || ip(kEnd)->getAddress(entry.end) == 0) {
            return;
        }
        entry.useEnd = 1;
    } else if (ip(kSingle)->getAddress(entry.start) == 0) {
        return;
    }
    switch (CheckNewAddress(list_, total_, entry)) {
    case AddressVerdict::TooWide:
        Refuse(wide_);
        return;
    case AddressVerdict::Same:
        Refuse(same_);
        return;
    case AddressVerdict::TooMany:
        Refuse(tooMany_);
        return;
    case AddressVerdict::Accepted:
        break;
    }
    auto* row = new QTreeWidgetItem(list(), {QString::fromStdString(AddressRowText(entry))});
    list()->scrollToItem(row);
    list_.push_back(entry);
    total_ += AddressCount(entry);
}

void CSearchSettingDlg::Delete() {
    const QList<QTreeWidgetItem*> chosen = list()->selectedItems();
    if (chosen.isEmpty()) {
        return;
    }
    // A QTreeWidgetItem takes itself out of its tree when it is destroyed. selectedItems returned
    // a list of its own, so the walk over it is not disturbed.
    qDeleteAll(chosen);
    RebuildFromRows();
}

// Makes the rows the source: list_ takes over their order, and total_ is counted anew rather than
// reduced.
void CSearchSettingDlg::RebuildFromRows() {
    list_.clear();
    QTreeWidget* rows = list();
    for (int i = 0; i < rows->topLevelItemCount(); ++i) {
        // The rows were written from entries, so every one reads back.
        if (auto entry = ParseAddressRow(rows->topLevelItem(i)->text(0).toStdString())) {
            list_.push_back(*entry);
        }
    }
    total_ = AddressTotal(list_);
}

// Runs on each change of the text, typed or stepped. An accepted value reaches the copy before OK,
// so the copy may differ even after Cancel; EditSettings takes values from it only after Accepted.
void CSearchSettingDlg::TimeoutChanged(const QString& text) {
    const TimeoutBoxFix fix = FixTimeoutText(text.toStdString());
    if (fix.accepted) {
        copy_.timeout = *fix.accepted;
    }
    // A rewrite that differs from the present text re-enters this method through textChanged, so
    // FixTimeoutText has to settle on a text it no longer changes.
    if (fix.rewrite) {
        auto* edit = controlAs<QLineEdit>(kTimeout);
        edit->setText(QString::fromStdString(*fix.rewrite));
        edit->setCursorPosition(static_cast<int>(fix.rewrite->size()));
    }
}

void CSearchSettingDlg::accept() {
    // The box is read again because its text need not have been accepted while typing. A value of
    // 0 or 61 is refused here.
    const std::uint16_t timeout =
        TimeoutValue(controlAs<QLineEdit>(kTimeout)->text().toStdString());
    if (timeout < kMinTimeout || timeout > kMaxTimeout) {
        Refuse(badTimeout_);
        return;
    }
    copy_.timeout = timeout;
    RebuildFromRows();
    copy_.addressTotal = static_cast<std::uint16_t>(total_);
    copy_.useIpOption = controlAs<QCheckBox>(kUseList)->isChecked() ? 1 : 0;
    // Set on each OK, even if no value differs from before. The list below is stored with the
    // check box clear too, so it is still there when the box is checked again.
    copy_.searchSettingsChanged = 1;
    copy_.addressList = list_;
    QDialog::accept();
}

} // namespace tsr::ui
