#pragma once
// One printer's sender: a worker thread whose loop runs a CPrintExeDlg for
// the printer until it has handled every file. The print run makes it,
// starts it, waits for it and destroys it.
//
// Threads: construct, Start, Wait and destroy on the print run's thread.

#include "platform/Clock.h"
#include "platform/WorkerThread.h"
#include "print/PrintExeDlg.h"
#include "print/PrintJob.h"

namespace tsr {

class CPrintSend {
public:
    // `services` must outlive the sender; its loop runs timers on `clock`.
    CPrintSend(const PrintTarget& target, const SenderServices& services,
               Clock& clock = Clock::steady());
    CPrintSend(const CPrintSend&) = delete;
    CPrintSend& operator=(const CPrintSend&) = delete;

    bool Start();
    // Waits without a limit for the sender to end.
    void Wait() { thread_.join(); }

private:
    PrintTarget target_;
    const SenderServices& services_;
    WorkerThread thread_;
};

} // namespace tsr
