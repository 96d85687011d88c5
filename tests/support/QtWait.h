#pragma once
// Waiting in window tests (Qt Test, header only: for targets that link Qt).
// The event loop runs until what the test is about to check holds, or a time
// limit passes; the check then reports through gtest as usual:
//
//   TSR_TRY_EXPECT_EQ(Label(kMessage), "Sent") << "after Retry";
//   TSR_TRY_ASSERT_TRUE(window.isVisible());
//
// Qt Test's QTRY_* macros do not serve here: they report to Qt Test's own
// log, which a gtest program never reads, so a failed QTRY_COMPARE passes.
//
// DeliverPosted() hands over only the events posted so far. It is for checks
// that something did not happen, where there is nothing to wait for; say so
// where it is used.

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace tsr::test {

inline constexpr std::chrono::milliseconds kGuiWait{5000};

// Runs the event loop until `done()` holds or `limit` passes; true when it held.
template <class Done> bool WaitUntil(Done done, std::chrono::milliseconds limit = kGuiWait) {
    return QTest::qWaitFor(done, static_cast<int>(limit.count()));
}

// Delivers the events posted so far, then what is pending for the thread
// (timers due, the window system's events).
inline void DeliverPosted() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace tsr::test

// Waits until `condition` holds, then checks it with the gtest macro `check`;
// a message can be streamed after it as after the gtest macro.
#define TSR_TRY_CHECK_(condition, check)                                                           \
    switch (0)                                                                                     \
    case 0:                                                                                        \
    default:                                                                                       \
        if (::tsr::test::WaitUntil([&] { return static_cast<bool>(condition); }); false) {         \
        } else                                                                                     \
            check

#define TSR_TRY_EXPECT_TRUE(condition) TSR_TRY_CHECK_(condition, EXPECT_TRUE(condition))
#define TSR_TRY_EXPECT_FALSE(condition) TSR_TRY_CHECK_(!(condition), EXPECT_FALSE(condition))
#define TSR_TRY_ASSERT_TRUE(condition) TSR_TRY_CHECK_(condition, ASSERT_TRUE(condition))
#define TSR_TRY_EXPECT_EQ(actual, expected)                                                        \
    TSR_TRY_CHECK_((actual) == (expected), EXPECT_EQ(actual, expected))
#define TSR_TRY_ASSERT_EQ(actual, expected)                                                        \
    TSR_TRY_CHECK_((actual) == (expected), ASSERT_EQ(actual, expected))
