// Posting, order, closing and quitting on one loop driven by the test thread.

#include "platform/runtime/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tsr {
namespace {

// Each test builds a loop and its targets on the test thread, posts messages, and then runs the
// loop until it is idle, quits or meets a condition. Posts only queue, so nothing reaches a
// handler before one of those run calls. Most tests compare the recorder's list of strings with
// the expected deliveries. The others check what becomes of messages and handles when a target or
// the loop goes away, and the death tests check misuse that must abort.
constexpr MessageId WM_A = WM_USER + 1;
constexpr MessageId WM_B = WM_USER + 2;

// Each delivery is logged as name, message number above WM_USER and wParam, so "a:2:4" is WM_B
// with 4 at target a. The handlers keep a pointer to this object, so it must outlive the targets
// and stay in place.
struct Recorder {
    std::vector<std::string> seen;
    MessageHandler handler(std::string name) {
        return [this, name](const Message& m) {
            seen.push_back(name + ":" + std::to_string(m.id - WM_USER) + ":" +
                           std::to_string(m.wParam));
        };
    }
};

TEST(MessageLoop, DeliversInPostOrderAcrossTargetsAndThreadMessages) {
    MessageLoop loop;
    Recorder rec;
    MessageTarget a(loop, rec.handler("a"));
    MessageTarget b(loop, rec.handler("b"));
    loop.setThreadHandler(rec.handler("thread"));

    EXPECT_TRUE(a.handle().post(WM_A, 1));
    EXPECT_TRUE(b.handle().post(WM_B, 2));
    EXPECT_TRUE(loop.threadHandle().post(WM_A, 3));
    EXPECT_TRUE(a.handle().post(WM_B, 4));
    EXPECT_TRUE(loop.runUntilIdle());
    // Two targets and the thread handler share one queue: the order is that of the posts, not
    // grouped by receiver.
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"a:1:1", "b:2:2", "thread:1:3", "a:2:4"}));
}

TEST(MessageLoop, MessagesPostedByHandlersAreDispatchedInTheSameIdleRun) {
    MessageLoop loop;
    int count = 0;
    // The pointer is declared before the target is made so that the handler can capture it by
    // reference and post to its own target.
    std::unique_ptr<MessageTarget> self;
    self = std::make_unique<MessageTarget>(loop, [&](const Message& m) {
        ++count;
        if (m.wParam < 5)
            self->handle().post(WM_A, m.wParam + 1);
    });
    self->handle().post(WM_A, 0);
    loop.runUntilIdle();
    // The values 0 to 5 are each handled once. The handler stops posting at 5, which lets the loop
    // become idle.
    EXPECT_EQ(count, 6);
}

TEST(MessageLoop, PostFailsForNullClosedAndDestroyedTargets) {
    MessageLoop loop;
    EXPECT_FALSE(TargetHandle().post(WM_A));

    Recorder rec;
    MessageTarget closing(loop, rec.handler("c"));
    closing.close();
    EXPECT_TRUE(closing.isClosed());
    EXPECT_FALSE(closing.handle().post(WM_A));

    // The handle is kept past the scope on purpose: it must notice that its target is gone rather
    // than reach into freed memory.
    TargetHandle stale;
    {
        MessageTarget gone(loop, rec.handler("g"));
        stale = gone.handle();
    }
    EXPECT_FALSE(stale.post(WM_A));
    loop.runUntilIdle();
    EXPECT_TRUE(rec.seen.empty());
}

TEST(MessageLoop, HandleTravelsInsideAMessage) {
    MessageLoop loop;
    Recorder rec;
    MessageTarget reply(loop, rec.handler("reply"));
    MessageTarget asker(
        loop, [&](const Message& m) { TargetHandle::fromLParam(m.lParam).post(WM_B, 7); });
    // A handle fits into lParam as a number. The asker turns it back into a handle and answers a
    // target it knows from nowhere else.
    asker.handle().post(WM_A, 0, reply.handle().toLParam());
    loop.runUntilIdle();
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"reply:2:7"}));
}

