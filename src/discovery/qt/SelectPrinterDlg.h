#pragma once
// The select printer window: the printers chosen for printing (at most
// MAX_PRINTERS, in print order) above the printers the last search found.
// Add and Delete move printers between the lists, Up and Down order the
// choice, Search runs a new search (the searching window), Setting edits the
// search settings. The last search result lives on in the settings' found
// list between openings, so the window searches by itself only when there is
// none yet. A search that had to go on without DNS-SD says why in a warning
// box over the filled list. Cancel brings the found list back to its state
// at opening (or at the last search). Column widths are kept in the user
// profile.
//
// The found network printers' supplies and alerts are read in the background
// (the engine's ReadSupplies) whenever printers join the found list; a low
// supply or a critical alert then shows as the status cell's tool tip. The
// window never waits for them and lets the reading go when it closes.
//
// Entry point for other windows: RunSelectPrinterDialog.
//
// Threads: GUI thread only.

#include "app/TesseraApp.h"
#include "discovery/SearchEngine.h"
#include "qt/DialogFrame.h"
#include "qt/QtMessageTarget.h"

#include <QString>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QTreeWidget;

namespace tsr::ui {

// Runs the window modally on `settings`: its stored printers are the first
// choice; the found list and (after the settings window's OK) the search
// settings and searchSettingsChanged may change there. On Ok `chosen` holds
// the chosen printers in print order. `engine` makes every search.
DialogEnd RunSelectPrinterDialog(QWidget* parent, DialogServices& services, PrintSettings& settings,
                                 ISearchEngine& engine, std::vector<PrinterEntry>& chosen);

// The run flow's first-start selection on the window above.
class CQtSelectPrinterDialog final : public SelectPrinterDialog {
public:
    explicit CQtSelectPrinterDialog(ISearchEngine& engine) : engine_(engine) {}
    DialogEnd Run(DialogServices& app, PrintSettings& settings,
                  std::vector<PrinterEntry>& chosen) override;

private:
    ISearchEngine& engine_;
};

// Sort state of the found list: it lasts as long as the program.
struct FoundListSort {
    int column = -1;   // none
    int direction = 1; // 1 ascending, -1 descending
};
FoundListSort& FoundSort();

class CSelectPrinterDlg final : public qt::CDialogFrame {
    Q_OBJECT
public:
    // The control ids, from the control list of keys::IDD_SELECT_PRINTER.
    enum Id : int { TSR_IDD_SELECT_PRINTER_CONTROLS(TSR_CONTROL_ID) };

    static constexpr std::string_view kLayoutSection = "Settings\\SelectDevice";

    CSelectPrinterDlg(DialogServices& services, PrintSettings& settings, ISearchEngine& engine,
                      QWidget* parent = nullptr);
    ~CSelectPrinterDlg() override; // stores the column widths

    const std::vector<PrinterEntry>& selected() const { return selected_; }
    const std::vector<PrinterEntry>& found() const { return found_; }
    QString StatusText(std::int32_t status) const;
    // The status cell's tool tip for the printer at `address` (empty: none).
    QString SupplyTipText(const Ipv4Address& address) const;

    void Search();
    void SortBy(int column);

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTreeWidget* list(int id) const;
    void Add();
    void Delete();
    void Move(int step);
    void EditSettings();
    // The search went on without DNS-SD: say why.
    void ShowDnsSdUnavailable(const DnsSdNote& note);
    void FillSelected();
    void FillFound();
    void UpdateCounts();
    void SelectedChanged();
    void FoundChanged();
    std::vector<int> SelectedRows(QTreeWidget* list) const;
    // Leaves the found list (and whether there is one) in the settings.
    void StoreFound();
    void ReadColumnWidths();
    void StoreColumnWidths();
    // Starts reading the supplies of found network printers not asked yet.
    void ReadSupplies();
    void OnSupplies(const Message& message);
    void ShowSupplyTips();

    DialogServices& services_;
    PrintSettings& settings_;
    ISearchEngine& engine_;
    std::vector<PrinterEntry> selected_;
    std::vector<PrinterEntry> found_;
    std::vector<PrinterEntry> backup_;
    bool held_ = false; // a search result is held, even an emptied one
    bool backupHeld_ = false;
    bool searchOnShow_ = false;
    int moved_ = 0; // -1 up, 1 down: the rows to select again after the refill
    std::vector<int> movedRows_;
    QString selectedFormat_;
    QString foundFormat_;
    QString over_;
    QString samePrinter_;
    QString caption_;
    QString dnsSdUnavailable_; // "... %s": one of the two below, or the daemon's words
    QString dnsSdNoDaemon_;
    QString dnsSdNoAnswer_;
    std::array<QString, 6> statusTexts_; // ready, warning, unknown, error, power save, power off
    std::map<std::string, std::string, std::less<>> supplyTexts_; // [Message] texts of the tips
    std::set<std::uint32_t> suppliesAsked_;
    std::map<std::uint32_t, QString> supplyTips_;
    std::vector<std::unique_ptr<SupplyReading>> supplyReadings_;
    QtMessageTarget supplyTarget_;
};

} // namespace tsr::ui
