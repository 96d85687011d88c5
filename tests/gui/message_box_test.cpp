// The drawn message box: texts, icons and answers, also from a worker thread.

#include "app/MessageBox.h"
#include "qt/MessageBoxBackend.h"
#include "support/QtWait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace tsr {
namespace {

struct Seen {
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Once a message box is up, notes what it shows and presses `button`.
void AnswerNextBox(QMessageBox::StandardButton button, Seen& seen) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, button, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        seen = {box->text(), box->windowTitle(), box->icon()};
        box->button(button)->click();
        timer->deleteLater();
    });
    timer->start(10);
}

class MessageBoxBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBox::Reset();
        qt::InstallMessageBoxBackend();
    }
    void TearDown() override { MessageBox::SetBackend(nullptr); }
};

TEST_F(MessageBoxBackendTest, ShowsTheTextAndReturnsTheAnswer) {
    Seen seen;
    AnswerNextBox(QMessageBox::No, seen);
    EXPECT_EQ(MessageBox::Show("first line\r\nsecond line", "Caption", MessageBox::Icon::Question,
                               MessageBox::Buttons::YesNo),
              MessageBox::Answer::No);
    EXPECT_EQ(seen.text, "first line\nsecond line");
    EXPECT_EQ(seen.title, "Caption");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_TRUE(MessageBox::TakeShown().empty()) << "drawn boxes are not recorded";

    // The seam still answers without drawing while the backend is installed.
    MessageBox::SetNextAnswer(MessageBox::Answer::Retry);
    EXPECT_EQ(MessageBox::Show("t", "c", MessageBox::Icon::Error, MessageBox::Buttons::RetryCancel),
              MessageBox::Answer::Retry);
    EXPECT_EQ(MessageBox::TakeShown().size(), 1u);
}

// A worker never waits for the GUI thread: it gets the default answer at
// once, while the GUI thread is busy, and the box is drawn there later.
TEST_F(MessageBoxBackendTest, BoxesFromWorkerThreadsAreDrawnOnTheGuiThreadWithoutWaiting) {
    MessageBox::Answer answer = MessageBox::Answer::Ok;
    std::thread worker([&] {
        answer = MessageBox::Show("printer busy", "Tessera", MessageBox::Icon::Warning,
                                  MessageBox::Buttons::RetryCancel);
    });
    worker.join(); // the GUI thread handles no event meanwhile
    EXPECT_EQ(answer, MessageBox::Answer::Cancel);

    Seen seen;
    AnswerNextBox(QMessageBox::Retry, seen);
    TSR_TRY_EXPECT_EQ(seen.text, "printer busy");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
}

} // namespace
} // namespace tsr
