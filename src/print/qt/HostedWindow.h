#pragma once
// A window of a print run as the Qt window host keeps it. The host makes each
// window when a sender or the run asks for it (PrintWindows.h), keeps it, and
// deletes it once it reports finished(), or when the run's windows go.
//
// Every window kind has one opening function (PrinterErrorWnd.h,
// ProgressWnd.h, ResultWnd.h): it makes the window, announces it to its
// asker with the window's TargetHandle, and returns nothing when the asker is
// gone (the window then never shows).
//
// Threads: GUI thread only.

namespace tsr::ui {

class IHostedWindow {
public:
    virtual ~IHostedWindow() = default;
    // True once the window is closed for good and runs no nested loop (an
    // open message box): deleting it then is safe.
    virtual bool finished() const = 0;
};

} // namespace tsr::ui
