/*
 * Supplies the steady clock and a clock moved by hand, and the subscriptions that tie waiters to
 * the latter. A waiter subscribes a wake-up, sleeps for at most realTimeUntil(), and reads now()
 * again when woken. A Subscription owns its list entry in the ManualClock and removes it on
 * destruction; one from the steady clock is empty.
 */
#include "platform/runtime/Clock.h"

#include <utility>

namespace tsr {
namespace {

class SteadyClock final : public Clock {
public:
    TimePoint now() const override {
        return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
    }
    Duration realTimeUntil(TimePoint deadline) const override {
        const TimePoint current = now();
        return deadline > current ? deadline - current : Duration::zero();
    }
};

} // namespace

Clock& Clock::steady() {
    static SteadyClock clock;
    return clock;
}

Clock::Subscription Clock::subscribe(std::function<void()>) {
    return {};
}

Clock::Subscription::Subscription(Subscription&& other) noexcept
    : clock_(std::exchange(other.clock_, nullptr)), entry_(other.entry_) {}

Clock::Subscription& Clock::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        if (clock_)
            clock_->unsubscribe(entry_);
        clock_ = std::exchange(other.clock_, nullptr);
        entry_ = other.entry_;
    }
    return *this;
}

Clock::Subscription::~Subscription() {
    if (clock_)
        clock_->unsubscribe(entry_);
}

Clock::TimePoint ManualClock::now() const {
    return TimePoint(Duration(nanos_.load(std::memory_order_acquire)));
}

void ManualClock::advance(Duration by) {
    if (by <= Duration::zero())
        return;
    // Time moves before the wake-ups run, so a woken waiter already reads the new time.
    nanos_.fetch_add(by.count(), std::memory_order_acq_rel);
    // The mutex is not recursive: a wake-up must not subscribe, unsubscribe or advance on this
    // clock.
    std::lock_guard lock(wakeMutex_);
    for (const auto& wake : wakes_)
        wake();
}

Clock::Duration ManualClock::realTimeUntil(TimePoint deadline) const {
    // No real wait brings a later deadline closer, so the waiter sleeps until advance() wakes it.
    return deadline <= now() ? Duration::zero() : Duration::max();
}

Clock::Subscription ManualClock::subscribe(std::function<void()> wake) {
    std::lock_guard lock(wakeMutex_);
    Subscription subscription;
    subscription.clock_ = this;
    // A list keeps this iterator valid while other entries come and go.
    subscription.entry_ = wakes_.insert(wakes_.end(), std::move(wake));
    return subscription;
}

void ManualClock::unsubscribe(std::list<std::function<void()>>::iterator entry) {
    std::lock_guard lock(wakeMutex_);
    wakes_.erase(entry);
}

} // namespace tsr
