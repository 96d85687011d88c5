#pragma once
// CAboutDlg: the program's name, version and company line. The version line
// is the language file's IDS_VERSION with "<file version> (<file
// version>.<language file version>)" in place of its %s.
//
// Threads: GUI thread only.

#include "qt/DialogFrame.h"

#include <string>

namespace tsr::ui {

// "%s (%s.%s)" of the file version, the file version again and the language
// file's version.
std::string AboutVersionText(const std::string& fileVersion, const std::string& languageVersion);

class CAboutDlg final : public qt::CDialogFrame {
    Q_OBJECT
public:
    // The control ids, from the control list of keys::IDD_ABOUTBOX.
    enum Id : int { TSR_IDD_ABOUTBOX_CONTROLS(TSR_CONTROL_ID) };

    explicit CAboutDlg(const std::string& languageFile, QWidget* parent = nullptr);

protected:
    QWidget* MakeCustomControl(const qt::ControlTemplate& control) override;
};

} // namespace tsr::ui
