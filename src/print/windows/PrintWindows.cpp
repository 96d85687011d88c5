/*
 * Runs a window host on a loop and thread of its own, with start and settling kept in step by
 * promises, and frees the records that undelivered messages still own.
 */
#include "print/windows/PrintWindows.h"

#include "print/PrintRecords.h"

#include <future>

namespace tsr {

namespace {

constexpr MessageId kSettle = WM_USER + 1;

} // namespace

void FreeWindowMessages(const std::vector<Message>& undelivered) {
    for (const Message& message : undelivered) {
        switch (message.id) {
        case WM_PRN_RESULT:
            // The returned owner is dropped at once, which frees the record; a new message that
            // owns its wParam needs a case here.
            TakeOwned<PrintResult>(message);
            break;
        case WM_PRN_OPEN_SENDER_WINDOW:
            TakeOwned<SenderWindowStart>(message);
            break;
        case WM_PRN_OPEN_PROGRESS_WINDOW:
            TakeOwned<ProgressStart>(message);
            break;
        default:
            break;
        }
    }
}

CWindowHostThread::CWindowHostThread(Clock& clock) : thread_(clock) {}

CWindowHostThread::~CWindowHostThread() {
    thread_.quit();
    thread_.join();
}

bool CWindowHostThread::Start(MakeHost make) {
    std::promise<TargetHandle> ready;
    auto handle = ready.get_future();
    const bool started = thread_.start([&ready, make = std::move(make)](MessageLoop& loop) {
        loop.setThreadHandler([](const Message& message) {
            if (message.id == kSettle) {
                reinterpret_cast<std::promise<void>*>(message.wParam)->set_value();
            }
        });
        std::unique_ptr<Host> host = make(loop);
        // Set before the loop runs, so Start can return; without a host the handle is empty and
        // Start gives false.
        ready.set_value(host ? host->handle() : TargetHandle());
        loop.run();
        // Destroyed on its own thread, while the loop it was made with still exists.
        host.reset();
    });
    if (!started) {
        return false;
    }
    handle_ = handle.get();
    return !handle_.isNull();
}

void CWindowHostThread::Settle() {
    // Twice: a pass of the loop handles posted messages before due timers,
    // so the second round is handled after the timers the first one met.
    for (int round = 0; round < 2; ++round) {
        // Lives on this stack, so a successful post must be waited for before the round ends.
        std::promise<void> handled;
        auto done = handled.get_future();
        if (!thread_.post(kSettle, reinterpret_cast<WParam>(&handled))) {
            return;
        }
        done.wait();
    }
}

} // namespace tsr
