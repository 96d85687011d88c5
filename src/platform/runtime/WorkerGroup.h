#pragma once
// Worker threads that nobody joins.
//
// A waiter that gives up on a worker after a bounded wait posts WM_QUIT to it
// and never touches it again; the thread ends by itself once its body
// returns. So the body must own everything it uses (captured by value or
// through a shared_ptr): nothing else is sure to outlive it. The group only
// counts its live threads, so that an owner can wait, bounded, for all of
// them to end (before the process exits, say).
//
// Each thread builds its own MessageLoop on the real clock, as WorkerThread
// does; thread messages posted before the body runs the loop wait in its
// queue.
//
// Threads: every member may be called from any thread. Threads started by a
// group keep running when the group object goes away.

#include "platform/runtime/Message.h"
#include "platform/runtime/MessageLoop.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>

namespace tsr {

class WorkerGroup {
public:
    WorkerGroup();
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;

    // Starts `body` on a new thread without waiting for it to run (starting
    // many threads must not cost a scheduling round each). The future yields
    // the thread's loop handle as soon as the loop exists; it is invalid when
    // no thread can be made.
    std::shared_future<TargetHandle> Start(std::function<void(MessageLoop&)> body);

    std::size_t live() const;
    // True when every thread of the group has ended within `timeout` (real time).
    bool WaitAllEnded(std::chrono::milliseconds timeout) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace tsr
