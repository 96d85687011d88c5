#pragma once
// One printer's sender: a worker thread whose loop runs a CSenderEngine for
// the printer until it has handled every file. The print run makes it,
// starts it, waits for it and destroys it.
//
// Threads: construct, Start, Wait and destroy on the print run's thread.

#include "platform/runtime/WorkerThread.h"
#include "print/PrintRecords.h"
#include "print/engine/PrintRunContext.h"
#include "print/engine/SenderEngine.h"

namespace tsr {

class CPrintSend {
public:
    // `context` must outlive the sender; its loop runs timers on the context's clock.
    CPrintSend(const PrintTarget& target, const PrintRunContext& context);
    CPrintSend(const CPrintSend&) = delete;
    CPrintSend& operator=(const CPrintSend&) = delete;

    bool Start();
    // Waits without a limit for the sender to end.
    void Wait() { thread_.join(); }

private:
    PrintTarget target_;
    const PrintRunContext& context_;
    WorkerThread thread_;
};

} // namespace tsr
