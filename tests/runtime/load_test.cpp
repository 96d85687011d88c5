// Many threads posting to one target at once: nothing lost, per-sender order
// kept, and every accepted message either handled or handed back by close().

#include "platform/runtime/AutoResetEvent.h"
#include "platform/runtime/MessageLoop.h"
#include "platform/runtime/WorkerThread.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tsr {
namespace {

using namespace std::chrono_literals;

// Eight threads post 20000 numbered messages each to one target, whose handler runs on the test
// thread while that thread drives the loop. The counters touched by the handler therefore need no
// lock. The tests compare what the senders were told was accepted with what was handled or handed
// back. The last test bounces one message between two worker threads instead.
constexpr MessageId WM_LOAD = WM_USER + 50;
constexpr int kSenders = 8;
constexpr int kPerSender = 20000;

// Each thread writes only its own slot of accepted, and only when it is done. The caller must keep
// the vector alive and at its size, and join the threads before reading it.
std::vector<std::thread> StartSenders(TargetHandle to, std::vector<int>& accepted) {
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([to, s, &accepted] {
            int ok = 0;
            for (int i = 0; i < kPerSender; ++i)
                ok += to.post(WM_LOAD, static_cast<WParam>(s), i);
            accepted[s] = ok;
        });
    }
    return senders;
}

TEST(Load, ManySendersOneTargetNothingLostOrderKept) {
    MessageLoop loop;
    std::vector<LParam> next(kSenders, 0);
    int received = 0;
    int outOfOrder = 0;
    MessageTarget target(loop, [&](const Message& m) {
        // wParam names the sender and lParam is its running number, so order is checked per sender
        // and not between senders.
        LParam& expected = next[m.wParam];
        outOfOrder += m.lParam != expected;
        // Continuing from the number received counts a gap once. After 4, a 6 is one error and the
        // next 7 is none.
        expected = m.lParam + 1;
        ++received;
    });
    std::vector<int> accepted(kSenders, 0);
    std::vector<std::thread> senders = StartSenders(target.handle(), accepted);
    EXPECT_TRUE(loop.runUntil([&] { return received == kSenders * kPerSender; }, 60s));
    for (auto& t : senders)
        t.join();
    EXPECT_EQ(outOfOrder, 0);
    for (int s = 0; s < kSenders; ++s)
        EXPECT_EQ(accepted[s], kPerSender);
}

TEST(Load, CloseDuringPostingLosesNoAcceptedMessage) {
    MessageLoop loop;
    int received = 0;
    MessageTarget target(loop, [&](const Message&) { ++received; });
    std::vector<int> accepted(kSenders, 0);
    std::vector<std::thread> senders = StartSenders(target.handle(), accepted);
    // Stopping just past 20000 of 160000 messages makes it likely that senders are still posting
    // when the target closes.
    loop.runUntil([&] { return received > kPerSender; }, 60s);
    const std::size_t handedBack = target.close().size();
    // The totals are final only after the joins. Posts made after the close return false and are
    // not counted as accepted.
    for (auto& t : senders)
        t.join();
    loop.runUntilIdle();
    int total = 0;
    for (int n : accepted)
        total += n;
    EXPECT_EQ(received + static_cast<int>(handedBack), total);
}

TEST(Load, WorkersPingPongThroughTheirThreadHandles) {
    constexpr WParam kRounds = 5000;
    AutoResetEvent finished;
    TargetHandle bHandle;
    WorkerThread a;
    a.start([&](MessageLoop& loop) {
        loop.setThreadHandler([&](const Message& m) {
            if (m.wParam >= kRounds)
                finished.set();
            else
                bHandle.post(WM_LOAD, m.wParam + 1);
        });
        loop.run();
    });
    WorkerThread b;
    b.start([&, aHandle = a.handle()](MessageLoop& loop) {
        loop.setThreadHandler([&](const Message& m) { aHandle.post(WM_LOAD, m.wParam + 1); });
        loop.run();
    });
    // Thread a reads this handle without a lock. That works because it is set before the first
    // message is posted, and a's handler does not touch it until then. Thread a then sees 0, 2, 4
    // and so on up to 5000.
    bHandle = b.handle();
    a.post(WM_LOAD, 0);
    EXPECT_TRUE(finished.wait(60s));
}

} // namespace
} // namespace tsr
