/*
 * Builds the main print window from a control table and keeps its widgets in step with the
 * caller's working settings and file list. InitDialog fills the controls first and connects their
 * signals afterwards, so loading values does not count as a user's change. From then on, edits are
 * written to the working settings or to apply_, and the Print and Apply buttons are re-evaluated.
 * Copies per printer are either shared out automatically from one total or typed by hand into the
 * list; editCopies_ tells which. QtMainDialog at the end runs the window and turns its result into
 * a DialogEnd.
 */
#include "ui/TesseraDlg.h"

#include "platform/SystemInfo.h"
#include "qt/BitmapPainter.h"
#include "qt/FilterEdits.h"
#include "qt/Images.h"
#include "qt/UpDown.h"
#include "ui/AboutDlg.h"
#include "ui/DesktopSeams.h"
#include "ui/FileListPanel.h"
#include "ui/OptionDlg.h"
#include "ui/SupportModelDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTreeWidget>

#include <algorithm>

namespace tsr::ui {
namespace {

using qt::ControlKind;
using D = CTesseraDlg;

// Entries marked ControlKind::Custom get their widget from MakeCustomControl, so adding one here
// needs a matching case there. InitDialog and the handlers cast controls to the kinds listed here,
// so changing a kind means changing those casts too.
constexpr qt::ControlTemplate kControls[] = {
    {D::kFilesGroup, ControlKind::GroupBox, "&Files", {7, 4, 321, 77}},
    {D::kFileList, ControlKind::List, "", {10, 11, 259, 67}},
    {D::kFileUp, ControlKind::PushButton, "", {276, 13, 14, 14}},
    {D::kFileDown, ControlKind::PushButton, "", {276, 30, 14, 14}},
    {D::kFileDel, ControlKind::PushButton, "&Del", {276, 47, 44, 13}},
    {D::kFileAdd, ControlKind::PushButton, "&Add", {276, 63, 44, 13}},
    {D::kPrintersGroup, ControlKind::GroupBox, "Printe&rs Selected", {7, 85, 321, 81}},
    {D::kPrinterList, ControlKind::List, "", {10, 95, 259, 67}},
    {D::kSelect, ControlKind::PushButton, "&Select...", {276, 145, 44, 13}},
    {D::kCopiesGroup, ControlKind::GroupBox, "Copies", {7, 168, 162, 78}},
    {D::kCopiesLabel, ControlKind::Label, "&Number of copies:", {15, 182, 66, 10}},
    {D::kCopies, ControlKind::Custom, "", {96, 178, 28, 12}},
    {D::kCopiesUpDown, ControlKind::Custom, "", {119, 180, 10, 12}},
    {D::kCopiesRange, ControlKind::Label, "(1-999)", {133, 182, 26, 10}},
    {D::kCollate, ControlKind::CheckBox, "&Collate", {96, 199, 43, 10}},
    {D::kCopiesImage, ControlKind::Custom, "", {18, 200, 57, 37}},
    {D::kDelivery, ControlKind::RadioButton, "De&livery", {96, 214, 54, 10}},
    {D::kTandem, ControlKind::RadioButton, "&Tandem Print", {96, 229, 53, 9}},
    {D::kPasswordGroup, ControlKind::GroupBox, "PDF File Pass&word", {177, 168, 151, 36}},
    {D::kPassword, ControlKind::Edit, "", {182, 178, 137, 12}},
    {D::kSavePassword, ControlKind::CheckBox, "Sa&ve password.", {182, 193, 125, 10}},
    {D::kDeptGroup, ControlKind::GroupBox, "Department Code", {177, 210, 151, 36}},
    {D::kDeptLabel, ControlKind::Label, "D&ept. ID:", {183, 225, 47, 10}},
    {D::kDeptCode, ControlKind::Custom, "", {239, 224, 80, 12}},
    {D::kCopiesEditor, ControlKind::Edit, "", {271, 115, 34, 12}, false},
    {D::kShowDialog,
     ControlKind::CheckBox,
     "Show th&is window prior to printing.",
     {7, 247, 179, 10}},
    {D::kOption, ControlKind::PushButton, "&Option...", {7, 258, 50, 14}},
    {D::kPrint, ControlKind::PushButton, "&Print", {109, 258, 50, 14}},
    {D::kCancel, ControlKind::PushButton, "Cancel", {165, 258, 50, 14}},
    {D::kApply, ControlKind::PushButton, "&Apply", {221, 258, 50, 14}},
    {D::kHelp, ControlKind::PushButton, "&Help", {277, 258, 50, 14}},
};

constexpr qt::DialogTemplate kTemplate{
    keys::IDD_TESSERA_DIALOG, "Tessera", {0, 0, 335, 280}, "Arial", 9, kControls};

// RestoreLayout, InitDialog and StoreLayout share this section and its key names; a key renamed in
// one place must be renamed in the others, or the stored value is no longer found.
constexpr std::string_view kLayoutSection = "Settings";
// FillPrinterList gives the columns their meaning: 0 the model name with its check box, 1 the
// location, 2 the port, 3 the copies. These are logical indexes, so they still hold after the user
// drags the header sections into another order.
constexpr int kCopiesColumn = 3;
// The limit also appears as the three-digit maximum length of both copies edits and in the
// "(1-999)" label, which have to change along with it.
constexpr int kMaxCopies = 999;
constexpr int kPasswordLength = 32;
constexpr std::string_view kQuitMessageName = "CVC command message";

// Passes the length explicitly, because a string_view need not end in a null character.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string DialogSectionText(const std::string& languageFile, std::string_view key) {
    IniFile file;
    file.SetFile(languageFile);
    std::string text;
    file.ReadString(text, kMessageBufferSize, key, keys::IDD_TESSERA_DIALOG.section);
    return text;
}

} // namespace

