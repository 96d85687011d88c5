/*
 * Runs each body on a detached thread with its own MessageLoop and keeps a locked count of live
 * threads. Start raises the count, the thread lowers it once body and loop are gone, and
 * WaitAllEnded sleeps until it is zero. The count sits in a State shared by group and threads, so
 * a thread can outlast the group.
 */
#include "platform/runtime/WorkerGroup.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

namespace tsr {

struct WorkerGroup::State {
    mutable std::mutex mutex;
    mutable std::condition_variable ended;
    std::size_t live = 0;
};

WorkerGroup::WorkerGroup() : state_(std::make_shared<State>()) {}

std::shared_future<TargetHandle> WorkerGroup::Start(std::function<void(MessageLoop&)> body) {
    auto started = std::make_shared<std::promise<TargetHandle>>();
    std::shared_future<TargetHandle> handle = started->get_future().share();
    {
        std::lock_guard lock(state_->mutex);
        // Counted before the thread exists, or a short body could end first and wrap the unsigned
        // count below zero.
        ++state_->live;
    }
    try {
        std::thread([state = state_, started, body = std::move(body)]() mutable {
            {
                MessageLoop loop;
                started->set_value(loop.threadHandle());
                body(loop);
                // What the body holds goes before the thread counts as ended.
                body = nullptr;
            }
            std::lock_guard lock(state->mutex);
            --state->live;
            state->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(state_->mutex);
        --state_->live;
        state_->ended.notify_all();
        // This future is invalid, so callers check valid() before get().
        return {};
    }
    return handle;
}

std::size_t WorkerGroup::live() const {
    std::lock_guard lock(state_->mutex);
    return state_->live;
}

bool WorkerGroup::WaitAllEnded(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->ended.wait_for(lock, timeout, [this] { return state_->live == 0; });
}

} // namespace tsr
