#pragma once
// The rules of the main window that need no widget (the copies are shared
// out by app/CopyDistribution): the capabilities of the listed printers
// (SelectionCaps), the file-open filter built from them, and whether the
// window differs from the stored settings (Apply).
//
// Pure functions over records; any thread.

#include "app/Records.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsr::ui {

// The capabilities of the listed printers (checked or not): a copy of the
// one model, or of the first model with the further ones merged in (file
// types as a union, paper, media and trays as an intersection by name).
// No printer: the first model of the table. One printer of an unknown model:
// `previous`. Nothing when the table is empty.
std::optional<ModelEntry> BuildSelectionCaps(const PrintSettings& settings,
                                             const std::optional<ModelEntry>& previous);

// The file-open filter: "NAME(*.a;*.b)|*.a; *.b; |" per type, at most 511
// bytes (a type that does not fit whole is left out; later types still may).
std::string FileFilterText(const ModelEntry& caps);
// The first extension of the first type ("" when there is none).
std::string DefaultExtension(const ModelEntry& caps);
// The filter text as Qt name filters, one per type: "PDF(*.pdf)".
std::vector<std::string> QtNameFilters(std::string_view filterText);

// What Apply can store, as the window holds it now.
struct ApplyState {
    int totalCopies = 1;
    bool initialSavePassword = false;
    bool passwordChanged = false;
};

// True when the working settings differ from the stored ones in what Apply
// stores (copies, collation, mode, show-window box, password, department
// code, and each printer's row); paper options, files and search settings
// take no part.
bool DiffersFromStored(const PrintSettings& working, const ApplyState& state,
                       const PrintSettings& stored);

// A local printer's port column "%s (%s)" of port and queue; a network
// printer's is its port name.
std::string PortColumnText(const PrinterEntry& printer);

} // namespace tsr::ui