// The base class is told to defer building because a virtual call made in its constructor could
// not reach MakeCustomControl of this class; Build runs here instead. ownStored_ takes a copy of
// the settings as they are on entry, the baseline for Apply when the application has no stored
// settings. target_ is the last member, so it starts after the members OnMessage uses and is
// destroyed before them.
CTesseraDlg::CTesseraDlg(DialogServices& app, PrintSettings& working, FileList& files,
                         SelectPrinterDialog* select, QWidget* parent)
    : CDialogFrame(kTemplate, parent, DeferredBuild{}), app_(app), working_(working),
      ownStored_(working), files_(files), select_(select),
      target_([this](const Message& m) { OnMessage(m); }, this) {
    quitMessage_ = RegisterMessage(kQuitMessageName);
    DialogTexts texts(working_.languageFile.view(), keys::IDD_TESSERA_DIALOG.section);
    Build(texts);
    InitDialog(texts);
}

CTesseraDlg::~CTesseraDlg() = default;

QWidget* CTesseraDlg::MakeCustomControl(const qt::ControlTemplate& control) {
    switch (control.id) {
    case kCopies:
        return new CDigitsOnlyEdit(this);
    case kCopiesUpDown:
        return new CUpDown(this);
    case kCopiesImage:
        return new CBitmapPicture(qt::image::CopiesUncollated, BitmapFit::NaturalSize, this);
    case kDeptCode:
        return new CAlphanumericFilterEdit(this);
    default:
        return nullptr;
    }
}

