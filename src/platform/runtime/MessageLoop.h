#pragma once
// One message loop per thread, and the message targets that live on it.
//
// A MessageLoop belongs to the thread that constructs it (its owner). It
// dispatches, on that thread only: messages posted to its targets and to its
// thread handle, in the order they were posted; WM_TIMER for the timers of its
// targets; and socket notifications (SocketWatch.h). WM_QUIT, posted to any of
// its handles, ends run() once the messages posted before it are handled.
//
// A MessageTarget is the stand-in for a window: an object on a loop with a
// handler and a TargetHandle that any thread may post to. Timers belong to a
// target: setTimer(id, interval) starts or restarts timer `id`, which then
// delivers WM_TIMER (wParam = id) every interval until killTimer(id) or
// close(). Timers run on the loop's Clock (a ManualClock gives virtual time);
// a timer that missed several periods fires once; after killTimer returns no
// tick of that timer is delivered. The loop keeps timers in a plain list: it
// is meant for a few timers per loop, not thousands.
//
// Threads:
// - any thread: TargetHandle::post, MessageLoop::threadHandle(),
//   MessageTarget::handle();
// - the owner thread only (checked; a call from elsewhere aborts): everything
//   else, including constructing and destroying targets.
// Handlers run on the owner thread, one at a time. A handler may post, set
// and kill timers, and create, close or destroy targets (its own included),
// but must not run the loop again (nested runs abort).

#include "platform/runtime/Clock.h"
#include "platform/runtime/Message.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace tsr {

namespace detail {
class LoopCore;
class TargetState;
} // namespace detail

using MessageHandler = std::function<void(const Message&)>;
using TimerId = unsigned int;

class MessageLoop {
public:
    explicit MessageLoop(Clock& clock = Clock::steady());
    // Closes the thread handle and every target still on the loop; queued
    // messages are dropped.
    ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    Clock& clock() const;

    // Thread messages (PostThreadMessage): posts to this handle go to the
    // thread handler; WM_QUIT ends run().
    TargetHandle threadHandle() const;
    void setThreadHandler(MessageHandler handler);

    // Dispatches until WM_QUIT; returns its wParam as the exit code.
    int run();
    // Dispatches everything that is ready now (also what handlers post
    // meanwhile, and timers that are due) without waiting. False once WM_QUIT
    // was dispatched.
    bool runUntilIdle();
    // Dispatches, waiting as needed, until `done()` is true, WM_QUIT is
    // dispatched or `realTimeout` has passed on the real clock. Returns done().
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout);

private:
    friend class MessageTarget;
    friend class SocketWatch;
    std::shared_ptr<detail::LoopCore> core_;
};

class MessageTarget {
public:
    // Owner thread. `handler` receives every message of this target.
    MessageTarget(MessageLoop& loop, MessageHandler handler);
    // Closes the target; undelivered messages are dropped.
    ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    // Any thread. Stays the same value after close (posts then fail).
    TargetHandle handle() const { return handle_; }

    // Posts fail from now on; timers and socket watches stop. Returns the
    // messages that were posted but not yet dispatched, in order, so that the
    // owner can free what they carry.
    std::vector<Message> close();
    bool isClosed() const;

    // Starts or restarts timer `id`; intervals below 1 ms count as 1 ms.
    // Does nothing once the target is closed.
    void setTimer(TimerId id, Clock::Duration interval);
    void killTimer(TimerId id);

private:
    friend class SocketWatch;
    std::shared_ptr<detail::TargetState> state_;
    TargetHandle handle_;
};

} // namespace tsr
