// The stand-in windows of a run without print windows or without a display:
// nobody can press Retry, so the printer-error window tells its sender to
// give up by itself after two retry periods, and says what happens.

#include "print/windows/HeadlessWindows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The stand-in host on the test's loop, asked for a window as a sender asks.
struct StandInSender : ::testing::Test {
    ManualClock clock;
    MessageLoop loop{clock};
    std::vector<MessageId> received;
    TargetHandle window;
    WParam giveUp = 0;
    MessageTarget sender{loop, [this](const Message& m) {
                             if (m.id == WM_PRN_SENDER_WINDOW_READY) {
                                 window = TargetHandle::fromLParam(m.lParam);
                                 giveUp = m.wParam;
                             } else {
                                 received.push_back(m.id);
                             }
                         }};
    std::vector<std::string> lines;
    CHeadlessLines report{[this](std::string_view l) { lines.emplace_back(l); }};
    CHeadlessWindowHost host{loop, report, HeadlessAnswerWait(5)};

    void Open(const std::string& printer) {
        auto start =
            std::make_unique<SenderWindowStart>(SenderWindowStart{sender.handle(), printer});
        ASSERT_TRUE(PostOwned(host.handle(), WM_PRN_OPEN_SENDER_WINDOW, start));
        loop.runUntilIdle();
        ASSERT_FALSE(window.isNull());
    }
    void Post(MessageId id, WParam wParam = 0) {
        ASSERT_TRUE(window.post(id, wParam));
        loop.runUntilIdle();
    }
    void Advance(Clock::Duration by) {
        clock.advance(by);
        loop.runUntilIdle();
    }
};

// The sender learns it must give up by itself after two retry periods; the
// window says how long is left whenever it shows, and when it gave up.
TEST_F(StandInSender, TellsTheSenderToGiveUpAndSaysWhatHappens) {
    Open("ZR520\n(127.0.0.9)");
    EXPECT_EQ(giveUp, 10000u);
    Post(WM_PRN_SENDER_TEXT, static_cast<WParam>(SenderText::CommunicationError));
    Post(WM_PRN_SENDER_SHOW, 7000);
    Advance(60s);
    EXPECT_TRUE(received.empty()) << "the sender decides";
    Post(WM_PRN_SENDER_GAVE_UP);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr("ZR520 (127.0.0.9): cannot reach the printer"));
    EXPECT_THAT(lines[0], HasSubstr("in 7 s"));
    EXPECT_THAT(lines[1], HasSubstr("cancelled"));
}

// A sender that has ended before its window came gets none: the window
// closes at once and takes no message.
TEST_F(StandInSender, AWindowForASenderThatHasEndedClosesAtOnce) {
    sender.close();
    auto start = std::make_unique<SenderWindowStart>(SenderWindowStart{sender.handle(), "P"});
    ASSERT_TRUE(PostOwned(host.handle(), WM_PRN_OPEN_SENDER_WINDOW, start));
    loop.runUntilIdle();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(lines.empty());
}

// An interrupt cancels as a user would: the job in progress through its
// progress window, the wait for a printer, and every further file.
TEST(StandInInterrupt, CancelsTheJobTheWaitAndTheNextFile) {
    ManualClock clock;
    MessageLoop loop{clock};
    std::vector<std::pair<MessageId, WParam>> received;
    TargetHandle progress;
    TargetHandle waiting;
    MessageTarget sender{loop, [&](const Message& m) {
                             if (m.id == WM_PRN_PROGRESS_READY) {
                                 progress = TargetHandle::fromLParam(m.lParam);
                             } else if (m.id == WM_PRN_SENDER_WINDOW_READY) {
                                 waiting = TargetHandle::fromLParam(m.lParam);
                             } else {
                                 received.emplace_back(m.id, m.wParam);
                             }
                         }};
    std::vector<std::string> lines;
    CHeadlessLines report{[&](std::string_view l) { lines.emplace_back(l); }};
    std::atomic<bool> interrupt{false};
    CHeadlessWindowHost host{loop, report, HeadlessAnswerWait(5), &interrupt};

    auto start = std::make_unique<ProgressStart>(ProgressStart{sender.handle(), "P", "/a.pdf"});
    ASSERT_TRUE(PostOwned(host.handle(), WM_PRN_OPEN_PROGRESS_WINDOW, start));
    auto ask = std::make_unique<SenderWindowStart>(SenderWindowStart{sender.handle(), "P"});
    ASSERT_TRUE(PostOwned(host.handle(), WM_PRN_OPEN_SENDER_WINDOW, ask));
    loop.runUntilIdle();
    ASSERT_FALSE(progress.isNull());
    ASSERT_FALSE(waiting.isNull());
    ASSERT_TRUE(waiting.post(WM_PRN_SENDER_SHOW));
    clock.advance(1s);
    loop.runUntilIdle();
    EXPECT_TRUE(received.empty());

    interrupt = true;
    clock.advance(1s);
    loop.runUntilIdle();
    using Got = std::pair<MessageId, WParam>;
    EXPECT_THAT(received,
                ::testing::UnorderedElementsAre(Got{WM_PRN_CANCEL, 0}, Got{WM_PRN_CANCEL_REST, 0}));
    received.clear();
    ASSERT_TRUE(waiting.post(WM_PRN_ASK_NEXT_FILE));
    loop.runUntilIdle();
    EXPECT_THAT(received, ElementsAre(Got{WM_PRN_NEXT_FILE_ANSWER, 0}));
}

TEST(StandInResultLines, PrintedBesideSentWhenThePrinterReportedIt) {
    PrintResult result;
    result.filePath = "/a/b.pdf";
    result.modelName = "ZR520";
    result.addressText = "127.0.0.9";
    EXPECT_THAT(ResultLine(result), Not(HasSubstr("printed")));
    result.printed = true;
    result.printedPages = 3;
    EXPECT_THAT(ResultLine(result), HasSubstr(": sent, printed (3 pages)"));
    result.note = ResultNote::CancelledAfterJob;
    EXPECT_THAT(ResultLine(result),
                HasSubstr(": sent, printed (3 pages); cancelled after the job was complete"));
}

TEST(HeadlessAnswerWait, TwoRetryPeriods) {
    EXPECT_EQ(HeadlessAnswerWait(1), 2s);
    EXPECT_EQ(HeadlessAnswerWait(0), 60s); // no retry time set: the default 30 s
}

TEST(StandInResultLines, ControlBytesInNamesStayOnOneLine) {
    testing::internal::CaptureStderr();
    StandardErrorLines()("a\nb.pdf on ZR520: sent");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a\\nb.pdf on ZR520: sent\n");
}

} // namespace
} // namespace tsr