// initialising_ stays set for the whole method and makes UpdateApply return at once, so Apply
// cannot light up while controls are still being filled.
void CTesseraDlg::InitDialog(DialogTexts& texts) {
    initialising_ = true;
    setFixedSize(size());
    setAcceptDrops(true);

    const std::string languageFile = working_.languageFile.str();
    const std::string supportText = DialogSectionText(languageFile, keys::IDS_SUPPORT_MODEL);
    // A language file without this text gives no action at all. contextMenuEvent relies on the
    // null pointer to leave the entry out, and the same holds for the about text below.
    if (!supportText.empty()) {
        supportAction_ = new QAction(qt::WidgetText(supportText), this);
        supportAction_->setObjectName(Q(keys::IDS_SUPPORT_MODEL));
        connect(supportAction_, &QAction::triggered, this,
                [this] { OnSysCommand(kCommandSupportModel); });
    }
    const std::string aboutText = DialogSectionText(languageFile, keys::IDS_ABOUTBOX);
    if (!aboutText.empty()) {
        aboutAction_ = new QAction(qt::WidgetText(aboutText), this);
        aboutAction_->setObjectName(Q(keys::IDS_ABOUTBOX));
        connect(aboutAction_, &QAction::triggered, this, [this] { OnSysCommand(kCommandAbout); });
    }

    // Lists: columns, then the widths of the last run.
    auto* printers = controlAs<QTreeWidget>(kPrinterList);
    auto* fileList = controlAs<QTreeWidget>(kFileList);
    InsertColumns(*printers, texts, keys::IDC_LIST_PRN_NAME_COLUMNS);
    InsertColumns(*fileList, texts, keys::IDC_LIST_FILE_NAME_COLUMNS);
    const UserProfile::Snapshot layout = app_.profile().Read();
    // Each column has its own numbered key, PrnColumnWidth0, PrnColumnWidth1 and so on. The
    // current width serves as the default when nothing has been stored yet.
    for (int i = 0; i < printers->columnCount(); ++i) {
        printers->setColumnWidth(i,
                                 layout.GetInt(kLayoutSection, "PrnColumnWidth" + std::to_string(i),
                                               printers->columnWidth(i)));
    }
    fileList->setColumnWidth(
        0, layout.GetInt(kLayoutSection, "FileColumnWidth", fileList->columnWidth(0)));
    for (QTreeWidget* list : {printers, fileList}) {
        list->header()->setSectionsClickable(false);
        list->header()->setStretchLastSection(false);
    }
    printers->setSelectionMode(QAbstractItemView::SingleSelection);
    printers->setSelectionBehavior(QAbstractItemView::SelectRows);
    printers->header()->setSectionsMovable(true);

    CFileListPanel::Texts messages{
        texts.Message(keys::IDS_NOT_SUPPORT), texts.Message(keys::IDS_FILE_OVER),
        texts.Message(keys::IDS_SAME_FILE), texts.Message(keys::IDS_FILE_NAME_LONG),
        texts.Message(keys::IDS_APP_TITLE)};
    filePanel_ = new CFileListPanel(
        {fileList, controlAs<QPushButton>(kFileUp), controlAs<QPushButton>(kFileDown),
         controlAs<QPushButton>(kFileDel), controlAs<QPushButton>(kFileAdd)},
        files_, std::move(messages), this);
    connect(filePanel_, &CFileListPanel::filesChanged, this, &CTesseraDlg::UpdatePrint);

    // Department code: letters only when the language file allows them.
    TextCatalogue catalogue(languageFile);
    auto* dept = static_cast<CAlphanumericFilterEdit*>(control(kDeptCode));
    dept->setCharSet(catalogue.DeptCodeAllowsLetters() ? CharSet::DigitsAndLetters
                                                       : CharSet::Digits);
    dept->setMaxLength(catalogue.DeptCodeLimit());

    auto* upDown = static_cast<CUpDown*>(control(kCopiesUpDown));
    upDown->setRange(1, kMaxCopies);
    static_cast<CBitmapPicture*>(control(kCopiesImage))
        ->setBitmap(working_.collate == 1 ? qt::image::CopiesCollated
                                          : qt::image::CopiesUncollated);

    // Has to come after filePanel_ is created, since filling uses the panel, and before the
    // connections below, whose handlers would otherwise take the loaded values for user input and
    // overwrite the copies stored for each printer.
    FillPanel();

    controlAs<QPushButton>(kFileUp)->setIcon(qt::IconByNumber(qt::image::ArrowUp));
    controlAs<QPushButton>(kFileDown)->setIcon(qt::IconByNumber(qt::image::ArrowDown));
    for (int id : {kFileUp, kFileDown, kFileDel, kApply}) {
        control(id)->setEnabled(false);
    }
    control(kShowDialog)->setEnabled(true);
    upDown->setBuddy(controlAs<QLineEdit>(kCopies));
    // The labels' access keys lead to the edits they name.
    controlAs<QLabel>(kCopiesLabel)->setBuddy(control(kCopies));
    controlAs<QLabel>(kDeptLabel)->setBuddy(control(kDeptCode));
    control(kFileAdd)->setEnabled(files_.count < MAX_FILES);
    UpdatePrint();

    // When the code is not in use, the edit, its label and the group are hidden and the code in
    // working_ is left as it was, because the handler that writes it is connected further down.
    if (working_.deptCodeEnabled == 1) {
        dept->setText(Q(working_.deptCode.view()));
    } else {
        for (int id : {kDeptCode, kDeptLabel, kDeptGroup}) {
            control(id)->hide();
        }
    }
    RestoreLayout();

    // No button is the default: Enter neither prints nor closes.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        // A QPushButton inside a QDialog is auto-default unless told otherwise, so Enter would
        // click it once it has the focus.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(controlAs<QLineEdit>(kCopies), &QLineEdit::textChanged, this,
            &CTesseraDlg::OnCopiesText);
    // Stepping the total discards counts typed into the list, as typing a new total does.
    connect(upDown, &CUpDown::stepped, this, [this] {
        editCopies_ = false;
        DistributeCopies();
    });
    connect(printers, &QTreeWidget::itemChanged, this, &CTesseraDlg::OnPrinterItemChanged);
    connect(printers, &QTreeWidget::itemDoubleClicked, this, [this] { StartCopiesEdit(); });
    // clicked is used rather than toggled: it is not emitted by setChecked, and toggled would also
    // report the button that loses its mark. Clicking the mode already chosen still shares the
    // copies out again.
    connect(controlAs<QRadioButton>(kDelivery), &QRadioButton::clicked, this,
            [this] { OnCopyMode(CopyMode::Delivery); });
    connect(controlAs<QRadioButton>(kTandem), &QRadioButton::clicked, this,
            [this] { OnCopyMode(CopyMode::Tandem); });
    connect(controlAs<QCheckBox>(kCollate), &QCheckBox::toggled, this, &CTesseraDlg::OnCollate);
    connect(controlAs<QCheckBox>(kShowDialog), &QCheckBox::toggled, this, [this](bool on) {
        working_.showDialog = on ? 1 : 0;
        UpdateApply();
    });
    auto* password = controlAs<QLineEdit>(kPassword);
    connect(password, &QLineEdit::textChanged, this, [this](const QString& text) {
        working_.password = text.left(kPasswordLength).toStdString();
        apply_.passwordChanged = true;
        UpdateApply();
    });
    connect(password, &QLineEdit::editingFinished, this, [this, password] {
        working_.password = password->text().left(kPasswordLength).toStdString();
        UpdateApply();
    });
    connect(controlAs<QCheckBox>(kSavePassword), &QCheckBox::toggled, this, [this](bool on) {
        working_.savePassword = on ? 1 : 0;
        UpdateApply();
    });
    connect(dept, &QLineEdit::textChanged, this, [this](const QString& text) {
        working_.deptCode = text.toStdString();
        UpdateApply();
    });
    connect(controlAs<QPushButton>(kPrint), &QPushButton::clicked, this, &CTesseraDlg::OnPrint);
    connect(controlAs<QPushButton>(kCancel), &QPushButton::clicked, this,
            [this] { done(QDialog::Rejected); });
    connect(controlAs<QPushButton>(kApply), &QPushButton::clicked, this, &CTesseraDlg::OnApply);
    connect(controlAs<QPushButton>(kHelp), &QPushButton::clicked, this, &CTesseraDlg::OnHelp);
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
            &CTesseraDlg::OnHelp);
    connect(controlAs<QPushButton>(kOption), &QPushButton::clicked, this, &CTesseraDlg::OnOption);
    connect(controlAs<QPushButton>(kSelect), &QPushButton::clicked, this, &CTesseraDlg::OnSelect);

    // From here on changes count. editCopies_ comes last and restores the mode of the stored
    // settings: when set, checking a printer leaves the counts in the list alone instead of
    // sharing the total out anew.
    initialising_ = false;
    apply_.passwordChanged = false;
    editCopies_ = working_.editCopies != 0;
}

