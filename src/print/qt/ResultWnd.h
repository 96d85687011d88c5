#pragma once
// The result window of a run (placeholder until the full window lands): one
// row per result, closes itself the given seconds after WM_PRN_ALL_DONE (or at
// once on WM_PRN_CLOSE_WINDOW) and then posts WM_PRN_RESULT_CLOSED to the run.
//
// Threads: GUI thread only.

#include "print/PrintWindows.h"
#include "print/qt/HostedWindow.h"

#include <memory>

namespace tsr::ui {

// Makes, shows and announces the window; nothing when the run is gone.
std::unique_ptr<IHostedWindow> OpenResultWindow(const PrintWindowKit& kit, TargetHandle run);

} // namespace tsr::ui
