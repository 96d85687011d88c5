// Messages from worker threads reaching a Qt object on the GUI thread.

#include "platform/runtime/WorkerThread.h"
#include "qt/QtMessageTarget.h"
#include "support/QtWait.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace tsr {
namespace {

using namespace std::chrono_literals;

// Posts numbered messages through a target's handle and records what the handler receives while a
// Qt event loop runs. Handles are copied to the posting side and may outlive the target, so the
// result of a post tells whether the target still takes messages. Nothing is delivered until the
// test pumps events, which is why the tests call WaitUntil or DeliverPosted before they look at
// what was recorded.
constexpr MessageId WM_TEST = WM_USER + 7;

TEST(QtMessageTarget, MessagesFromWorkersArriveOnTheGuiThreadInOrder) {
    constexpr int kPerSender = 2000;
    std::vector<WParam> fromA;
    std::vector<WParam> fromB;
    bool allOnGuiThread = true;
    QtMessageTarget target([&](const Message& m) {
        allOnGuiThread &= QThread::currentThread() == qApp->thread();
        (m.lParam == 0 ? fromA : fromB).push_back(m.wParam);
    });

    // The outer call fixes the sender's number and returns the job for a worker. The handle is
    // captured by value, so the workers never touch the target object itself.
    auto send = [to = target.handle()](LParam sender) {
        return [to, sender](MessageLoop&) {
            for (int i = 0; i < kPerSender; ++i)
                to.post(WM_TEST, static_cast<WParam>(i), sender);
        };
    };
    WorkerThread a;
    WorkerThread b;
    a.start(send(0));
    b.start(send(1));
    // The handler fills both vectors on the thread that reads them here, so they need no lock. The
    // wait ends at 2 * 2000 = 4000 messages; 10 seconds is only the limit.
    ASSERT_TRUE(
        test::WaitUntil([&] { return fromA.size() + fromB.size() == 2 * kPerSender; }, 10s));
    EXPECT_TRUE(allOnGuiThread);
    // Order is promised per sender only; how the two streams interleave is left open.
    for (int i = 0; i < kPerSender; ++i) {
        ASSERT_EQ(fromA[i], static_cast<WParam>(i));
        ASSERT_EQ(fromB[i], static_cast<WParam>(i));
    }
}

TEST(QtMessageTarget, CloseHandsBackUndeliveredAndLaterPostsFail) {
    int handled = 0;
    QtMessageTarget target([&](const Message&) { ++handled; });
    EXPECT_TRUE(target.handle().post(WM_TEST, 1));
    EXPECT_TRUE(target.handle().post(WM_TEST, 2));
    const std::vector<Message> back = target.close();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].wParam, 2u);
    EXPECT_FALSE(target.handle().post(WM_TEST, 3));
    test::DeliverPosted(); // nothing to wait for: none of them may arrive
    EXPECT_EQ(handled, 0);
}

TEST(QtMessageTarget, DestroyedObjectRefusesPosts) {
    auto* parent = new QObject;
    auto* target = new QtMessageTarget([](const Message&) {}, parent);
    const TargetHandle handle = target->handle();
    EXPECT_TRUE(handle.post(WM_TEST));
    delete parent; // takes the child target with it, pending event included
    EXPECT_FALSE(handle.post(WM_TEST));
    test::DeliverPosted(); // nothing to wait for: the pending event must find nothing
}

TEST(QtMessageTarget, ModalLoopInAHandlerKeepsDeliveringInOrder) {
    std::vector<WParam> seen;
    QtMessageTarget* self = nullptr;
    QtMessageTarget target([&](const Message& m) {
        seen.push_back(m.wParam);
        if (m.wParam == 1) { // a modal dialog runs a nested loop like this one
            // Message 2 is already queued when 3 is posted, so the nested loop has to deliver 2
            // and then 3 before this handler call returns.
            self->handle().post(WM_TEST, 3);
            test::WaitUntil([&] { return seen.size() == 3; }, 10s);
        }
    });
    self = &target;
    target.handle().post(WM_TEST, 1);
    target.handle().post(WM_TEST, 2);
    ASSERT_TRUE(test::WaitUntil([&] { return seen.size() == 3; }, 10s));
    EXPECT_EQ(seen, (std::vector<WParam>{1, 2, 3}));
}

TEST(QtMessageTarget, HandlerMayCloseAndDeleteLaterItsOwnTarget) {
    int handled = 0;
    QPointer<QtMessageTarget> target;
    target = new QtMessageTarget([&](const Message&) {
        ++handled;
        target->close();
        // The handler is still running inside the target, so deletion has to wait for the event
        // loop. The second message is already queued by then and must be dropped, which leaves the
        // count at 1.
        target->deleteLater();
    });
    const TargetHandle handle = target->handle();
    handle.post(WM_TEST);
    handle.post(WM_TEST);
    ASSERT_TRUE(test::WaitUntil([&] { return target.isNull(); }, 10s));
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(handle.post(WM_TEST));
}

} // namespace
} // namespace tsr
