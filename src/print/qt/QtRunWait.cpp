/*
 * Starts the run with a local message target as its contact and holds the caller until the done
 * message ends the loop.
 */
#include "print/qt/QtRunWait.h"

#include "ui/QtMessageTarget.h"

#include <QEventLoop>

namespace tsr::ui {

void WaitInEventLoop(CPrintRun& run) {
    QEventLoop loop;
    QtMessageTarget done([&loop](const Message& message) {
        if (message.id == WM_PRN_RUN_DONE) {
            loop.quit();
        }
    });
    // Without a started run there is no done message to count on, so the loop is not entered.
    if (!run.Start(done.handle())) {
        return;
    }
    loop.exec();
    run.Wait();
}

} // namespace tsr::ui
