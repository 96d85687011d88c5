#include "print/StandInWindows.h"

#include "platform/FileNames.h"
#include "platform/PrintableText.h"
#include "platform/WorkerThread.h"

#include <future>

namespace tsr {

LineWriter StandardErrorLines() {
    return [](std::string_view line) { WriteErrorLines(EscapeControl(line)); };
}

Clock::Duration StandInAnswerWait(std::uint32_t retrySeconds) {
    constexpr std::uint32_t kDefaultRetrySeconds = 30;
    const std::uint32_t seconds = retrySeconds == 0 ? kDefaultRetrySeconds : retrySeconds;
    return std::chrono::seconds(2 * std::int64_t{seconds});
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
    const std::string_view name = FileNameOf(result.filePath.view());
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
    StandInResultWindow(LineWriter write, std::atomic<int>& results, std::atomic<int>& notSent)
        : write_(std::move(write)), results_(results), notSent_(notSent) {}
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
                    const auto result = TakeOwned<PrintResult>(message);
                    ++results_;
                    if (result->resultCode != RESULT_SENT) {
                        ++notSent_;
                    }
                    write_(ResultLine(*result));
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
    std::atomic<int>& results_;
    std::atomic<int>& notSent_;
    WorkerThread thread_;
    TargetHandle handle_;
};

// Lives on the sender's loop; its timer stands in for the user's Cancel.
class StandInSenderWindow final : public ISenderWindow {
public:
    StandInSenderWindow(MessageLoop& loop, const SenderWindowStart& start, LineWriter write,
                        Clock::Duration answerWait)
        : sender_(start.sender), printer_(start.printerText), write_(std::move(write)),
          answerWait_(answerWait), timer_(loop, [this](const Message& m) { OnMessage(m); }) {
        // The printer text breaks its lines for the window; here it is one line.
        for (char& c : printer_) {
            if (c == '\n') {
                c = ' ';
            }
        }
    }
    void SetMessage(SenderText text) override { text_ = text; }
    void Show() override {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(answerWait_).count();
        write_(printer_ + ": " + std::string(SenderTextLine(text_)) +
               "; no window to answer: Cancel in " + std::to_string(seconds) + " s");
        timer_.setTimer(kAnswerTimer, answerWait_);
    }
    void Hide() override { timer_.killTimer(kAnswerTimer); }
    // Nobody to ask: go on with the next file.
    void AskNextFile() override { sender_.post(WM_PRN_NEXT_FILE_ANSWER, 1); }

private:
    static constexpr TimerId kAnswerTimer = 1;

    void OnMessage(const Message& message) {
        if (message.id != WM_TIMER || message.wParam != kAnswerTimer) {
            return;
        }
        timer_.killTimer(kAnswerTimer);
        write_(printer_ + ": no answer; cancelled");
        sender_.post(WM_PRN_CANCEL_REST);
    }

    TargetHandle sender_;
    std::string printer_;
    LineWriter write_;
    Clock::Duration answerWait_;
    SenderText text_ = SenderText::PrinterBusy;
    MessageTarget timer_;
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

CStandInPrintWindows::CStandInPrintWindows(LineWriter write, Clock::Duration answerWait)
    : write_(std::move(write)), answerWait_(answerWait) {}

std::unique_ptr<IResultWindow> CStandInPrintWindows::StartResultWindow(std::int32_t) {
    auto window = std::make_unique<StandInResultWindow>(write_, results_, notSent_);
    if (!window->Start()) {
        return nullptr;
    }
    return window;
}

std::unique_ptr<ISenderWindow>
CStandInPrintWindows::CreateSenderWindow(MessageLoop& senderLoop, const SenderWindowStart& start) {
    return std::make_unique<StandInSenderWindow>(senderLoop, start, write_, answerWait_);
}

std::unique_ptr<IProgressWindow>
CStandInPrintWindows::StartProgressWindow(MessageLoop& senderLoop, const ProgressStart& start) {
    return std::make_unique<StandInProgressWindow>(senderLoop, start.sender);
}

} // namespace tsr
