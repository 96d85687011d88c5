// Worker threads with their own loops, and auto-reset events.

#include "platform/runtime/AutoResetEvent.h"
#include "platform/runtime/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tsr {
namespace {

using namespace std::chrono_literals;

// Runs WorkerThread bodies with their own MessageLoop and checks how they take messages, quit and
// end, then tests AutoResetEvent by itself. The test posts to the worker, and events tell either
// side when the other has reached a certain point. What a body captures by reference is declared
// before the worker, whose destructor quits and joins, so the thread has ended before those
// variables go.
constexpr MessageId WM_WORK = WM_USER + 1;

TEST(WorkerThread, ThreadMessagesRunOnTheWorkerUntilQuit) {
    AutoResetEvent handled;
    std::thread::id seenOn;
    WParam seenValue = 0;
    WorkerThread worker;
    ASSERT_TRUE(worker.start([&](MessageLoop& loop) {
        loop.setThreadHandler([&](const Message& m) {
            seenOn = std::this_thread::get_id();
            seenValue = m.wParam;
            // Set last, so that both values are written by the time the waiting test reads them.
            handled.set();
        });
        loop.run();
    }));
    EXPECT_FALSE(worker.start([](MessageLoop&) {}));
    ASSERT_TRUE(worker.post(WM_WORK, 5));
    ASSERT_TRUE(handled.wait(10s));
    EXPECT_NE(seenOn, std::this_thread::get_id());
    EXPECT_EQ(seenValue, 5u);

    // Taken while the thread lives, to show that a handle kept beyond its end refuses posts.
    const TargetHandle handle = worker.handle();
    EXPECT_TRUE(worker.quit());
    EXPECT_TRUE(worker.wait(10s));
    EXPECT_FALSE(handle.post(WM_WORK));
}

TEST(WorkerThread, MessagesPostedBeforeTheLoopRunsWaitForIt) {
    AutoResetEvent release;
    std::atomic<int> handled{0};
    WorkerThread worker;
    worker.start([&](MessageLoop& loop) {
        loop.setThreadHandler([&](const Message&) { ++handled; });
        release.wait(10s); // the worker is busy before it serves messages
        loop.run();
    });
    worker.post(WM_WORK);
    worker.post(WM_WORK);
    // Quit is queued behind the two messages, so both are handled before run() returns.
    worker.quit();
    release.set();
    EXPECT_TRUE(worker.wait(10s));
    EXPECT_EQ(handled.load(), 2);
}

TEST(WorkerThread, BoundedWaitGivesUpWhileTheThreadRuns) {
    AutoResetEvent release;
    WorkerThread worker;
    worker.start([&](MessageLoop& loop) { loop.run(); });
    EXPECT_FALSE(worker.wait(20ms));
    // The destructor quits and joins.
}

TEST(WorkerThread, UnstartedWorkerCountsAsEnded) {
    WorkerThread worker;
    EXPECT_TRUE(worker.handle().isNull());
    EXPECT_FALSE(worker.post(WM_WORK));
    EXPECT_TRUE(worker.wait(0ms));
}

TEST(WorkerThread, TimersOfAWorkerRunInVirtualTime) {
    ManualClock clock;
    AutoResetEvent armed;
    AutoResetEvent ticked;
    WorkerThread worker(clock);
    worker.start([&](MessageLoop& loop) {
        MessageTarget target(loop, [&](const Message& m) {
            if (m.id == WM_TIMER)
                ticked.set();
        });
        // The timer must be set before armed is signalled. Otherwise the clock could move 29 s
        // first, and the timer would be due at 59 s instead of 30 s.
        target.setTimer(1, 30s);
        armed.set();
        loop.run();
    });
    ASSERT_TRUE(armed.wait(10s));
    clock.advance(29s);
    EXPECT_FALSE(ticked.wait(20ms));
    clock.advance(1s);
    EXPECT_TRUE(ticked.wait(10s));
}

TEST(AutoResetEvent, ASignalIsTakenByOneWait) {
    AutoResetEvent event;
    EXPECT_FALSE(event.wait(0ms));
    event.set();
    // A second set() before any wait adds nothing: one wait takes the signal and the next finds
    // none.
    event.set();
    EXPECT_TRUE(event.wait(0ms));
    EXPECT_FALSE(event.wait(0ms));
    event.set();
    event.reset();
    EXPECT_FALSE(event.wait(0ms));
}

TEST(AutoResetEvent, SetFromAnotherThreadWakesTheWaiter) {
    AutoResetEvent event;
    std::thread setter([&] { event.set(); });
    EXPECT_TRUE(event.wait(10s));
    setter.join();
}

TEST(AutoResetEvent, TimeLimitPassesInVirtualTime) {
    ManualClock clock;
    AutoResetEvent event;
    std::atomic<bool> done{false};
    bool result = true;
    std::thread waiter([&] {
        result = event.wait(100s, clock);
        done = true;
    });
    // Advance in steps until the waiter has seen the deadline pass; real time
    // plays no part in the outcome.
    while (!done) {
        // The waiter may begin its wait after some steps have already passed, so the number of
        // steps is left open. Once it waits, two steps of 50 s reach its limit.
        clock.advance(50s);
        std::this_thread::sleep_for(1ms);
    }
    waiter.join();
    EXPECT_FALSE(result);
}

} // namespace
} // namespace tsr
