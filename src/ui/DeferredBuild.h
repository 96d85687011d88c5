#pragma once
// The main window's dialogs build their controls in their own constructor
// (CDialogFrame's deferred build) with a reader made there; the frame's
// constructor is given this empty one, which it does not read.

#include "app/DialogTexts.h"

namespace tsr::ui {

inline DialogTexts& DeferredTexts() {
    static thread_local DialogTexts texts({}, {});
    return texts;
}

} // namespace tsr::ui
