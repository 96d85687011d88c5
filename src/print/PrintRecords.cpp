/*
 * Turns a stored printer into the target a sender works from, and that target into result records
 * and display texts. Texts and results draw on the target alone, apart from the model record that
 * supplies the size limit. Model lookup treats the stored index as a hint and confirms it by name.
 */
#include "print/PrintRecords.h"

namespace tsr {

PrintTarget MakePrintTarget(const PrinterEntry& printer, TargetHandle resultWindow,
                            std::int32_t ordinal, std::int32_t senderCount) {
    PrintTarget target;
    target.modelName = printer.modelName.view();
    target.location = printer.location.view();
    target.kind = printer.portKind;
    target.address = printer.ipAddress;
    target.portName = printer.portName.view();
    target.copies = printer.copies;
    target.modelIndex = printer.modelIndex;
    target.resultWindow = resultWindow;
    // Only one of the two is filled: a local target keeps an empty serial number, a network target
    // an empty queue name.
    if (printer.isLocal()) {
        target.queueName = printer.queueName.view();
    } else {
        target.serialNumber = printer.serialNumber.view();
    }
    target.driverName = printer.driverName.view();
    target.ordinal = ordinal;
    target.senderCount = senderCount;
    return target;
}

std::string ResultAddressText(const PrintTarget& target) {
    if (!target.isLocal()) {
        return FormatIpv4(target.address);
    }
    return target.portName.str() + " (" + target.queueName.str() + ")";
}

std::string PrinterDisplayText(const PrintTarget& target) {
    if (!target.isLocal()) {
        return target.modelName.str() + " (" + FormatIpv4(target.address) + ")";
    }
    return target.modelName.str() + "\n(" + target.portName.str() + " (" + target.queueName.str() +
           "))";
}

PrintResult MakePrintResult(const PrintTarget& target, const ModelEntry* model,
                            std::string_view filePath, PrintResultCode code) {
    PrintResult result;
    result.modelName = target.modelName.view();
    result.addressText = ResultAddressText(target);
    result.location = target.location.view();
    result.filePath = filePath;
    result.resultCode = code;
    // The printed flag, page count and note stay at false, 0 and None here.
    result.sizeLimitMB = model ? model->maxFileSizeMB : 0;
    return result;
}

namespace {

bool ModelFits(const ModelEntry& model, const PrintTarget& target) {
    if (!target.isLocal()) {
        return model.modelName.view() == target.modelName.view();
    }
    // An empty model name would be found at position 0 of any printer name, so it is ruled out
    // first.
    return !model.modelName.empty() &&
           target.modelName.view().find(model.modelName.view()) != std::string_view::npos;
}

} // namespace

const ModelEntry* FindModelRecord(const std::vector<ModelEntry>& models,
                                  const PrintTarget& target) {
    // The index may be out of range or belong to another model, so both are tested. In the search
    // below order matters: for a local "ABC 200 PS", an entry "ABC" standing before "ABC 200"
    // wins.
    if (target.modelIndex < models.size() && ModelFits(models[target.modelIndex], target)) {
        return &models[target.modelIndex];
    }
    for (const ModelEntry& model : models) {
        if (ModelFits(model, target)) {
            return &model;
        }
    }
    return nullptr;
}

} // namespace tsr
