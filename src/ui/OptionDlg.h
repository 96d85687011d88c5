#pragma once
// COptionDlg: paper size, paper source, media type and duplex of the job,
// chosen from the lists of the listed printers' capabilities. It edits the
// given settings: OK takes the choices, Cancel leaves the settings as the
// last Apply made them. Apply is enabled exactly when the choices differ
// from the settings, and stores the four values at once.
//
// Every list item remembers its table position, so a table with unnamed
// entries (left out of the list) still maps the choice to the right entry.
//
// Threads: GUI thread only.

#include "app/TesseraApp.h"
#include "qt/DialogFrame.h"

class QComboBox;

namespace tsr::ui {

class COptionDlg final : public qt::CDialogFrame {
    Q_OBJECT
public:
    // The control ids, from the control list of keys::IDD_TESSERA_OPTION.
    enum Id : int { TSR_IDD_TESSERA_OPTION_CONTROLS(TSR_CONTROL_ID) };

    // `caps` gives the lists (none: empty lists).
    COptionDlg(DialogServices& app, PrintSettings& settings, const ModelEntry* caps,
               QWidget* parent = nullptr);

    // The choices differ from the settings.
    bool changed() const;

    void accept() override;

private:
    void FillList(QComboBox& box, const std::vector<ChoiceEntry>& table, std::string_view selected);
    void UpdateApply();
    void ReadChoices();
    void OnApply();
    int CheckedDuplex() const; // -1 when no button is checked

    DialogServices& app_;
    PrintSettings& settings_;
    const ModelEntry* caps_;
};

} // namespace tsr::ui
