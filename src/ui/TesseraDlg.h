#pragma once
// CTesseraDlg: the main window. The user collects up to ten files, chooses
// the printers (Select...), the copies and their sharing over the printers,
// the PDF password and the department code, and the paper options
// (Option...), then prints or only stores the choices (Apply).
//
// It edits a working copy of the settings and the FileList in place; Print
// ends it with Accepted and the run flow takes the working copy back, stores
// it and prints. Cancel and the close box end it with Rejected; Enter and
// Esc do neither. Select... leaves the last search result, and the search
// settings when they were changed, in the stored settings even on Cancel.
// The registered "CVC command message" (wParam 1, low word of lParam 2)
// ends it with kQuitResult. The window's place and column widths are stored
// when it ends. The about and supported-model windows are on the context
// menu of the window's background.
//
// Threads: GUI thread only.

#include "app/CopyDistribution.h"
#include "app/MainRules.h"
#include "app/TesseraApp.h"
#include "qt/DialogFrame.h"
#include "qt/QtMessageTarget.h"

#include <optional>

class QAction;
class QTreeWidgetItem;

namespace tsr {
class CKeyForwardingDigitEdit;
}

namespace tsr::ui {

class CFileListPanel;

class CTesseraDlg final : public qt::CDialogFrame {
    Q_OBJECT
public:
    static constexpr int kQuitResult = 3;

    // The control ids, from the control list of keys::IDD_TESSERA_DIALOG.
    enum Id : int { TSR_IDD_TESSERA_DIALOG_CONTROLS(TSR_CONTROL_ID) };

    // Commands of the context menu.
    static constexpr int kCommandAbout = 16;
    static constexpr int kCommandSupportModel = 4005;

    // `working` is the run flow's copy of the stored settings; `select` runs
    // the select printer dialog (none: Select... does nothing).
    CTesseraDlg(DialogServices& app, PrintSettings& working, FileList& files,
                SelectPrinterDialog* select, QWidget* parent = nullptr);
    ~CTesseraDlg() override;

    PrintSettings& working() { return working_; }
    // The context-menu items that exist (their texts come from the language file).
    QAction* aboutAction() const { return aboutAction_; }
    QAction* supportModelAction() const { return supportAction_; }
    CFileListPanel& filePanel() { return *filePanel_; }
    // Where the quit message is received.
    TargetHandle handle() const { return target_.handle(); }
    // The system-menu commands: the about and supported-model windows.
    void OnSysCommand(int command);

    void done(int result) override;

protected:
    QWidget* MakeCustomControl(const qt::ControlTemplate& control) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void InitDialog(DialogTexts& texts);
    void FillPanel();
    void FillPrinterList();
    void BuildSelectionCaps();
    void Recount();
    void DistributeCopies();
    void UpdateDeliveryTandem();
    void UpdatePrint();
    void UpdateApply();
    void Transfer();
    // The application's settings, or the dialog's copy when it has none.
    PrintSettings& Stored();

    void OnCopiesText(const QString& text);
    void OnPrinterItemChanged(QTreeWidgetItem* item, int column);
    void OnCopyMode(CopyMode mode);
    void OnCollate(bool on);
    void OnPrint();
    void OnApply();
    void OnHelp();
    void OnOption();
    void OnSelect();
    void OnMessage(const Message& message);

    void StartCopiesEdit();
    void CommitCopiesEdit();
    void EndCopiesEdit();

    void RestoreLayout();
    void StoreLayout();

    DialogServices& app_;
    PrintSettings& working_;
    PrintSettings ownStored_;
    FileList& files_;
    SelectPrinterDialog* select_;
    CFileListPanel* filePanel_ = nullptr;
    std::optional<ModelEntry> caps_;
    ApplyState apply_;
    bool editCopies_ = false;
    bool initialising_ = false;
    bool rebuilding_ = false;
    int checkedCount_ = 0;
    QAction* aboutAction_ = nullptr;
    QAction* supportAction_ = nullptr;
    CKeyForwardingDigitEdit* editor_ = nullptr;
    int editRow_ = -1;
    bool editing_ = false;
    bool layoutStored_ = false;
    MessageId quitMessage_ = 0;
    QtMessageTarget target_;
};

// The main dialog as the run flow starts it.
class QtMainDialog final : public MainDialog {
public:
    explicit QtMainDialog(SelectPrinterDialog* select = nullptr) : select_(select) {}
    DialogEnd Run(DialogServices& app, PrintSettings& working, FileList& files) override;

private:
    SelectPrinterDialog* select_;
};

} // namespace tsr::ui
