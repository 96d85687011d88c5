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
    static constexpr int kUseList = 1031;
    static constexpr int kRange = 1033;
    static constexpr int kStart = 1023;
    static constexpr int kEnd = 1024;
    static constexpr int kDirect = 1035;
    static constexpr int kSingle = 1037;
    static constexpr int kAdd = 1026;
    static constexpr int kDelete = 1028;
    static constexpr int kList = 1078;
    static constexpr int kTimeoutLabel = 1073;
    static constexpr int kTimeout = 1029;
    static constexpr int kUpDown = 1042;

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
