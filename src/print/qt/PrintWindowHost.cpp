#include "print/qt/PrintWindowHost.h"

#include "print/qt/PrinterErrorWnd.h"
#include "print/qt/ProgressWnd.h"
#include "print/qt/ResultWnd.h"

namespace tsr::ui {

CQtPrintWindows::CQtPrintWindows(PrintWindowKit kit)
    : kit_(std::move(kit)), host_([this](const Message& m) { OnMessage(m); }) {}

CQtPrintWindows::~CQtPrintWindows() {
    FreeWindowMessages(host_.close());
    windows_.clear();
}

void CQtPrintWindows::OnMessage(const Message& message) {
    // A window that has finished is never inside one of its own handlers
    // here: deleting it is safe.
    std::erase_if(windows_, [](const auto& window) { return window->finished(); });
    std::unique_ptr<IHostedWindow> window;
    switch (message.id) {
    case WM_PRN_OPEN_RESULT_WINDOW:
        window = OpenResultWindow(kit_, TargetHandle::fromLParam(message.lParam));
        break;
    case WM_PRN_OPEN_SENDER_WINDOW:
        window = OpenPrinterErrorWindow(kit_, *TakeOwned<SenderWindowStart>(message));
        break;
    case WM_PRN_OPEN_PROGRESS_WINDOW:
        window = OpenProgressWindow(kit_, *TakeOwned<ProgressStart>(message));
        break;
    default:
        break;
    }
    if (window) {
        windows_.push_back(std::move(window));
    }
}

PrintWindowsFactory QtPrintWindowsFactory() {
    return [](const PrintWindowKit& kit) { return std::make_unique<CQtPrintWindows>(kit); };
}

} // namespace tsr::ui