void CTesseraDlg::FillPanel() {
    auto* password = controlAs<QLineEdit>(kPassword);
    password->setEchoMode(QLineEdit::Password);
    password->setMaxLength(kPasswordLength);
    auto* copies = controlAs<QLineEdit>(kCopies);
    copies->setMaxLength(3);
    copies->setText(QString::number(working_.copies));
    // Keeps the working total within range whatever was stored: 0 becomes 1 and 1200 becomes 999.
    apply_.totalCopies = std::clamp<int>(working_.copies, 1, kMaxCopies);
    controlAs<QCheckBox>(kShowDialog)->setChecked(working_.showDialog == 1);
    controlAs<QRadioButton>(working_.copyMode == 1 ? kDelivery : kTandem)->setChecked(true);
    controlAs<QCheckBox>(kCollate)->setChecked(working_.collate == 1);
    FillPrinterList();
    filePanel_->Fill();
    // Derived from whether a password is present, not from working_.savePassword.
    // DiffersFromStored receives it through apply_, and OnApply sets it anew after saving.
    apply_.initialSavePassword = !working_.password.view().empty();
    if (apply_.initialSavePassword) {
        password->setText(Q(working_.password.view()));
        controlAs<QCheckBox>(kSavePassword)->setChecked(true);
    }
    static_cast<CUpDown*>(control(kCopiesUpDown))->setPosition(apply_.totalCopies);
    // Needs checkedCount_, which FillPrinterList has just set, and the panel created in
    // InitDialog.
    BuildSelectionCaps();
}

