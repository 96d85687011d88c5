#pragma once
// How the GUI thread waits for a print run: in a nested QEventLoop that ends
// when the run posts WM_PRN_RUN_DONE, so the windows on the GUI thread keep
// painting and answering their senders meanwhile.

#include "print/engine/PrintRun.h"

namespace tsr::ui {

// GUI thread; returns once the run has ended.
void WaitInEventLoop(CPrintRun& run);

} // namespace tsr::ui
