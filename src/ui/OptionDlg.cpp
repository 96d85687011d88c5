/*
 * Builds the dialog from a fixed template, fills three lists from the capabilities and maps them
 * and the duplex buttons to the settings and back. Choices stay in the controls until ReadChoices
 * copies them, which both OnApply and accept do. Each change by the user runs UpdateApply, which
 * compares controls and settings through changed(). The settings and the capabilities are held by
 * reference and pointer and must outlive the dialog.
 */
#include "ui/OptionDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace tsr::ui {
namespace {

using qt::ControlKind;
using O = COptionDlg;

// Rectangles are x, y, width and height. The group boxes run from 7 to 213 in a window 220 wide,
// and the three buttons of 50 with gaps of 5 end at 213 as well.
constexpr qt::ControlTemplate kControls[] = {
    {O::kPaperGroup, ControlKind::GroupBox, "Paper Size", {7, 7, 206, 32}},
    {O::kPaper, ControlKind::ComboBox, "", {15, 19, 190, 80}},
    {O::kTrayGroup, ControlKind::GroupBox, "Paper", {7, 43, 206, 50}},
    {O::kSourceLabel, ControlKind::Label, "Paper &source:", {15, 57, 68, 10}},
    {O::kSource, ControlKind::ComboBox, "", {87, 55, 118, 80}},
    {O::kMediaLabel, ControlKind::Label, "&Media type:", {15, 75, 68, 10}},
    {O::kMedia, ControlKind::ComboBox, "", {87, 73, 118, 80}},
    {O::kDuplexGroup, ControlKind::GroupBox, "Duplex", {7, 97, 206, 28}},
    {O::kNone, ControlKind::RadioButton, "&None", {15, 109, 55, 10}},
    {O::kLongEdge, ControlKind::RadioButton, "&Long edge", {75, 109, 62, 10}},
    {O::kShortEdge, ControlKind::RadioButton, "S&hort edge", {141, 109, 64, 10}},
    {O::kDuplexTypeLabel, ControlKind::Label, "", {7, 0, 10, 8}, false},
    {O::kDuplexType, ControlKind::ComboBox, "", {20, 0, 10, 40}, false},
    {O::kOk, ControlKind::DefaultButton, "OK", {53, 131, 50, 14}},
    {O::kCancel, ControlKind::PushButton, "Cancel", {108, 131, 50, 14}},
    {O::kApply, ControlKind::PushButton, "&Apply", {163, 131, 50, 14}},
};

constexpr qt::DialogTemplate kTemplate{
    keys::IDD_TESSERA_OPTION, "Print Options", {0, 0, 220, 152}, "Arial", 9, kControls};

// A static object, so that FillList can be given a reference to an empty table when there are no
// capabilities.
const std::vector<ChoiceEntry>& NoEntries() {
    static const std::vector<ChoiceEntry> none;
    return none;
}

// The table entry an item stands for, or nothing.
const ChoiceEntry* Chosen(const QComboBox& box, const std::vector<ChoiceEntry>& table) {
    if (box.currentIndex() < 0) {
        return nullptr;
    }
    // The item's data is the table index; the item's own position would be off after an unnamed
    // entry. The range check keeps a stray value from reaching past the table.
    const int index = box.currentData().toInt();
    return index >= 0 && index < static_cast<int>(table.size()) ? &table[index] : nullptr;
}

} // namespace

COptionDlg::COptionDlg(DialogServices& app, PrintSettings& settings, const ModelEntry* caps,
                       QWidget* parent)
    : CDialogFrame(kTemplate, parent, DeferredBuild{}), app_(app), settings_(settings),
      caps_(caps) {
    // The controls are built here and not in the base constructor, because their texts depend on
    // the language file named in the settings. Nothing may ask for a control before Build.
    DialogTexts texts(settings_.languageFile.view(), keys::IDD_TESSERA_OPTION.section);
    Build(texts);
    setFixedSize(size());
    // The buddy makes the label's mnemonic, such as Alt+S, move the focus to the list beside it.
    controlAs<QLabel>(kSourceLabel)->setBuddy(control(kSource));
    controlAs<QLabel>(kMediaLabel)->setBuddy(control(kMedia));
    control(kDuplexType)->setEnabled(false);
    control(kDuplexTypeLabel)->setEnabled(false);
    FillList(*controlAs<QComboBox>(kPaper), caps_ ? caps_->papers : NoEntries(),
             settings_.paperSize.view());
    FillList(*controlAs<QComboBox>(kMedia), caps_ ? caps_->media : NoEntries(),
             settings_.mediaType.view());
    FillList(*controlAs<QComboBox>(kSource), caps_ ? caps_->trays : NoEntries(),
             settings_.paperSource.view());
    // Values other than 1 and 2 show as None.
    const int checked = settings_.duplex == 1   ? kLongEdge
                        : settings_.duplex == 2 ? kShortEdge
                                                : kNone;
    controlAs<QRadioButton>(checked)->setChecked(true);

    // Connected after the lists are filled and the button is checked, so that setting up the
    // dialog does not count as a change.
    for (int id : {kPaper, kMedia, kSource}) {
        connect(controlAs<QComboBox>(id), &QComboBox::currentIndexChanged, this,
                &COptionDlg::UpdateApply);
    }
    for (int id : {kNone, kLongEdge, kShortEdge}) {
        connect(controlAs<QRadioButton>(id), &QRadioButton::clicked, this,
                &COptionDlg::UpdateApply);
    }
    connect(controlAs<QPushButton>(kApply), &QPushButton::clicked, this, &COptionDlg::OnApply);
    connect(controlAs<QPushButton>(kOk), &QPushButton::clicked, this, &COptionDlg::accept);
    connect(controlAs<QPushButton>(kCancel), &QPushButton::clicked, this, &COptionDlg::reject);
    // Apply can be enabled from the start: when a stored name is not in its table, FillList shows
    // the first item, which then differs from the settings.
    UpdateApply();
}

