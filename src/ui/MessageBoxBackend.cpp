/*
 * Gives MessageBox its drawing function, which turns a request into a QMessageBox and the button
 * pressed back into an Answer. The thread of the caller decides the path: on the GUI thread the
 * box runs and its answer is returned, elsewhere it is queued and the default answer returned.
 * Without an application object nothing is drawn.
 */
#include "ui/MessageBoxBackend.h"

#include "app/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace tsr::ui {
namespace {

using Answer = MessageBox::Answer;

// Error shares the last return with any value outside the enum, so an unknown icon shows as
// Critical.
QMessageBox::Icon IconOf(MessageBox::Icon icon) {
    switch (icon) {
    case MessageBox::Icon::Warning:
        return QMessageBox::Warning;
    case MessageBox::Icon::Question:
        return QMessageBox::Question;
    case MessageBox::Icon::Information:
        return QMessageBox::Information;
    case MessageBox::Icon::Error:
        break;
    }
    return QMessageBox::Critical;
}

// Anything but the two pairs gets a single OK button.
QMessageBox::StandardButtons ButtonsOf(MessageBox::Buttons buttons) {
    switch (buttons) {
    case MessageBox::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageBox::Buttons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    case MessageBox::Buttons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

Answer AnswerOf(int button, MessageBox::Buttons buttons) {
    switch (button) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Retry:
        return Answer::Retry;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        // Covers a result that is none of the buttons offered, so the caller still receives an
        // answer that fits its question.
        return MessageBox::DefaultAnswer(buttons);
    }
}

Answer ShowOnGuiThread(const MessageBox::Request& request) {
    // Texts from the language file break lines with CR LF.
    QString text = QString::fromStdString(request.text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(IconOf(request.icon), QString::fromStdString(request.caption), text,
                    ButtonsOf(request.buttons));
    // exec() runs its own event loop until the box closes, so other GUI events are handled before
    // this returns.
    return AnswerOf(box.exec(), request.buttons);
}

} // namespace

void InstallMessageBoxBackend() {
    MessageBox::SetBackend([](const MessageBox::Request& request) {
        // Looked up at each call, since the application object may not exist yet or no longer.
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) {
            return MessageBox::DefaultAnswer(request.buttons);
        }
        if (QThread::currentThread() == app->thread()) {
            return ShowOnGuiThread(request);
        }
        // A worker must not wait for the GUI thread, which may be waiting
        // for it: the box is shown later, and its answer is not the worker's.
        QMetaObject::invokeMethod(
            app, [request] { ShowOnGuiThread(request); }, Qt::QueuedConnection);
        // The queued call holds its own copy of the request, as the caller's may be gone by the
        // time the box is drawn.
        return MessageBox::DefaultAnswer(request.buttons);
    });
}

} // namespace tsr::ui
