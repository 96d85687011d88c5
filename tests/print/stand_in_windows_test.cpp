// The stand-in windows of a run without print windows or without a display:
// nobody can press Retry, so the printer-error window answers Cancel by
// itself after two retry periods (virtual time), and says so.

#include "print/StandInWindows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct StandInSender : ::testing::Test {
    ManualClock clock;
    MessageLoop loop{clock};
    std::vector<MessageId> received;
    MessageTarget sender{loop, [this](const Message& m) { received.push_back(m.id); }};
    std::vector<std::string> lines;
    CStandInPrintWindows windows{[this](std::string_view l) { lines.emplace_back(l); },
                                 StandInAnswerWait(5)};
};

TEST_F(StandInSender, AnswersCancelAfterTwoRetryPeriods) {
    auto window = windows.CreateSenderWindow(loop, {sender.handle(), "ZR520\n(127.0.0.9)"});
    window->SetMessage(SenderText::CommunicationError);
    window->Show();
    clock.advance(9s);
    loop.runUntilIdle();
    EXPECT_TRUE(received.empty());
    clock.advance(1s);
    loop.runUntilIdle();
    EXPECT_THAT(received, ElementsAre(WM_PRN_CANCEL_REST));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr("ZR520 (127.0.0.9): cannot reach the printer"));
    EXPECT_THAT(lines[1], HasSubstr("cancelled"));
    clock.advance(30s); // once only
    loop.runUntilIdle();
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(StandInSender, PrinterBackInTimeIsNotCancelled) {
    auto window = windows.CreateSenderWindow(loop, {sender.handle(), "P"});
    window->Show();
    clock.advance(6s);
    loop.runUntilIdle();
    window->Hide(); // the sender's own retry got through
    clock.advance(60s);
    loop.runUntilIdle();
    EXPECT_TRUE(received.empty());
}

TEST(StandInAnswerWait, TwoRetryPeriods) {
    EXPECT_EQ(StandInAnswerWait(1), 2s);
    EXPECT_EQ(StandInAnswerWait(0), 60s); // no retry time set: the default 30 s
}

TEST(StandInResultLines, ControlBytesInNamesStayOnOneLine) {
    testing::internal::CaptureStderr();
    StandardErrorLines()("a\nb.pdf on ZR520: sent");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a\\nb.pdf on ZR520: sent\n");
}

} // namespace
} // namespace tsr
