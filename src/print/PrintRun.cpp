/*
 * Runs one sender per selected printer side by side and holds the caller until all have ended and
 * the result window has closed. The result window comes first because its handle goes into each
 * target. The senders refer to one services record in PrintAll's frame, so it is declared before
 * them and outlives them.
 */
#include "print/PrintRun.h"

#include "print/PrintMessages.h"
#include "print/PrintSend.h"

#include <algorithm>
#include <memory>

namespace tsr {

std::vector<const PrinterEntry*> PrintingPrinters(const PrintSettings& settings) {
    std::vector<const PrinterEntry*> printing;
    // A stored count above MAX_PRINTERS is cut to it, so the loop reads no entry past that limit.
    const std::size_t stored = std::min<std::size_t>(settings.printerCount, MAX_PRINTERS);
    for (std::size_t i = 0; i < stored; ++i) {
        const PrinterEntry& printer = settings.printers[i];
        if (printer.output == 1 && printer.copies > 0) {
            printing.push_back(&printer);
        }
    }
    return printing;
}

void PrintAll(const PrintRunContext& context) {
    const PrintSettings& settings = *context.settings;
    std::unique_ptr<IResultWindow> results =
        context.windows->StartResultWindow(settings.progressAutoClose);
    const TargetHandle resultWindow = results ? results->handle() : TargetHandle();
    if (context.files->count == 0) {
        return;
    }

    SenderServices services;
    services.settings = context.settings;
    services.files = context.files;
    services.models = context.models;
    services.windows = context.windows;
    services.makeLink = context.makeLink;
    services.makeReader = context.makeReader;
    services.sleep = context.sleep;

    const std::vector<const PrinterEntry*> printers = PrintingPrinters(settings);
    const auto count = static_cast<std::int32_t>(printers.size());
    std::vector<std::unique_ptr<CPrintSend>> senders;
    for (std::int32_t ordinal = 0; ordinal < count; ++ordinal) {
        // Ordinal and count are fixed before any start: if the second of three senders fails to
        // start, the others still carry ordinals 0 and 2 of 3.
        auto sender = std::make_unique<CPrintSend>(
            MakePrintTarget(*printers[static_cast<std::size_t>(ordinal)], resultWindow, ordinal,
                            count),
            services, *context.clock);
        if (sender->Start()) {
            senders.push_back(std::move(sender));
        }
    }
    for (auto& sender : senders) {
        sender->Wait();
    }
    senders.clear();

    // Posted after every started sender has ended, so none of them can post a result behind it.
    resultWindow.post(WM_PRN_ALL_DONE, static_cast<WParam>(settings.autoCloseTime));
    if (results) {
        results->WaitClosed();
    }
}

} // namespace tsr
