// The printer-error window fed by a scripted sender: what it shows, and what
// each of the user's answers posts back.

#include "app/MessageBox.h"
#include "print/qt/PrinterErrorWnd.h"
#include "support/QtWait.h"
#include "support/RecordingTarget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace tsr {
namespace {

using ui::CPrinterErrorWnd;

// The installed language file, beside the test program.
PrintWindowKit Kit() {
    PrintWindowKit kit;
    kit.languageFile = "English.ini";
    return kit;
}

void PressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

class PrinterErrorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBox::Reset();
        SenderWindowStart start{sender_.handle(), "Corvane ZR520 (192.168.0.5)"};
        hosted_ = ui::OpenPrinterErrorWindow(Kit(), start);
        window_ = dynamic_cast<CPrinterErrorWnd*>(hosted_.get());
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override { MessageBox::Reset(); }

    TargetHandle Announced() const {
        const auto ready = sender_.messages();
        return ready.empty() ? TargetHandle() : TargetHandle::fromLParam(ready.front().lParam);
    }
    // As the sender: the window has taken both messages before the test
    // acts or looks, also when it already shows (no change to wait for).
    void Show(SenderText text) {
        window_->handle().post(WM_PRN_SENDER_TEXT, static_cast<WParam>(text));
        window_->handle().post(WM_PRN_SENDER_SHOW);
        test::DeliverPosted();
    }
    QString Label(int id) const { return window_->controlAs<QLabel>(id)->text(); }
    // The messages the window posted since it announced itself.
    std::vector<MessageId> Posted() const {
        std::vector<MessageId> ids;
        for (const Message& m : sender_.messages()) {
            if (m.id != WM_PRN_SENDER_WINDOW_READY) {
                ids.push_back(m.id);
            }
        }
        return ids;
    }

    test::RecordingTarget sender_;
    std::unique_ptr<ui::IHostedWindow> hosted_;
    CPrinterErrorWnd* window_ = nullptr;
};

TEST_F(PrinterErrorWindowTest, StaysHiddenUntilTheSenderShowsItWithTheChosenMessage) {
    ASSERT_EQ(Announced(), window_->handle());
    EXPECT_EQ(Label(CPrinterErrorWnd::kPrinterLabel), "Printer: Corvane ZR520 (192.168.0.5)");
    window_->handle().post(WM_PRN_SENDER_TEXT, static_cast<WParam>(SenderText::CommunicationError));
    test::DeliverPosted(); // nothing to wait for: the text alone must not show the window
    EXPECT_FALSE(window_->isVisible());

    Show(SenderText::CommunicationError);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(window_->windowTitle(), "Printer Error");
    // Two lines, as the language file's backslash-n says.
    EXPECT_TRUE(
        Label(CPrinterErrorWnd::kMessageLabel).startsWith("Cannot connect to the printer.\n"));

    Show(SenderText::PrinterBusy);
    EXPECT_TRUE(Label(CPrinterErrorWnd::kMessageLabel).startsWith("The printer is not accepting"));
    window_->handle().post(WM_PRN_SENDER_HIDE);
    TSR_TRY_EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(Posted().empty());
}

TEST_F(PrinterErrorWindowTest, EachAnswerPostsItsMessageToTheSender) {
    struct Case {
        const char* name;
        std::function<void(CPrinterErrorWnd&)> act;
        MessageId posted;
        bool staysVisible;
    };
    const Case cases[] = {
        {"Retry", [](auto& w) { w.template controlAs<QPushButton>(w.kRetry)->click(); },
         WM_PRN_RETRY, true},
        {"Cancel", [](auto& w) { w.template controlAs<QPushButton>(w.kCancel)->click(); },
         WM_PRN_CANCEL_REST, false},
        {"Enter on Retry",
         [](auto& w) { PressKey(w.template controlAs<QPushButton>(w.kRetry), Qt::Key_Return); },
         WM_PRN_CANCEL_REST, false},
        {"Esc",
         [](auto& w) { PressKey(w.template controlAs<QPushButton>(w.kRetry), Qt::Key_Escape); },
         WM_PRN_CANCEL_REST, false},
        {"close command", [](auto& w) { w.close(); }, WM_PRN_CANCEL_REST, false},
    };
    for (const Case& c : cases) {
        sender_.clear();
        Show(SenderText::PrinterBusy);
        c.act(*window_);
        // Nothing to wait for: each answer posts at once; what follows must
        // post no second message, and Retry must leave the window up.
        test::DeliverPosted();
        EXPECT_EQ(Posted(), std::vector<MessageId>{c.posted}) << c.name;
        EXPECT_EQ(window_->isVisible(), c.staysVisible) << c.name;
    }
}

TEST_F(PrinterErrorWindowTest, TheNextFileQuestionIsAskedAndAnswered) {
    for (const auto answer : {MessageBox::Answer::Yes, MessageBox::Answer::No}) {
        sender_.clear();
        MessageBox::SetNextAnswer(answer);
        window_->handle().post(WM_PRN_ASK_NEXT_FILE);
        TSR_TRY_EXPECT_EQ(sender_.params(WM_PRN_NEXT_FILE_ANSWER),
                          std::vector<WParam>{answer == MessageBox::Answer::Yes ? 1u : 0u});
    }
    const auto shown = MessageBox::TakeShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Tessera Direct Print");
    EXPECT_EQ(shown[0].icon, MessageBox::Icon::Question);
    EXPECT_EQ(shown[0].buttons, MessageBox::Buttons::YesNo);
    EXPECT_EQ(shown[0].text.find("Printing of this file was cancelled.\n"), 0u);
}

TEST_F(PrinterErrorWindowTest, ClosesForGoodWhenTheSenderEndsOrIsGone) {
    EXPECT_FALSE(hosted_->finished());
    window_->handle().post(WM_PRN_CLOSE_WINDOW);
    TSR_TRY_EXPECT_TRUE(hosted_->finished());
    EXPECT_FALSE(window_->handle().post(WM_PRN_SENDER_SHOW));

    EXPECT_EQ(ui::OpenPrinterErrorWindow(Kit(), SenderWindowStart{TargetHandle(), "p"}), nullptr);
}

} // namespace
} // namespace tsr
