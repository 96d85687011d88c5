// The close-command lock stops the user's close, not the program's.

#include "gui/GuiTest.h"
#include "qt/CloseCommandLock.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QSpontaneKeyEvent>

#include <gtest/gtest.h>

namespace tsr {
namespace {

// A close request as the window manager sends it (title-bar button, Alt+F4).
// A dialog closes itself when it takes the event. notify() keeps the event
// spontaneous; sendEvent() would clear that.
void UserCloses(QDialog& dialog) {
    QCloseEvent event;
    QSpontaneKeyEvent::setSpontaneous(&event);
    QCoreApplication::instance()->notify(&dialog, &event);
}

TEST(CloseCommandLock, LockedWindowIgnoresTheUserAndHasNoCloseButton) {
    QDialog dialog;
    ASSERT_TRUE(test::ShowActive(dialog));
    const Qt::WindowFlags before = dialog.windowFlags();

    qt::LockCloseCommand(&dialog);
    qt::LockCloseCommand(&dialog);
    EXPECT_TRUE(qt::IsCloseCommandLocked(&dialog));
    EXPECT_TRUE(dialog.isVisible()) << "changing the hints does not hide the window";
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(dialog.windowHandle()->flags().testFlag(Qt::WindowCloseButtonHint));

    UserCloses(dialog);
    EXPECT_TRUE(dialog.isVisible());

    qt::UnlockCloseCommand(&dialog);
    EXPECT_FALSE(qt::IsCloseCommandLocked(&dialog));
    EXPECT_EQ(dialog.windowFlags(), before);
    UserCloses(dialog);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(CloseCommandLock, ProgramMayStillClose) {
    QDialog dialog;
    qt::LockCloseCommand(&dialog); // before showing: the flags are simply set
    ASSERT_TRUE(test::ShowActive(dialog));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(dialog.close());
    EXPECT_FALSE(dialog.isVisible());

    qt::UnlockCloseCommand(&dialog);
    qt::UnlockCloseCommand(&dialog);
    qt::UnlockCloseCommand(nullptr);
    EXPECT_FALSE(qt::IsCloseCommandLocked(nullptr));
}

} // namespace
} // namespace tsr
