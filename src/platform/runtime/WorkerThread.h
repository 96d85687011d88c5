#pragma once
// A worker thread with its own message loop (the user-interface thread of
// the class library it replaces).
//
// start(body) creates the thread, which builds its MessageLoop and calls
// body(loop) with it; the thread ends when body returns. A body that serves
// messages ends with loop.run(); one that only works and then waits for
// WM_QUIT does its work first. Thread messages posted before the body runs
// the loop wait in its queue.
//
// Threads:
// - any thread: handle(), post(), quit();
// - the thread that owns the WorkerThread object: start(), wait(), join()
//   and the destructor.
// The destructor posts WM_QUIT and waits for the thread without a limit, so
// nothing the body uses may depend on the destroying thread going on.

#include "platform/runtime/Clock.h"
#include "platform/runtime/Message.h"
#include "platform/runtime/MessageLoop.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tsr {

class WorkerThread {
public:
    // The worker's loop runs its timers on `clock`.
    explicit WorkerThread(Clock& clock = Clock::steady());
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Returns once the worker's loop exists, so handle() can be posted to at
    // once. False when started before or when no thread can be created.
    bool start(std::function<void(MessageLoop&)> body);

    // The loop's thread handle (thread messages, WM_QUIT); null before start.
    TargetHandle handle() const { return handle_; }
    bool post(MessageId id, WParam wParam = 0, LParam lParam = 0) const {
        return handle_.post(id, wParam, lParam);
    }
    // Posts WM_QUIT: run() returns `exitCode` once the earlier messages are handled.
    bool quit(int exitCode = 0) const { return post(WM_QUIT, static_cast<WParam>(exitCode)); }

    // Waits at most `timeout` (real time) for the thread to end. True when it
    // has ended (or was never started).
    bool wait(std::chrono::milliseconds timeout);
    void join();

private:
    Clock& clock_;
    TargetHandle handle_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable endedChanged_;
    bool ended_ = false;
};

} // namespace tsr
