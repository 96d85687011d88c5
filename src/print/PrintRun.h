#pragma once
// The print run: every file of the list to every printer that is marked for
// output and has copies, one sender per printer in parallel, with one result
// window for the whole run.
//
// PrintAll starts the result window first, then the senders in list order
// (ordinals 0, 1, ...), waits for each, posts WM_PRN_ALL_DONE with the
// auto-close time and waits until the result window has closed. With an
// empty file list the result window is closed again at once.
//
// Threads: PrintAll blocks the calling thread for the whole run.

#include "app/Records.h"
#include "platform/Clock.h"
#include "print/PageReader.h"
#include "print/PrintWindows.h"
#include "print/SenderLink.h"
#include "print/TransportSettings.h"

#include <vector>

namespace tsr {

struct PrintRunContext {
    const PrintSettings* settings = nullptr;
    const FileList* files = nullptr;
    const std::vector<ModelEntry>* models = nullptr;
    IPrintWindows* windows = nullptr;
    LinkFactory makeLink;
    ReaderFactory makeReader;
    SleepFn sleep = RealSleep;
    Clock* clock = &Clock::steady();
};

// The printers a run sends to: output on and copies above 0, in list order.
std::vector<const PrinterEntry*> PrintingPrinters(const PrintSettings& settings);

void PrintAll(const PrintRunContext& context);

} // namespace tsr
