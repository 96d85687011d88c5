#pragma once
// What a print run and each of its senders share; all of it outlives the run.

#include "app/Records.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Message.h"
#include "print/job/PageReader.h"
#include "print/link/SenderLink.h"
#include "print/link/TransportSettings.h"

#include <vector>

namespace tsr {

struct PrintRunContext {
    const PrintSettings* settings = nullptr;
    const FileList* files = nullptr;
    const std::vector<ModelEntry>* models = nullptr;
    TargetHandle windowHost; // IPrintWindows::handle() of this run's windows
    LinkFactory makeLink;
    ReaderFactory makeReader;
    SleepFn sleep = RealSleep;
    Clock* clock = &Clock::steady(); // the senders' timers run on it
};

} // namespace tsr
