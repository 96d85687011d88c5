#pragma once
// The progress window of one sender (placeholder until the full window
// lands): names the printer, shows the bar, posts WM_PRN_PROGRESS_READY and
// closes on WM_PRN_FINISHED or WM_PRN_CANCEL.
//
// Threads: GUI thread only.

#include "print/PrintWindows.h"
#include "print/qt/HostedWindow.h"

#include <memory>

namespace tsr::ui {

// Makes, shows and announces the window; nothing when the sender is gone.
std::unique_ptr<IHostedWindow> OpenProgressWindow(const PrintWindowKit& kit,
                                                  const ProgressStart& start);

} // namespace tsr::ui
