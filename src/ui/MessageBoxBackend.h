#pragma once
// The drawn form of MessageBox: a modal QMessageBox on the GUI thread. A box
// asked for on another thread is queued to the GUI thread and the caller
// gets the default answer at once, without waiting: a question whose answer
// matters is asked on the GUI thread (windows ask, workers post to them).

namespace tsr::ui {

// Call once the QApplication exists; MessageBox::Show draws from then on.
void InstallMessageBoxBackend();

} // namespace tsr::ui