// Rebuilds the list so that row i shows working_.printers[i]; Recount, Transfer and the cell
// editor depend on that match. Setting texts and check marks makes the tree emit itemChanged, and
// rebuilding_ keeps OnPrinterItemChanged from reading half-filled rows back into the settings.
void CTesseraDlg::FillPrinterList() {
    rebuilding_ = true;
    auto* list = controlAs<QTreeWidget>(kPrinterList);
    list->clear();
    checkedCount_ = 0;
    const int count = std::min<int>(working_.printerCount, MAX_PRINTERS);
    for (int i = 0; i < count; ++i) {
        const PrinterEntry& printer = working_.printers[i];
        auto* item = new QTreeWidgetItem(list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setText(0, Q(printer.modelName.view()));
        item->setCheckState(0, printer.output != 0 ? Qt::Checked : Qt::Unchecked);
        checkedCount_ += printer.output != 0 ? 1 : 0;
    }
    for (int i = 0; i < count; ++i) {
        const PrinterEntry& printer = working_.printers[i];
        QTreeWidgetItem* item = list->topLevelItem(i);
        item->setText(1, Q(printer.location.view()));
        item->setText(2, QString::fromStdString(PortColumnText(printer)));
        if (printer.isLocal()) {
            item->setToolTip(2, item->text(2)); // a long port hides the queue behind it
        }
        item->setText(kCopiesColumn, QString::number(printer.copies));
    }
    rebuilding_ = false;
}

// Marks the printers as changed and derives the capabilities anew, handing the previous ones in as
// well. The ui:: prefix is needed because this method's name hides the free function. The panel
// receives a null pointer when there is no result.
void CTesseraDlg::BuildSelectionCaps() {
    working_.printersChanged = 1;
    UpdateDeliveryTandem();
    caps_ = ui::BuildSelectionCaps(working_, caps_);
    filePanel_->SetCaps(caps_ ? &*caps_ : nullptr);
}

void CTesseraDlg::UpdateDeliveryTandem() {
    // Sharing copies needs at least two checked printers. Both buttons keep their mark while
    // disabled, so the chosen mode still applies and returns unchanged when a second printer is
    // checked.
    const bool several = working_.printerCount >= 2 && checkedCount_ >= 2;
    control(kDelivery)->setEnabled(several);
    control(kTandem)->setEnabled(several);
}

// Takes the check boxes as the truth and writes them to working_, stopping at MAX_PRINTERS so that
// the row index stays inside the array.
void CTesseraDlg::Recount() {
    auto* list = controlAs<QTreeWidget>(kPrinterList);
    checkedCount_ = 0;
    for (int i = 0; i < list->topLevelItemCount() && i < MAX_PRINTERS; ++i) {
        const bool on = list->topLevelItem(i)->checkState(0) == Qt::Checked;
        working_.printers[i].output = on ? 1 : 0;
        checkedCount_ += on ? 1 : 0;
    }
    UpdateDeliveryTandem();
}

// Column 0 holds the check box; text changes in other columns are ignored. In automatic mode the
// total is shared out again over the printers now checked. In manual mode the typed counts stand
// and only the buttons are refreshed.
void CTesseraDlg::OnPrinterItemChanged(QTreeWidgetItem*, int column) {
    if (rebuilding_ || column != 0) {
        return;
    }
    Recount();
    if (!editCopies_) {
        DistributeCopies();
    } else {
        UpdateApply();
    }
    UpdatePrint();
}

// Shares apply_.totalCopies over the rows and writes each result to both the settings and the
// list. It does not look at editCopies_, so a caller that wants to keep manual counts must not
// call it.
void CTesseraDlg::DistributeCopies() {
    Recount();
    auto* list = controlAs<QTreeWidget>(kPrinterList);
    const int rows = std::min(list->topLevelItemCount(), MAX_PRINTERS);
    std::vector<bool> checked(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        checked[i] = working_.printers[i].output != 0;
    }
    const CopyMode mode =
        controlAs<QRadioButton>(kDelivery)->isChecked() ? CopyMode::Delivery : CopyMode::Tandem;
    const std::vector<int> copies = tsr::DistributeCopies(checked, apply_.totalCopies, mode);
    {
        // Stops the tree's itemChanged signal for these writes. The tree's internal model is not
        // blocked, so the cells still repaint.
        const QSignalBlocker block(list);
        for (int i = 0; i < rows; ++i) {
            working_.printers[i].copies = static_cast<std::uint16_t>(copies[i]);
            list->topLevelItem(i)->setText(kCopiesColumn, QString::number(copies[i]));
        }
    }
    UpdatePrint();
    UpdateApply();
}

void CTesseraDlg::UpdatePrint() {
    control(kPrint)->setEnabled(files_.count > 0 && working_.printerCount > 0 && checkedCount_ > 0);
}

// Compares the whole state with the stored settings instead of setting a flag, so undoing a change
// by hand can disable Apply again.
void CTesseraDlg::UpdateApply() {
    if (initialising_) {
        return;
    }
    control(kApply)->setEnabled(DiffersFromStored(working_, apply_, Stored()));
}

void CTesseraDlg::OnCopiesText(const QString& text) {
    auto* edit = controlAs<QLineEdit>(kCopies);
    // toInt gives 0 for an empty field, so clearing it leads to value 0, the text "1" and a total
    // of 1. The corrected text is selected so that the next digit replaces it, and signals are
    // blocked so that setText does not call this handler again.
    const int value = text.toInt();
    if (value < 1 || value > kMaxCopies) {
        const QString corrected = QString::number(value < 1 ? 1 : kMaxCopies);
        const QSignalBlocker block(edit);
        edit->setText(corrected);
        edit->selectAll();
    }
    const int total = std::clamp(value, 1, kMaxCopies);
    static_cast<CUpDown*>(control(kCopiesUpDown))->setPosition(total);
    apply_.totalCopies = total;
    editCopies_ = false;
    if (!initialising_) {
        DistributeCopies();
    }
}

void CTesseraDlg::OnCopyMode(CopyMode mode) {
    working_.copyMode = mode == CopyMode::Delivery ? 1 : 0;
    editCopies_ = false;
    DistributeCopies();
}

void CTesseraDlg::OnCollate(bool on) {
    working_.collate = on ? 1 : 0;
    static_cast<CBitmapPicture*>(control(kCopiesImage))
        ->setBitmap(on ? qt::image::CopiesCollated : qt::image::CopiesUncollated);
    UpdateApply();
}

// Gathers what the handlers have not yet written, above all the total, which is held in
// apply_.totalCopies until now. Counts are read from the list cells, so shared and hand-typed ones
// are collected alike. Password and department code are already in working_ through their own
// handlers.
void CTesseraDlg::Transfer() {
    working_.copies = static_cast<std::uint16_t>(apply_.totalCopies);
    working_.copyMode = controlAs<QRadioButton>(kDelivery)->isChecked() ? 1 : 0;
    working_.showDialog = controlAs<QCheckBox>(kShowDialog)->isChecked() ? 1 : 0;
    filePanel_->Transfer();
    auto* list = controlAs<QTreeWidget>(kPrinterList);
    for (int i = 0; i < std::min(list->topLevelItemCount(), MAX_PRINTERS); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        working_.printers[i].copies = static_cast<std::uint16_t>(item->text(kCopiesColumn).toInt());
        working_.printers[i].output = item->checkState(0) == Qt::Checked ? 1 : 0;
    }
    working_.editCopies = editCopies_ ? 1 : 0;
}

PrintSettings& CTesseraDlg::Stored() {
    PrintSettings* stored = app_.storedSettings();
    return stored != nullptr ? *stored : ownStored_;
}

void CTesseraDlg::OnPrint() {
    // Closes an open cell editor without taking its number; that happens only in CommitCopiesEdit.
    // It must precede Transfer, which reads the cells.
    EndCopiesEdit();
    Transfer();
    caps_.reset();
    done(QDialog::Accepted);
}

void CTesseraDlg::OnApply() {
    Transfer();
    app_.SaveAllSettings(working_);
    // The saved state becomes the new baseline, and the password flags below are reset with it, so
    // that later edits are compared with what was just saved.
    ownStored_ = working_;
    control(kApply)->setEnabled(false);
    apply_.passwordChanged = false;
    apply_.initialSavePassword = working_.savePassword != 0;
    // Apply has just been disabled and cannot keep the keyboard focus.
    control(kHelp)->setFocus();
}

void CTesseraDlg::OnHelp() {
    HelpViewer::Open(QString::fromStdString(HelpFilePath().string()));
}

void CTesseraDlg::OnOption() {
    COptionDlg options(app_, working_, caps_ ? &*caps_ : nullptr, this);
    options.exec();
}

void CTesseraDlg::OnSelect() {
    if (select_ == nullptr) {
        return;
    }
    std::vector<PrinterEntry> chosen;
    // Any other result leaves the printers as they were, while the search results further down are
    // still copied. A choice beyond MAX_PRINTERS is cut off.
    if (select_->Run(app_, working_, chosen) == DialogEnd::Ok) {
        const std::size_t count = std::min<std::size_t>(chosen.size(), MAX_PRINTERS);
        working_.printerCount = static_cast<std::uint16_t>(count);
        for (std::size_t i = 0; i < count; ++i) {
            working_.printers[i] = chosen[i];
            working_.printers[i].output = 1; // newly chosen printers start checked
        }
        rebuilding_ = true;
        // Set by hand because BuildSelectionCaps reads the count before FillPrinterList refills
        // the list. All chosen printers are checked, so the count equals their number.
        checkedCount_ = static_cast<int>(count);
        BuildSelectionCaps();
        FillPrinterList();
        rebuilding_ = false;
        DistributeCopies();
        UpdatePrint();
    }
    // These fields go straight to the stored settings, without waiting for Apply. The chosen
    // printers are not among them and stay in working_.
    PrintSettings& stored = Stored();
    stored.found = working_.found;
    stored.foundHeld = working_.foundHeld;
    if (working_.searchSettingsChanged == 1) {
        stored.useIpOption = working_.useIpOption;
        stored.timeout = working_.timeout;
        stored.addressList = working_.addressList;
        stored.addressTotal = working_.addressTotal;
        stored.searchSettingsChanged = working_.searchSettingsChanged;
    }
}

void CTesseraDlg::OnSysCommand(int command) {
    // The low four bits are ignored for this command, so 16 to 31 all open the about window. 4005
    // masks to 4000, fails this test and is then compared exactly.
    if ((command & ~0xF) == kCommandAbout) {
        CAboutDlg about(working_.languageFile.str(), this);
        about.exec();
    } else if (command == kCommandSupportModel) {
        CSupportModelDlg models(app_, &working_, this);
        models.exec();
    }
}

void CTesseraDlg::OnMessage(const Message& message) {
    // The test for 0 keeps a failed registration from matching a message whose id is 0. Only the
    // low word of lParam counts: 0x10002 gives 2 and matches.
    if (quitMessage_ != 0 && message.id == quitMessage_ && message.wParam == 1 &&
        (message.lParam & 0xFFFF) == 2) {
        done(kQuitResult);
    }
}

// Lays a digit edit over the copies cell of the current row, provided the row is selected and
// checked. Escape drops the entry; any other key the editor forwards commits it.
void CTesseraDlg::StartCopiesEdit() {
    auto* list = controlAs<QTreeWidget>(kPrinterList);
    QTreeWidgetItem* item = list->currentItem();
    if (editing_ || item == nullptr || !item->isSelected() || item->checkState(0) != Qt::Checked) {
        return;
    }
    editing_ = true;
    editRow_ = list->indexOfTopLevelItem(item);
    // The scroll bars go before the cell is measured, because hiding them changes the viewport the
    // editor is placed in; while they are off they also cannot be used to move the row from under
    // it.
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QRect row = list->visualItemRect(item);
    const QRect cell(list->header()->sectionViewportPosition(kCopiesColumn), row.top(),
                     list->header()->sectionSize(kCopiesColumn), row.height());
    editor_ = new CKeyForwardingDigitEdit(list->viewport());
    editor_->setObjectName(QStringLiteral("IDC_EBOX_COPIES_CELL"));
    editor_->setMaxLength(3);
    editor_->setGeometry(cell);
    editor_->setText(item->text(kCopiesColumn));
    editor_->selectAll();
    connect(editor_, &CKeyForwardingDigitEdit::keyForwarded, this, [this](int key) {
        if (key == Qt::Key_Escape) {
            EndCopiesEdit();
        } else {
            CommitCopiesEdit();
        }
    });
    editor_->show();
    editor_->setFocus();
}

void CTesseraDlg::CommitCopiesEdit() {
    if (!editing_) {
        return;
    }
    // An empty, zero or out-of-range entry becomes 1. Number and row are read first, because
    // EndCopiesEdit clears editor_.
    int value = editor_->text().toInt();
    if (value < 1 || value > kMaxCopies) {
        value = 1;
    }
    const int row = editRow_;
    EndCopiesEdit();
    auto* list = controlAs<QTreeWidget>(kPrinterList);
    if (QTreeWidgetItem* item = list->topLevelItem(row)) {
        const QSignalBlocker block(list);
        item->setText(kCopiesColumn, QString::number(value));
    }
    working_.printers[row].copies = static_cast<std::uint16_t>(value);
    // Switches to manual mode, so checking another printer no longer overwrites this count. The
    // overall total is not adjusted to match.
    editCopies_ = true;
    UpdateApply();
}

// Closes the editor without storing its text and can be called at any time, since it returns when
// none is open.
void CTesseraDlg::EndCopiesEdit() {
    if (!editing_) {
        return;
    }
    // The state is cleared before hide(), which takes the focus away and may run handlers that
    // come back here. deleteLater is needed because the call can come from the editor's own
    // keyForwarded signal, while its code is still running.
    editing_ = false;
    auto* list = controlAs<QTreeWidget>(kPrinterList);
    CKeyForwardingDigitEdit* editor = std::exchange(editor_, nullptr);
    editor->hide();
    editor->deleteLater();
    if (QTreeWidgetItem* item = list->topLevelItem(editRow_); item && !item->isSelected()) {
        item->setSelected(true);
    }
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setFocus();
}

// QDialog itself would close on Escape and click a default button on Enter; accepting the event
// here keeps these keys from reaching it.
void CTesseraDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept(); // neither prints nor closes
        return;
    default:
        CDialogFrame::keyPressEvent(event);
    }
}

