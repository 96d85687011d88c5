/*
 * Runs one body on a joinable thread with its own loop. start blocks until that thread has built
 * the loop and handed back its handle. ended_ is set after the loop is destroyed, and wait sleeps
 * on it.
 */
#include "platform/runtime/WorkerThread.h"

#include <future>
#include <memory>
#include <system_error>

namespace tsr {

WorkerThread::WorkerThread(Clock& clock) : clock_(clock) {}

WorkerThread::~WorkerThread() {
    if (!thread_.joinable())
        return;
    quit();
    join();
}

bool WorkerThread::start(std::function<void(MessageLoop&)> body) {
    // The handle stays set after a join, so an object that has run a thread cannot start another.
    if (thread_.joinable() || !handle_.isNull())
        return false;
    // Shared with the thread: it may still be inside set_value() when get() returns.
    auto started = std::make_shared<std::promise<TargetHandle>>();
    std::future<TargetHandle> handle = started->get_future();
    try {
        thread_ = std::thread([this, started, body = std::move(body)] {
            {
                MessageLoop loop(clock_);
                started->set_value(loop.threadHandle());
                body(loop);
            }
            std::lock_guard lock(mutex_);
            ended_ = true;
            endedChanged_.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    handle_ = handle.get();
    return true;
}

bool WorkerThread::wait(std::chrono::milliseconds timeout) {
    if (!thread_.joinable())
        return true;
    {
        std::unique_lock lock(mutex_);
        // std::thread has no timed join, so the flag carries the limit; after a timeout the thread
        // is still joinable and wait can be called again.
        if (!endedChanged_.wait_for(lock, timeout, [this] { return ended_; }))
            return false;
    }
    thread_.join();
    return true;
}

void WorkerThread::join() {
    if (thread_.joinable())
        thread_.join();
}

} // namespace tsr
