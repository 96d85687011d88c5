#pragma once
// The search settings window: whether the address list is searched too, the
// list itself (ranges and single addresses, 255 addresses at most, no range
// wider than 255) and the search time-out (1 to 60 seconds). It works on a
// copy of the search settings; OK writes the list, its total, the check box
// and the time-out back into the copy and sets searchSettingsChanged. The
// time-out box keeps the copy's time-out up to date while it is typed.
//
// Threads: GUI thread only.

#include "discovery/SearchEngine.h"
#include "qt/DialogFrame.h"

#include <QString>

#include <cstdint>
#include <vector>

class QTreeWidget;

namespace tsr {
class CIpAddressCtrl;
}

namespace tsr::ui {

class CSearchSettingDlg final : public qt::CDialogFrame {
    Q_OBJECT
public:
    // The control ids, from the control list of keys::IDD_SEARCHSETTING.
    enum Id : int { TSR_IDD_SEARCHSETTING_CONTROLS(TSR_CONTROL_ID) };

    // `copy` outlives the window.
    explicit CSearchSettingDlg(SearchRequest& copy, QWidget* parent = nullptr);

    std::uint32_t workingTotal() const { return total_; }
    const std::vector<AddressRange>& workingList() const { return list_; }

public slots:
    void accept() override;

protected:
    QWidget* MakeCustomControl(const qt::ControlTemplate& control) override;

private:
    CIpAddressCtrl* ip(int id) const;
    QTreeWidget* list() const;
    void ApplyCheckRule();
    void ApplyRadioRule();
    void Add();
    void Delete();
    void TimeoutChanged(const QString& text);
    void RebuildFromRows();
    void Refuse(const QString& text) const;

    SearchRequest& copy_;
    std::vector<AddressRange> list_;
    std::uint32_t total_ = 0;
    QString wide_;
    QString same_;
    QString tooMany_;
    QString badTimeout_;
    QString caption_;
};

} // namespace tsr::ui