void CTesseraDlg::contextMenuEvent(QContextMenuEvent* event) {
    QWidget* under = childAt(event->pos());
    // Labels and group boxes count as background, so a right click on them opens the menu too,
    // while other controls leave the event unhandled.
    const bool background = under == nullptr || qobject_cast<QGroupBox*>(under) != nullptr ||
                            qobject_cast<QLabel*>(under) != nullptr;
    if (!background || (aboutAction_ == nullptr && supportAction_ == nullptr)) {
        event->ignore();
        return;
    }
    QMenu menu(this);
    if (supportAction_ != nullptr) {
        // QMenu hides a separator at its top by default, so a line appears only between the two
        // entries.
        menu.addSeparator();
        menu.addAction(supportAction_);
    }
    if (aboutAction_ != nullptr) {
        menu.addSeparator();
        menu.addAction(aboutAction_);
    }
    menu.exec(event->globalPos());
}

void CTesseraDlg::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // One URL that is not a local file refuses the whole drag. The empty case needs its own test,
    // because all_of is true for an empty list.
    if (!urls.isEmpty() &&
        std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); })) {
        event->acceptProposedAction();
    }
}

void CTesseraDlg::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    event->acceptProposedAction();
    filePanel_->Drop(paths);
}

void CTesseraDlg::RestoreLayout() {
    const UserProfile::Snapshot layout = app_.profile().Read();
    const int left = layout.GetInt(kLayoutSection, "MainLeft", -1);
    const int top = layout.GetInt(kLayoutSection, "MainTop", -1);
    // Both values must be positive. A missing entry reads as -1, and a stored pair such as 0 and
    // 120 also leaves the placing to the window system.
    if (left > 0 && top > 0) {
        move(left, top);
    }
}

