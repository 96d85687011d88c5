#pragma once
// What the search windows share.
//
// Threads: GUI thread only.

#include "app/DialogTexts.h"

namespace tsr::ui {

// For a CDialogFrame that its subclass builds later (deferBuild): never read.
DialogTexts& DeferredBuildTexts();

} // namespace tsr::ui
