/*
 * Runs one print job list from a worker thread. The worker opens the result window, starts one
 * sender thread per printer, joins them all and then lets the window close. Its loop turns only
 * twice, first for the window's handle and then for its closing; in between the thread blocks on
 * the senders.
 */
#include "print/engine/PrintRun.h"

#include "print/PrintMessages.h"
#include "print/engine/PrintSend.h"

#include <algorithm>
#include <memory>

namespace tsr {

std::vector<const PrinterEntry*> PrintingPrinters(const PrintSettings& settings) {
    std::vector<const PrinterEntry*> printing;
    // The stored count is capped, so a larger one cannot index past the array.
    const std::size_t stored = std::min<std::size_t>(settings.printerCount, MAX_PRINTERS);
    for (std::size_t i = 0; i < stored; ++i) {
        const PrinterEntry& printer = settings.printers[i];
        if (printer.output == 1 && printer.copies > 0) {
            printing.push_back(&printer);
        }
    }
    return printing;
}

CPrintRun::CPrintRun(const PrintRunContext& context) : context_(context) {}

CPrintRun::~CPrintRun() {
    thread_.join();
}

bool CPrintRun::Start(TargetHandle done) {
    done_ = done;
    // Posted after Run() has returned, so the starter hears of the end only when senders and
    // result window are dealt with.
    return thread_.start([this](MessageLoop& loop) {
        Run(loop);
        done_.post(WM_PRN_RUN_DONE);
    });
}

void CPrintRun::Run(MessageLoop& loop) {
    const PrintSettings& settings = *context_.settings;
    const TargetHandle thread = loop.threadHandle();
    TargetHandle resultWindow;
    // Both answers end the loop.run() in progress by posting WM_QUIT to this thread; without that
    // the worker would wait for ever.
    MessageTarget self(loop, [&](const Message& message) {
        if (message.id == WM_PRN_RESULT_READY) {
            resultWindow = TargetHandle::fromLParam(message.lParam);
            thread.post(WM_QUIT);
        } else if (message.id == WM_PRN_RESULT_CLOSED) {
            thread.post(WM_QUIT);
        }
    });
    if (context_.windowHost.post(WM_PRN_OPEN_RESULT_WINDOW,
                                 static_cast<WParam>(settings.progressAutoClose),
                                 self.handle().toLParam())) {
        loop.run();
    }
    if (context_.files->count == 0) {
        resultWindow.post(WM_PRN_CLOSE_WINDOW);
        return;
    }

    const std::vector<const PrinterEntry*> printers = PrintingPrinters(settings);
    const auto count = static_cast<std::int32_t>(printers.size());
    std::vector<std::unique_ptr<CPrintSend>> senders;
    for (std::int32_t ordinal = 0; ordinal < count; ++ordinal) {
        auto sender = std::make_unique<CPrintSend>(
            MakePrintTarget(*printers[static_cast<std::size_t>(ordinal)], resultWindow, ordinal,
                            count),
            context_);
        // A sender whose thread does not start is dropped, and the others still print; ordinals
        // and count stay as assigned.
        if (sender->Start()) {
            senders.push_back(std::move(sender));
        }
    }
    for (auto& sender : senders) {
        sender->Wait();
    }
    senders.clear();

    // A window the user closed meanwhile takes no message and is not waited for.
    if (resultWindow.post(WM_PRN_ALL_DONE, static_cast<WParam>(settings.autoCloseTime))) {
        loop.run();
    }
}

void WaitPlainly(CPrintRun& run) {
    if (run.Start()) {
        run.Wait();
    }
}

void PrintAll(const PrintRunContext& context) {
    CPrintRun run(context);
    WaitPlainly(run);
}

} // namespace tsr
