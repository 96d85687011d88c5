// Worker threads nobody joins: told to quit, they end by themselves.

#include "platform/runtime/AutoResetEvent.h"
#include "platform/runtime/WorkerGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace tsr {
namespace {

using namespace std::chrono_literals;

TEST(WorkerGroup, ThreadsOutliveTheirGroupAndEndAfterQuit) {
    auto release = std::make_shared<AutoResetEvent>();
    auto served = std::make_shared<std::atomic<int>>(0);
    std::shared_future<TargetHandle> first;
    {
        WorkerGroup group;
        // Busy until released, as a worker that was given up on.
        first = group.Start([release, served](MessageLoop& loop) {
            release->wait(30s);
            loop.setThreadHandler([served](const Message& m) { *served += m.id == WM_USER + 1; });
            loop.run();
        });
        ASSERT_TRUE(first.valid());
        const std::shared_future<TargetHandle> second =
            group.Start([](MessageLoop& loop) { loop.run(); });
        EXPECT_EQ(group.live(), 2u);

        // Posted before the busy body runs its loop: the messages wait, WM_QUIT last.
        ASSERT_TRUE(first.get().post(WM_USER + 1));
        ASSERT_TRUE(first.get().post(WM_QUIT));
        ASSERT_TRUE(second.get().post(WM_QUIT));
        for (int i = 0; i < 10000 && group.live() > 1; ++i) {
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(group.live(), 1u);
        EXPECT_FALSE(group.WaitAllEnded(20ms)) << "one is still busy";
    } // the group goes; its busy thread does not
    release->set();
    // The thread is gone once its loop handle refuses posts.
    for (int i = 0; i < 3000 && first.get().post(WM_USER + 2); ++i) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(first.get().post(WM_USER + 2));
    EXPECT_EQ(served->load(), 1);
}

TEST(WorkerGroup, WaitAllEndedCountsEveryThread) {
    WorkerGroup group;
    EXPECT_TRUE(group.WaitAllEnded(0ms));
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(group.Start([](MessageLoop&) {}).valid());
    }
    EXPECT_TRUE(group.WaitAllEnded(10s));
    EXPECT_EQ(group.live(), 0u);
}

} // namespace
} // namespace tsr