TEST(MessageLoop, CloseHandsBackUndeliveredMessagesInOrder) {
    MessageLoop loop;
    Recorder rec;
    MessageTarget target(loop, rec.handler("t"));
    MessageTarget other(loop, rec.handler("o"));
    target.handle().post(WM_A, 1);
    other.handle().post(WM_A, 2);
    target.handle().post(WM_B, 3);

    // Closing takes out this target's messages alone, 1 and 3, and leaves the 2 for the other
    // target in the queue. The caller now holds whatever those messages carry. A second close has
    // nothing more to give.
    const std::vector<Message> back = target.close();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].wParam, 1u);
    EXPECT_EQ(back[1].wParam, 3u);
    EXPECT_TRUE(target.close().empty());
    loop.runUntilIdle();
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"o:1:2"}));
}

TEST(MessageLoop, HandlerClosingATargetTakesItsLaterMessagesOut) {
    MessageLoop loop;
    Recorder rec;
    auto victim = std::make_unique<MessageTarget>(loop, rec.handler("v"));
    std::vector<Message> reclaimed;
    // The close happens while the loop is working through messages that were already queued. The
    // first one has been handled by then, so only the third can be reclaimed.
    MessageTarget closer(loop, [&](const Message&) { reclaimed = victim->close(); });
    victim->handle().post(WM_A, 1);
    closer.handle().post(WM_A, 2);
    victim->handle().post(WM_A, 3); // in the same batch as the close
    loop.runUntilIdle();
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"v:1:1"}));
    ASSERT_EQ(reclaimed.size(), 1u);
    EXPECT_EQ(reclaimed[0].wParam, 3u);
}

TEST(MessageLoop, HandlerMayDestroyItsOwnTarget) {
    MessageLoop loop;
    int handled = 0;
    std::unique_ptr<MessageTarget> self;
    self = std::make_unique<MessageTarget>(loop, [&](const Message&) {
        ++handled;
        // This destroys the target while its handler is still running, so the loop has to keep
        // what the call needs until it returns. The second message is still queued at that moment
        // and is dropped.
        self.reset();
    });
    TargetHandle handle = self->handle();
    handle.post(WM_A);
    handle.post(WM_A);
    loop.runUntilIdle();
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(handle.post(WM_A));
}

struct Record {
    int value = 0;
};

// PostOwned takes the unique_ptr by reference. On success it empties the pointer and the message
// carries the record; on failure the pointer is left as it was. The record thus has one owner
// either way.
TEST(MessageLoop, PostOwnedPassesTheRecordOrKeepsItOnFailure) {
    MessageLoop loop;
    int received = 0;
    MessageTarget target(loop, [&](const Message& m) {
        // The handler has to take the record back into a unique_ptr, because after a successful
        // post nobody else will free it.
        std::unique_ptr<Record> record = TakeOwned<Record>(m);
        received = record->value;
    });

    auto record = std::make_unique<Record>(Record{42});
    EXPECT_TRUE(PostOwned(target.handle(), WM_A, record));
    EXPECT_EQ(record, nullptr);
    loop.runUntilIdle();
    EXPECT_EQ(received, 42);

    target.close();
    record = std::make_unique<Record>(Record{7});
    EXPECT_FALSE(PostOwned(target.handle(), WM_A, record));
    ASSERT_NE(record, nullptr); // still ours, freed by unique_ptr
    EXPECT_EQ(record->value, 7);
}

TEST(MessageLoop, QuitEndsRunAfterEarlierMessagesAndKeepsLaterOnes) {
    MessageLoop loop;
    Recorder rec;
    MessageTarget target(loop, rec.handler("t"));
    target.handle().post(WM_A, 1);
    // The quit is queued like any other message, so it takes effect in its turn. Its wParam, 3,
    // becomes the return value of run.
    loop.threadHandle().post(WM_QUIT, 3);
    target.handle().post(WM_A, 2);
    EXPECT_EQ(loop.run(), 3);
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"t:1:1"}));

    // A loop that has quit can be run again, and the message posted behind the quit is still
    // there.
    EXPECT_TRUE(loop.runUntilIdle());
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"t:1:1", "t:1:2"}));
}

