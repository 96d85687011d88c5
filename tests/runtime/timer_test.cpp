// Timers in virtual time: a ManualClock moves, the loop fires what is due.

#include "platform/runtime/MessageLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace tsr {
namespace {

using namespace std::chrono_literals;

// Checks the timers of a MessageTarget without waiting for real time. The loop reads a
// ManualClock, so time stands still until advance() moves it and lets the loop handle what has
// become due. The target's handler adds the id of each WM_TIMER to ticks, which keeps growing
// through a test. Only the last test uses a loop on the real clock.
class TimerTest : public ::testing::Test {
protected:
    ManualClock clock;
    MessageLoop loop{clock};
    std::vector<TimerId> ticks;
    MessageTarget target{loop, [this](const Message& m) {
                             if (m.id == WM_TIMER)
                                 ticks.push_back(static_cast<TimerId>(m.wParam));
                         }};

    void advance(Clock::Duration by) {
        // The clock moves in one jump before the loop runs, so the loop sees only the final time
        // and none in between.
        clock.advance(by);
        loop.runUntilIdle();
    }
};

TEST_F(TimerTest, RepeatsEveryIntervalOfVirtualTime) {
    target.setTimer(3, 30s);
    advance(29s);
    EXPECT_TRUE(ticks.empty());
    advance(1s);
    EXPECT_EQ(ticks, (std::vector<TimerId>{3}));
    advance(30s);
    advance(30s);
    EXPECT_EQ(ticks, (std::vector<TimerId>{3, 3, 3}));
}

TEST_F(TimerTest, MissedPeriodsFireOnceAndTheNextComesAFullIntervalLater) {
    target.setTimer(2, 10s);
    // Nine periods have passed at 95 s, yet one tick comes. The next is due at 95 + 10 = 105 s,
    // not at 100 s: nothing at 104 s, a tick at 105 s.
    advance(95s);
    EXPECT_EQ(ticks.size(), 1u);
    advance(9s);
    EXPECT_EQ(ticks.size(), 1u);
    advance(1s);
    EXPECT_EQ(ticks.size(), 2u);
}

TEST_F(TimerTest, RestartBeginsANewIntervalAndKillStops) {
    target.setTimer(2, 10s);
    advance(8s);
    target.setTimer(2, 10s); // restarted: due 10 s from now
    advance(8s);
    EXPECT_TRUE(ticks.empty());
    advance(2s);
    EXPECT_EQ(ticks.size(), 1u);
    target.killTimer(2);
    advance(60s);
    EXPECT_EQ(ticks.size(), 1u);
}

TEST_F(TimerTest, TimersAreKeptApartByIdAndFireInDueOrder) {
    target.setTimer(2, 20s);
    target.setTimer(3, 10s);
    // Both are due in one pass. Timer 3 was due at 10 s and timer 2 at 20 s, so 3 comes first
    // although it was set last.
    advance(20s);
    EXPECT_EQ(ticks, (std::vector<TimerId>{3, 2}));
}

TEST_F(TimerTest, KillFromAHandlerSuppressesATickDueInTheSamePass) {
    MessageTarget killer(loop, [&](const Message&) { target.killTimer(2); });
    killer.setTimer(1, 10s); // same due time, started first: ticks first
    target.setTimer(2, 10s);
    advance(10s);
    EXPECT_TRUE(ticks.empty());
}

TEST_F(TimerTest, ClosingTheTargetStopsItsTimers) {
    target.setTimer(1, 1s);
    target.close();
    advance(5s);
    EXPECT_TRUE(ticks.empty());
    target.setTimer(1, 1s); // no effect once closed
    advance(5s);
    EXPECT_TRUE(ticks.empty());
}

TEST(TimerRealClock, FiresOnTheSteadyClock) {
    MessageLoop loop;
    int ticks = 0;
    MessageTarget target(loop, [&](const Message& m) { ticks += m.id == WM_TIMER; });
    target.setTimer(1, 1ms);
    EXPECT_TRUE(loop.runUntil([&] { return ticks >= 3; }, 5000ms));
}

} // namespace
} // namespace tsr
