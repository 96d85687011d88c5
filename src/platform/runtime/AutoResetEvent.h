#pragma once
// An auto-reset event: set() leaves it signalled until one wait() takes the
// signal (a done event of a worker thread, say).
//
// Threads: any thread may set, reset and wait. A wait's time limit runs on
// the clock it is given; with a ManualClock it passes only when the test
// advances that clock.

#include "platform/runtime/Clock.h"

#include <condition_variable>
#include <mutex>

namespace tsr {

class AutoResetEvent {
public:
    AutoResetEvent() = default;
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    // Signals the event; a waiting or the next wait() takes the signal.
    void set();
    void reset();
    // True when the signal was taken within `timeout` (0: just a check).
    bool wait(Clock::Duration timeout, Clock& clock = Clock::steady());

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
};

} // namespace tsr
