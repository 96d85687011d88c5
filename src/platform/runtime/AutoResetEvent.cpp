#include "platform/runtime/AutoResetEvent.h"

#include <algorithm>

namespace tsr {

void AutoResetEvent::set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    signalled_.notify_one();
}

void AutoResetEvent::reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool AutoResetEvent::wait(Clock::Duration timeout, Clock& clock) {
    const Clock::TimePoint deadline = timeout >= Clock::TimePoint::max() - clock.now()
                                          ? Clock::TimePoint::max()
                                          : clock.now() + timeout;
    // Subscribed before taking the lock: the clock holds its own lock while it
    // calls wake-ups, which take ours.
    Clock::Subscription wake = clock.subscribe([this] {
        std::lock_guard lock(mutex_);
        signalled_.notify_all();
    });
    std::unique_lock lock(mutex_);
    while (!set_) {
        if (clock.now() >= deadline)
            return false;
        // Capped so that a far deadline cannot overflow the real clock; a
        // manual clock wakes us when it moves.
        signalled_.wait_for(
            lock, std::min<Clock::Duration>(clock.realTimeUntil(deadline), std::chrono::hours(1)));
    }
    set_ = false;
    return true;
}

} // namespace tsr