void COptionDlg::FillList(QComboBox& box, const std::vector<ChoiceEntry>& table,
                          std::string_view selected) {
    const QSignalBlocker block(&box);
    box.clear();
    int selectedItem = -1;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // For a table of A, an unnamed entry and B, the box gets A with data 0 and B with data 2.
        if (table[i].name.view().empty()) {
            continue;
        }
        // The first of several equal names is selected. The item is not added yet, so box.count()
        // is the position it is about to get.
        if (selectedItem < 0 && table[i].name == selected) {
            selectedItem = box.count();
        }
        box.addItem(QString::fromStdString(table[i].name.str()), static_cast<int>(i));
    }
    // An unknown name falls back to the first item, and an empty box has no current item.
    box.setCurrentIndex(box.count() == 0 ? -1 : std::max(0, selectedItem));
}

// The reverse of the mapping in the constructor: 0 for none, 1 for long edge, 2 for short edge.
int COptionDlg::CheckedDuplex() const {
    if (controlAs<QRadioButton>(kNone)->isChecked()) {
        return 0;
    }
    if (controlAs<QRadioButton>(kLongEdge)->isChecked()) {
        return 1;
    }
    if (controlAs<QRadioButton>(kShortEdge)->isChecked()) {
        return 2;
    }
    return -1;
}

bool COptionDlg::changed() const {
    const auto differs = [&](int id, const std::vector<ChoiceEntry>& table, std::string_view name) {
        const ChoiceEntry* entry = Chosen(*controlAs<QComboBox>(id), table);
        // A list without a chosen entry counts as unchanged, in line with ReadChoices, which
        // leaves that setting alone.
        return entry != nullptr && entry->name != name;
    };
    if (caps_ != nullptr && (differs(kPaper, caps_->papers, settings_.paperSize.view()) ||
                             differs(kMedia, caps_->media, settings_.mediaType.view()) ||
                             differs(kSource, caps_->trays, settings_.paperSource.view()))) {
        return true;
    }
    // Compared even without capabilities, since the duplex buttons do not depend on them.
    const int duplex = CheckedDuplex();
    return duplex >= 0 && duplex != settings_.duplex;
}

void COptionDlg::UpdateApply() {
    control(kApply)->setEnabled(changed());
}

// Copies what is chosen and keeps the old value where nothing is, so empty lists do not wipe the
// stored names.
void COptionDlg::ReadChoices() {
    if (caps_ != nullptr) {
        if (const ChoiceEntry* e = Chosen(*controlAs<QComboBox>(kPaper), caps_->papers)) {
            settings_.paperSize = e->name.view();
        }
        if (const ChoiceEntry* e = Chosen(*controlAs<QComboBox>(kMedia), caps_->media)) {
            settings_.mediaType = e->name.view();
        }
        if (const ChoiceEntry* e = Chosen(*controlAs<QComboBox>(kSource), caps_->trays)) {
            settings_.paperSource = e->name.view();
        }
    }
    if (const int duplex = CheckedDuplex(); duplex >= 0) {
        // The test for a negative value comes first: -1 would turn into 65535 here.
        settings_.duplex = static_cast<std::uint16_t>(duplex);
    }
}

void COptionDlg::OnApply() {
    // Must come before the save, which is handed the settings and not the controls. Afterwards
    // choices and settings agree, so Apply is disabled without another comparison.
    ReadChoices();
    control(kApply)->setEnabled(false);
    app_.SavePaperOptions(settings_);
    qt::FocusNextTabStop(*control(kApply));
}

// The choices go into the settings before the dialog closes. SavePaperOptions is not called on
// this path; the caller finds the result in its settings object.
void COptionDlg::accept() {
    ReadChoices();
    CDialogFrame::accept();
}

} // namespace tsr::ui