TEST(MessageLoop, RunWaitsForPostsFromOtherThreads) {
    MessageLoop loop;
    Recorder rec;
    MessageTarget target(loop, rec.handler("t"));
    // The thread may post before run starts or while it waits, and the result is the same. The
    // quit goes second, so 9 is delivered before run returns.
    std::thread poster([h = target.handle(), q = loop.threadHandle()] {
        h.post(WM_A, 9);
        q.post(WM_QUIT);
    });
    loop.run();
    poster.join();
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"t:1:9"}));
}

TEST(MessageLoop, RunUntilStopsAtTheRealTimeLimit) {
    MessageLoop loop;
    EXPECT_FALSE(loop.runUntil([] { return false; }, std::chrono::milliseconds(20)));
    // The condition is tested before the time is, so one that already holds succeeds even with a
    // limit of zero.
    EXPECT_TRUE(loop.runUntil([] { return true; }, std::chrono::milliseconds(0)));
}

TEST(MessageLoop, PostsFailOnceTheLoopIsGone) {
    Recorder rec;
    TargetHandle thread;
    TargetHandle target;
    {
        MessageLoop loop;
        thread = loop.threadHandle();
        MessageTarget t(loop, rec.handler("t"));
        target = t.handle();
        // The post is accepted but the loop is never run, so the message is discarded with it and
        // the recorder sees nothing.
        EXPECT_TRUE(thread.post(WM_A));
    }
    EXPECT_FALSE(thread.post(WM_A));
    EXPECT_FALSE(target.post(WM_A));
}

// Here the usual order is turned round and the loop dies first. Posting fails, while setting a
// timer and closing must do nothing harmful, and so must the target's destructor at the end.
TEST(MessageLoop, TargetOutlivingItsLoopIsInert) {
    Recorder rec;
    auto loop = std::make_unique<MessageLoop>();
    MessageTarget target(*loop, rec.handler("t"));
    loop.reset();
    EXPECT_FALSE(target.handle().post(WM_A));
    target.setTimer(1, std::chrono::seconds(1));
    EXPECT_TRUE(target.close().empty());
}

TEST(RegisterMessage, SameNameSameIdIgnoringCase) {
    const MessageId id = RegisterMessage("CVC command message");
    EXPECT_GE(id, kFirstRegisteredMessage);
    EXPECT_EQ(RegisterMessage("cvc COMMAND message"), id);
    EXPECT_NE(RegisterMessage("another message"), id);
    // An empty name gives 0, which lies below the range of registered ids and so cannot be
    // confused with one.
    EXPECT_EQ(RegisterMessage(""), 0u);
}

using MessageLoopDeathTest = ::testing::Test;

TEST(MessageLoopDeathTest, OffThreadUseAborts) {
    // The threadsafe style starts the test program afresh for the dying part instead of only
    // forking it, which matters for code that uses threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The target belongs to the thread that made the loop. Setting a timer from another one must
    // end the process with this text on standard error.
    EXPECT_DEATH(
        {
            MessageLoop loop;
            MessageTarget target(loop, [](const Message&) {});
            std::thread other([&] { target.setTimer(1, std::chrono::seconds(1)); });
            other.join();
        },
        "off the loop's thread");
}

TEST(MessageLoopDeathTest, NestedRunAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The outer runUntilIdle dispatches the message, and its handler tries to run the same loop
    // again. That must abort rather than dispatch from within a dispatch.
    EXPECT_DEATH(
        {
            MessageLoop loop;
            MessageTarget target(loop, [&](const Message&) { loop.runUntilIdle(); });
            target.handle().post(WM_A);
            loop.runUntilIdle();
        },
        "from inside a handler");
}

} // namespace
} // namespace tsr
