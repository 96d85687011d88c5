#include "print/StandInWindows.h"

#include "platform/WorkerThread.h"

#include <cstdio>
#include <future>
#include <mutex>

namespace tsr {

LineWriter StandardErrorLines() {
    return [](std::string_view line) {
        static std::mutex mutex;
        std::lock_guard lock(mutex);
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    };
}

std::string ResultLine(const PrintResult& result) {
    std::string outcome;
    switch (result.resultCode) {
    case RESULT_SENT:
        outcome = "sent";
        break;
    case RESULT_CANCELLED:
        outcome = "cancelled";
        break;
    case RESULT_NO_HARD_DISK:
        outcome = "hard disk not installed";
        break;
    case RESULT_NOT_SUPPORTED:
        outcome = "not supported";
        break;
    case RESULT_OPEN_ERROR:
        outcome = "cannot be opened";
        break;
    case RESULT_TOO_LARGE:
        outcome = "too large (limit " + std::to_string(result.sizeLimitMB) + " MB)";
        break;
    default:
        outcome = "not sent";
        break;
    }
    const std::string_view path = result.filePath.view();
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string line =
        std::string(name) + " on " + result.modelName.str() + " (" + result.addressText.str() + ")";
    if (!result.location.empty()) {
        line += ", " + result.location.str();
    }
    return line + ": " + outcome;
}

std::string_view SenderTextLine(SenderText text) {
    return text == SenderText::CommunicationError ? "cannot reach the printer; trying again"
                                                  : "the printer does not take data";
}

namespace {

void FreeResults(const std::vector<Message>& undelivered) {
    for (const Message& message : undelivered) {
        if (message.id == WM_PRN_RESULT) {
            TakeOwned<PrintResult>(message);
        }
    }
}

class StandInResultWindow final : public IResultWindow {
public:
    explicit StandInResultWindow(LineWriter write) : write_(std::move(write)) {}
    ~StandInResultWindow() override {
        thread_.quit();
        thread_.join();
    }

    bool Start() {
        std::promise<TargetHandle> ready;
        auto handle = ready.get_future();
        const bool started = thread_.start([this, &ready](MessageLoop& loop) {
            const TargetHandle thread = loop.threadHandle();
            MessageTarget window(loop, [this, thread](const Message& message) {
                if (message.id == WM_PRN_RESULT) {
                    write_(ResultLine(*TakeOwned<PrintResult>(message)));
                } else if (message.id == WM_PRN_ALL_DONE) {
                    thread.post(WM_QUIT);
                }
            });
            ready.set_value(window.handle());
            loop.run();
            FreeResults(window.close());
        });
        if (!started) {
            return false;
        }
        handle_ = handle.get();
        return true;
    }

    TargetHandle handle() const override { return handle_; }
    void WaitClosed() override { thread_.join(); }

private:
    LineWriter write_;
    WorkerThread thread_;
    TargetHandle handle_;
};

class StandInSenderWindow final : public ISenderWindow {
public:
    StandInSenderWindow(const SenderWindowStart& start, LineWriter write)
        : sender_(start.sender), printer_(start.printerText), write_(std::move(write)) {
        for (char& c : printer_) {
            if (c == '\n') {
                c = ' ';
            }
        }
    }
    void SetMessage(SenderText text) override { text_ = text; }
    void Show() override { write_(printer_ + ": " + std::string(SenderTextLine(text_))); }
    void Hide() override {}
    // Nobody to ask: go on with the next file.
    void AskNextFile() override { sender_.post(WM_PRN_NEXT_FILE_ANSWER, 1); }

private:
    TargetHandle sender_;
    std::string printer_;
    LineWriter write_;
    SenderText text_ = SenderText::PrinterBusy;
};

// Lives on the sender's loop: announces itself and ignores the rest.
class StandInProgressWindow final : public IProgressWindow {
public:
    StandInProgressWindow(MessageLoop& loop, TargetHandle sender)
        : target_(loop, [](const Message&) {}) {
        sender.post(WM_PRN_PROGRESS_READY, 0, target_.handle().toLParam());
    }
    bool WaitEnded(Clock::Duration) override { return true; }

private:
    MessageTarget target_;
};

} // namespace

CStandInPrintWindows::CStandInPrintWindows(LineWriter write) : write_(std::move(write)) {}

std::unique_ptr<IResultWindow> CStandInPrintWindows::StartResultWindow(std::int32_t) {
    auto window = std::make_unique<StandInResultWindow>(write_);
    if (!window->Start()) {
        return nullptr;
    }
    return window;
}

std::unique_ptr<ISenderWindow>
CStandInPrintWindows::CreateSenderWindow(MessageLoop&, const SenderWindowStart& start) {
    return std::make_unique<StandInSenderWindow>(start, write_);
}

std::unique_ptr<IProgressWindow>
CStandInPrintWindows::StartProgressWindow(MessageLoop& senderLoop, const ProgressStart& start) {
    return std::make_unique<StandInProgressWindow>(senderLoop, start.sender);
}

} // namespace tsr
