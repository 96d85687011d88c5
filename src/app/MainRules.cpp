/*
 * Works out what the main window offers and shows from the print settings. BuildSelectionCaps
 * combines the models of the listed printers; its result feeds FileFilterText and
 * DefaultExtension, and QtNameFilters rewrites the filter text for Qt. DiffersFromStored compares
 * the window's state with the stored settings. The functions keep no state between calls.
 */
#include "app/MainRules.h"

#include "app/SetupTables.h"

#include <algorithm>

namespace tsr::ui {
namespace {

constexpr std::size_t kFilterCapacity = 511;

// Bounds the count so that the loops over printers stay below MAX_PRINTERS whatever the settings
// hold.
std::size_t ListedCount(const PrintSettings& settings) {
    return std::min<std::size_t>(settings.printerCount, MAX_PRINTERS);
}

// Unlike CopyCaps, the choice lists come along; bindings and ports do not.
ModelEntry SelectionCopy(const ModelEntry& model) {
    ModelEntry caps;
    caps.modelName = model.modelName;
    caps.version = model.version;
    caps.fileTypes = model.fileTypes;
    caps.papers = model.papers;
    caps.media = model.media;
    caps.trays = model.trays;
    caps.maxFileSizeMB = model.maxFileSizeMB;
    return caps;
}

// Matches by name alone. Surviving entries keep the order and the other fields they have in kept.
void KeepCommon(std::vector<ChoiceEntry>& kept, const std::vector<ChoiceEntry>& other) {
    std::erase_if(kept, [&](const ChoiceEntry& entry) {
        return std::none_of(other.begin(), other.end(),
                            [&](const ChoiceEntry& o) { return o.name == entry.name; });
    });
}

} // namespace

std::optional<ModelEntry> BuildSelectionCaps(const PrintSettings& settings,
                                             const std::optional<ModelEntry>& previous) {
    const std::vector<ModelEntry>& models = settings.models;
    const std::size_t count = ListedCount(settings);
    if (count == 1) {
        const auto index = FindModel(models, settings.printers[0]);
        return index ? SelectionCopy(models[*index]) : previous;
    }
    std::vector<std::size_t> collected;
    for (std::size_t i = 0; i < count && collected.size() < MAX_PRINTERS; ++i) {
        const auto index = FindModel(models, settings.printers[i]);
        // Printers sharing a model name add it once, and printers of unknown models are passed
        // over.
        if (index && std::none_of(collected.begin(), collected.end(), [&](std::size_t c) {
                return models[c].modelName == models[*index].modelName;
            })) {
            collected.push_back(*index);
        }
    }
    // Also reached when several printers are listed and none has a known model; previous is used
    // only for a single printer.
    if (collected.empty()) {
        if (models.empty()) {
            return std::nullopt;
        }
        return SelectionCopy(models.front());
    }
    ModelEntry caps = SelectionCopy(models[collected.front()]);
    // Each round narrows the lists further, so an entry must be in every collected model: A4, A3,
    // Letter against A4, Letter and then A4 leaves A4.
    for (std::size_t i = 1; i < collected.size(); ++i) {
        const ModelEntry& further = models[collected[i]];
        MergeCaps(caps, further);
        KeepCommon(caps.papers, further.papers);
        KeepCommon(caps.media, further.media);
        KeepCommon(caps.trays, further.trays);
    }
    return caps;
}

std::string FileFilterText(const ModelEntry& caps) {
    std::string text;
    for (const FileTypeEntry& type : caps.fileTypes) {
        const int extCount = std::min<int>(type.extCount, FileTypeEntry::kMaxExtensions);
        if (extCount == 0) {
            continue;
        }
        // The type's patterns are written twice: joined by ";" inside the parentheses, then each
        // followed by "; " after the bar. QtNameFilters relies on this pairing of name and list.
        std::string entry = type.name.str() + "(";
        std::string patterns;
        for (int i = 0; i < extCount; ++i) {
            const std::string pattern = "*." + type.extensions[i].str();
            entry += pattern + (i + 1 < extCount ? ";" : ")|");
            patterns += pattern + "; ";
        }
        entry += patterns + "|";
        // The limit applies to whole entries: with 500 bytes collected, one of 20 is skipped and a
        // later one of 11 still fits.
        if (text.size() + entry.size() <= kFilterCapacity) {
            text += entry; // a shorter type after one that does not fit may still
        }
    }
    return text;
}

std::string DefaultExtension(const ModelEntry& caps) {
    // Looks at the first type alone, so the result is empty when that type has no extension, even
    // if a later one has.
    if (caps.fileTypes.empty() || caps.fileTypes.front().extCount == 0) {
        return {};
    }
    return caps.fileTypes.front().extensions[0].str();
}

std::vector<std::string> QtNameFilters(std::string_view filterText) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits at the bars: "PDF(*.pdf;*.ps)|*.pdf; *.ps; |" gives the name "PDF(*.pdf;*.ps)" and
    // the list "*.pdf; *.ps; ". The closing bar adds no empty part, because start then equals the
    // size.
    while (start < filterText.size()) {
        const std::size_t bar = filterText.find('|', start);
        const std::size_t end = bar == std::string_view::npos ? filterText.size() : bar;
        parts.emplace_back(filterText.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> filters;
    // Parts go in pairs of name and list; a last name without a list is dropped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        // Qt reads the patterns from the last parentheses, separated by blanks.
        std::string name = parts[i];
        // Cutting at the last parenthesis keeps earlier ones in the name: "Text (plain)(*.txt)"
        // becomes "Text (plain)".
        if (const std::size_t open = name.rfind('('); open != std::string::npos) {
            name.erase(open);
        }
        std::string patterns;
        std::size_t from = 0;
        const std::string& list = parts[i + 1];
        while (from < list.size()) {
            std::size_t semi = list.find(';', from);
            if (semi == std::string::npos) {
                semi = list.size();
            }
            std::string pattern = list.substr(from, semi - from);
            // The list's "; " leaves a blank before later patterns and a lone blank at the end;
            // erased, the latter is empty and skipped. The example above ends as "PDF(*.pdf
            // *.ps)".
            std::erase(pattern, ' ');
            if (!pattern.empty()) {
                patterns += (patterns.empty() ? "" : " ") + pattern;
            }
            from = semi + 1;
        }
        filters.push_back(name + "(" + patterns + ")");
    }
    return filters;
}

bool DiffersFromStored(const PrintSettings& working, const ApplyState& state,
                       const PrintSettings& stored) {
    // The copies come from state.totalCopies, not from working.copies. Equal printer counts are
    // settled here, so the loop below can use one index for both lists.
    if (state.totalCopies != stored.copies || working.collate != stored.collate ||
        working.copyMode != stored.copyMode || working.showDialog != stored.showDialog ||
        working.printerCount != stored.printerCount) {
        return true;
    }
    if ((working.savePassword != 0) != state.initialSavePassword || state.passwordChanged) {
        return true;
    }
    // An edited department code counts only while deptCodeEnabled is 1.
    if (working.deptCodeEnabled == 1 && working.deptCode != stored.deptCode) {
        return true;
    }
    // Rows are compared by position, so two differing printers that swap places count as a change.
    for (std::size_t i = 0; i < ListedCount(working); ++i) {
        const PrinterEntry& a = working.printers[i];
        const PrinterEntry& b = stored.printers[i];
        if (a.copies != b.copies || a.output != b.output || a.portKind != b.portKind ||
            a.portName != b.portName || a.modelName != b.modelName ||
            a.driverName != b.driverName) {
            return true;
        }
    }
    return false;
}

std::string PortColumnText(const PrinterEntry& printer) {
    if (printer.isLocal()) {
        return printer.portName.str() + " (" + printer.queueName.str() + ")";
    }
    return printer.portName.str();
}

} // namespace tsr::ui
