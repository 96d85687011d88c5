#include "print/qt/PrintWindowHost.h"

#include "print/qt/PrinterErrorWnd.h"
#include "print/qt/ProgressWnd.h"
#include "print/qt/ResultWnd.h"

#include <QTimer>

#include <algorithm>

namespace tsr::ui {

CQtPrintWindows::CQtPrintWindows(PrintWindowKit kit)
    : kit_(std::move(kit)), host_([this](const Message& m) { OnMessage(m); }) {
    opening_.setInterval(0);
    QObject::connect(&opening_, &QTimer::timeout, &host_, [this] { OpenNext(); });
}

CQtPrintWindows::~CQtPrintWindows() {
    opening_.stop();
    FreeWindowMessages(host_.close());
    FreeWindowMessages(std::vector<Message>(pending_.begin(), pending_.end()));
    windows_.clear();
}

void CQtPrintWindows::OnMessage(const Message& message) {
    switch (message.id) {
    case WM_PRN_OPEN_RESULT_WINDOW:
    case WM_PRN_OPEN_SENDER_WINDOW:
    case WM_PRN_OPEN_PROGRESS_WINDOW:
        pending_.push_back(message);
        opening_.start();
        break;
    default:
        break;
    }
}

// One window a turn of the event loop, in the order asked: making and
// showing the first windows of a run is the largest piece of work the GUI
// thread does, and its timers and painting get their turn between windows.
void CQtPrintWindows::OpenNext() {
    if (pending_.empty()) {
        opening_.stop();
        return;
    }
    const Message message = pending_.front();
    pending_.pop_front();
    if (pending_.empty()) {
        opening_.stop();
    }
    Open(message);
}

void CQtPrintWindows::Open(const Message& message) {
    // A window that has finished is never inside one of its own handlers
    // here: deleting it is safe.
    std::erase_if(windows_, [](const auto& window) { return window->finished(); });
    std::unique_ptr<IHostedWindow> window;
    switch (message.id) {
    case WM_PRN_OPEN_RESULT_WINDOW:
        window = OpenResultWindow(kit_, TargetHandle::fromLParam(message.lParam));
        break;
    case WM_PRN_OPEN_SENDER_WINDOW: {
        const auto start = TakeOwned<SenderWindowStart>(message);
        window = OpenPrinterErrorWindow(kit_, *start);
        if (auto* error = dynamic_cast<CPrinterErrorWnd*>(window.get())) {
            const TargetHandle sender = start->sender;
            connecting_.push_back({*start});
            QObject::connect(error, &CPrinterErrorWnd::shown, &host_,
                             [this, sender] { EndConnecting(sender); });
            QTimer::singleShot(kConnectingDelay, &host_,
                               [this, sender] { ShowConnecting(sender); });
        }
        break;
    }
    case WM_PRN_OPEN_PROGRESS_WINDOW:
        window = OpenProgress(*TakeOwned<ProgressStart>(message));
        break;
    default:
        break;
    }
    if (window) {
        windows_.push_back(std::move(window));
    }
}

void CQtPrintWindows::ShowConnecting(TargetHandle sender) {
    const auto it =
        std::ranges::find(connecting_, sender, [](const Connecting& c) { return c.start.sender; });
    if (it == connecting_.end() || it->window != nullptr) {
        return;
    }
    auto window = OpenConnectingWindow(kit_, it->start);
    it->window = window.get();
    windows_.push_back(std::move(window));
}

// The connecting window, when there is one, goes on as the progress window.
std::unique_ptr<IHostedWindow> CQtPrintWindows::OpenProgress(const ProgressStart& start) {
    const auto it = std::ranges::find(connecting_, start.sender,
                                      [](const Connecting& c) { return c.start.sender; });
    CProgressWnd* early = it != connecting_.end() ? it->window : nullptr;
    if (it != connecting_.end()) {
        connecting_.erase(it);
    }
    if (early == nullptr) {
        return OpenProgressWindow(kit_, start);
    }
    if (!early->Begin(start)) {
        early->CloseNow();
    }
    return nullptr;
}

// The sender shows its printer-error window: it is no longer connecting.
void CQtPrintWindows::EndConnecting(TargetHandle sender) {
    const auto it =
        std::ranges::find(connecting_, sender, [](const Connecting& c) { return c.start.sender; });
    if (it == connecting_.end()) {
        return;
    }
    if (it->window != nullptr) {
        it->window->CloseNow();
    }
    connecting_.erase(it);
}

PrintWindowsFactory QtPrintWindowsFactory() {
    return [](const PrintWindowKit& kit) { return std::make_unique<CQtPrintWindows>(kit); };
}

} // namespace tsr::ui
