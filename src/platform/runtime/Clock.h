#pragma once
// The time that timers and bounded waits run on.
//
// Clock::steady() is the real monotonic clock. A ManualClock stands still
// until a test advances it; loops and event waits that use it then wake, fire
// what became due and time out in virtual time, without sleeping.
//
// Threads: now() and ManualClock::advance() may be called from any thread. A
// ManualClock must outlive every loop, worker and wait that uses it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>

namespace tsr {

class ManualClock;

class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;

    // The real monotonic clock, shared by everything that asks no other.
    static Clock& steady();

    // --- for waiters (MessageLoop, AutoResetEvent) ---

    // How long a waiter may sleep in real time before `deadline` can be
    // reached. A clock that moves only when told gives Duration::max() and
    // calls its wake-ups instead.
    virtual Duration realTimeUntil(TimePoint deadline) const = 0;

    // Runs `wake` (on the advancing thread) each time the clock jumps, for
    // as long as the returned object lives. The real clock never calls it.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        ~Subscription();

    private:
        friend class ManualClock;
        ManualClock* clock_ = nullptr;
        std::list<std::function<void()>>::iterator entry_;
    };
    virtual Subscription subscribe(std::function<void()> wake);
};

class ManualClock final : public Clock {
public:
    ManualClock() = default;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    TimePoint now() const override;
    // Moves time forward and wakes every loop and wait on this clock. Timers
    // that became due fire on their loops' threads afterwards (a timer that
    // missed several periods fires once).
    void advance(Duration by);

    Duration realTimeUntil(TimePoint deadline) const override;
    Subscription subscribe(std::function<void()> wake) override;

private:
    friend class Clock::Subscription;
    void unsubscribe(std::list<std::function<void()>>::iterator entry);

    // Starts well away from zero so that "now minus an interval" stays valid.
    std::atomic<std::int64_t> nanos_{std::int64_t{1000} * 1000 * 1000 * 1000};
    // Held while wake-ups run, so that unsubscribing waits for a running one.
    std::mutex wakeMutex_;
    std::list<std::function<void()>> wakes_;
};

} // namespace tsr
