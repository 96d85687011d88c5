#pragma once
// The print run: every file of the list to every printer that is marked for
// output and has copies, one sender per printer in parallel, with one result
// window for the whole run.
//
// The run asks the window host for the result window and waits for its
// handle, starts the senders in list order (ordinals 0, 1, ...), waits for
// each, posts WM_PRN_ALL_DONE with the auto-close time and waits until the
// result window says it has closed. With an empty file list the result
// window is told to close at once. Without a result window (the host is
// gone, or it has closed already) nothing waits for it.
//
// Threads: CPrintRun works on a worker thread of its own and posts
// WM_PRN_RUN_DONE to the starter's target when it has ended, so the thread
// that starts it (the GUI thread in the program) keeps handling its events
// meanwhile. The windows' thread must never wait for the run: the run waits
// for the windows' answers.

#include "app/Records.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/WorkerThread.h"
#include "print/engine/PrintRunContext.h"
#include "print/windows/PrintWindows.h"

#include <functional>
#include <vector>

namespace tsr {

// The printers a run sends to: output on and copies above 0, in list order.
std::vector<const PrinterEntry*> PrintingPrinters(const PrintSettings& settings);

class CPrintRun {
public:
    // Everything `context` points to must outlive the run.
    explicit CPrintRun(const PrintRunContext& context);
    // Waits for the run to end.
    ~CPrintRun();
    CPrintRun(const CPrintRun&) = delete;
    CPrintRun& operator=(const CPrintRun&) = delete;

    // Starts the run; WM_PRN_RUN_DONE goes to `done` when it has ended.
    bool Start(TargetHandle done = {});
    // Waits without a limit for the run to end.
    void Wait() { thread_.join(); }

private:
    void Run(MessageLoop& loop);

    PrintRunContext context_;
    TargetHandle done_;
    WorkerThread thread_;
};

// How the thread that starts a run waits for its end. The program's GUI
// thread turns a nested event loop meanwhile; WaitPlainly suits any other.
using RunWaiter = std::function<void(CPrintRun& run)>;
void WaitPlainly(CPrintRun& run);

// Starts the run and waits for it on the calling thread, which must not be
// the windows' thread.
void PrintAll(const PrintRunContext& context);

} // namespace tsr