// Writes place and column widths at most once per window, however often done is called.
void CTesseraDlg::StoreLayout() {
    if (layoutStored_) {
        return;
    }
    layoutStored_ = true;
    UserProfile::Changes changes;
    const QPoint place = NormalFramePlace();
    changes.SetInt(kLayoutSection, "MainTop", place.y());
    changes.SetInt(kLayoutSection, "MainLeft", place.x());
    auto* printers = controlAs<QTreeWidget>(kPrinterList);
    for (int i = 0; i < printers->columnCount(); ++i) {
        changes.SetInt(kLayoutSection, "PrnColumnWidth" + std::to_string(i),
                       printers->columnWidth(i));
    }
    changes.SetInt(kLayoutSection, "FileColumnWidth",
                   controlAs<QTreeWidget>(kFileList)->columnWidth(0));
    app_.profile().Apply(changes);
}

// Print, Cancel and the quit message all end here. The layout is read before the base class ends
// the dialog.
void CTesseraDlg::done(int result) {
    EndCopiesEdit();
    caps_.reset();
    StoreLayout();
    CDialogFrame::done(result);
}

DialogEnd QtMainDialog::Run(DialogServices& app, PrintSettings& working, FileList& files) {
    CTesseraDlg dialog(app, working, files, select_);
    switch (dialog.exec()) {
    case QDialog::Accepted:
        return DialogEnd::Ok;
    case QDialog::Rejected:
        return DialogEnd::Cancel;
    // kQuitResult, 3, lands here, so the caller can tell a quit message from Cancel.
    default:
        return DialogEnd::Other;
    }
}

} // namespace tsr::ui
