#pragma once
// The drawn form of MessageBox: a modal QMessageBox on the GUI thread. Boxes
// asked for on another thread are shown on the GUI thread and the caller
// waits for the answer.

namespace tsr::qt {

// Call once the QApplication exists; MessageBox::Show draws from then on.
void InstallMessageBoxBackend();

} // namespace tsr::qt
