#pragma once
// The close-command lock: while locked, a window shows no close button and
// ignores the window manager's close requests (title-bar button, Alt+F4).
// The program's own close() still works, as ending a dialog in code does, so
// a window can close itself while the user cannot. Locking twice is the same
// as locking once; unlocking an unlocked window does nothing.
//
// Threads: GUI thread only.

class QWidget;

namespace tsr::qt {

void LockCloseCommand(QWidget* window);
void UnlockCloseCommand(QWidget* window);
bool IsCloseCommandLocked(const QWidget* window);

} // namespace tsr::qt
