#include "app/SetupTables.h"

#include <algorithm>

namespace tsr {

std::array<std::uint8_t, 4> SignatureBytes(std::uint32_t value, int length) {
    std::array<std::uint8_t, 4> bytes{};
    length = std::clamp(length, 0, 4);
    for (int i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * (length - 1 - i)));
    }
    return bytes;
}

std::optional<std::size_t> FindModel(const std::vector<ModelEntry>& models,
                                     const PrinterEntry& printer) {
    if (printer.modelIndex < models.size() &&
        models[printer.modelIndex].modelName == printer.modelName) {
        return printer.modelIndex;
    }
    for (std::size_t i = 0; i < models.size(); ++i) {
        if (models[i].modelName == printer.modelName) {
            return i;
        }
    }
    return std::nullopt;
}

void RemoveUnsupportedPrinters(PrintSettings& settings) {
    const std::size_t count = std::min<std::size_t>(settings.printerCount, MAX_PRINTERS);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const PrinterEntry& printer = settings.printers[i];
        const bool known = std::any_of(
            settings.models.begin(), settings.models.end(),
            [&](const ModelEntry& model) { return model.modelName == printer.modelName; });
        if (known) {
            if (kept != i) {
                settings.printers[kept] = printer;
            }
            ++kept;
        }
    }
    for (std::size_t i = kept; i < count; ++i) {
        settings.printers[i] = PrinterEntry{};
    }
    settings.printerCount = static_cast<std::uint16_t>(kept);
}

void CopyCaps(ModelEntry& target, const ModelEntry& model) {
    target = ModelEntry{};
    target.fileTypes = model.fileTypes;
}

void MergeCaps(ModelEntry& target, const ModelEntry& model) {
    for (const FileTypeEntry& type : model.fileTypes) {
        auto same = std::find_if(target.fileTypes.begin(), target.fileTypes.end(),
                                 [&](const FileTypeEntry& t) { return t.name == type.name; });
        if (same == target.fileTypes.end()) {
            target.fileTypes.push_back(type);
        } else if (same->extCount < type.extCount) {
            *same = type;
        }
    }
    std::stable_partition(target.fileTypes.begin(), target.fileTypes.end(),
                          [](const FileTypeEntry& t) { return !t.language.empty(); });
}

void BuildEffectiveCaps(PrintSettings& settings) {
    const std::vector<ModelEntry>& models = settings.models;
    const std::size_t count = std::min<std::size_t>(settings.printerCount, MAX_PRINTERS);
    settings.effectiveCaps = ModelEntry{};
    if (count == 1) {
        if (const auto index = FindModel(models, settings.printers[0])) {
            CopyCaps(settings.effectiveCaps, models[*index]);
        }
        return;
    }
    std::vector<std::size_t> collected;
    for (std::size_t i = 0; i < count; ++i) {
        const auto index = FindModel(models, settings.printers[i]);
        if (index && std::none_of(collected.begin(), collected.end(), [&](std::size_t c) {
                return models[c].modelName == models[*index].modelName;
            })) {
            collected.push_back(*index);
        }
    }
    if (collected.empty()) {
        if (!models.empty()) {
            CopyCaps(settings.effectiveCaps, models.front());
        }
        return;
    }
    CopyCaps(settings.effectiveCaps, models[collected.front()]);
    for (std::size_t i = 1; i < collected.size(); ++i) {
        MergeCaps(settings.effectiveCaps, models[collected[i]]);
    }
}

} // namespace tsr
