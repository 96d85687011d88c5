#pragma once
// CSupportModelDlg: the models of the setup file with their versions and
// the file types each prints beyond its first one. Column widths are kept
// in the profile (section SupportModel) from one opening to the next; the
// window's place is stored when it closes but not restored.
//
// Threads: GUI thread only.

#include "app/TesseraApp.h"
#include "qt/DialogFrame.h"

#include <string>

namespace tsr::ui {

// The names of `model`'s file types from the second on, joined by ", ".
std::string FurtherFileTypes(const ModelEntry& model);

class CSupportModelDlg final : public qt::CDialogFrame {
    Q_OBJECT
public:
    // The control ids, from the control list of keys::IDD_SUPPORT_MODEL.
    enum Id : int { TSR_IDD_SUPPORT_MODEL_CONTROLS(TSR_CONTROL_ID) };

    // Without settings the list stays empty.
    CSupportModelDlg(DialogServices& app, const PrintSettings* settings, QWidget* parent = nullptr);

    void done(int result) override;

private:
    DialogServices& app_;
    bool stored_ = false;
};

} // namespace tsr::ui
