/*
 * Answers a print run's window requests with text lines instead of windows. The host takes the
 * three open messages and makes a Window object for each; that object posts its own handle back to
 * the asker, and from then on the two exchange messages directly, past the host. Each Window
 * reaches the line writer, the answer wait and the tally through its host, so the host has to
 * outlive them. Window handlers and host handler run on the one loop they are all made on, and
 * need no lock among themselves.
 */
#include "print/StandInWindows.h"

#include "platform/FileNames.h"
#include "platform/PrintableText.h"
#include "platform/WorkerThread.h"

#include <algorithm>

namespace tsr {

LineWriter StandardErrorLines() {
    return [](std::string_view line) { WriteErrorLines(EscapeControl(line)); };
}

// Zero stands for the default of 30 s, so 0 gives 60 s rather than an immediate Cancel; 15 gives
// 30 s. The doubling is done in 64 bits, because a large 32-bit value would wrap round to a short
// wait.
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
        if (result.printed) {
            outcome += ", printed (" + std::to_string(result.printedPages) + " pages)";
        }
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
    // RESULT_OTHER_PRINTER ends up here, as does any code without a case of its own.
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

// Any value but CommunicationError gets the second wording; OnSenderMessage casts the number from
// the message without checking it, so this also covers unknown values.
std::string_view SenderTextLine(SenderText text) {
    return text == SenderText::CommunicationError ? "cannot reach the printer; trying again"
                                                  : "the printer does not take data";
}

// One window of any kind: which kind is fixed at creation, the messages it
// takes follow from it.
class CStandInWindowHost::Window {
public:
    enum class Kind { Result, Sender, Progress };

    // The handler captures `this`, so a Window must stay at one address; the host keeps it behind
    // a unique_ptr, and growth of the list does not move it. target_ is declared last: it is made
    // once the other members are ready and goes before them.
    Window(CStandInWindowHost& host, Kind kind, TargetHandle asker, std::string printer)
        : host_(host), kind_(kind), asker_(asker), printer_(std::move(printer)),
          target_(host.loop_, [this](const Message& m) { OnMessage(m); }) {
        // The printer text breaks its lines for the window; here it is one line.
        std::replace(printer_.begin(), printer_.end(), '\n', ' ');
    }
    ~Window() { Close(); }

    // False when the asker is gone: the window then closes at once.
    bool Announce() {
        // The ready message has to match the kind, since it is how the asker learns the handle (in
        // lParam) to which it sends everything further.
        const MessageId ready = kind_ == Kind::Result   ? WM_PRN_RESULT_READY
                                : kind_ == Kind::Sender ? WM_PRN_SENDER_WINDOW_READY
                                                        : WM_PRN_PROGRESS_READY;
        if (!asker_.post(ready, 0, target_.handle().toLParam())) {
            Close();
            return false;
        }
        return true;
    }
    bool closed() const { return target_.isClosed(); }

private:
    static constexpr TimerId kAnswerTimer = 1;

    void OnMessage(const Message& message) {
        switch (kind_) {
        case Kind::Result:
            OnResultMessage(message);
            break;
        case Kind::Sender:
            OnSenderMessage(message);
            break;
        case Kind::Progress:
            if (message.id == WM_PRN_FINISHED || message.id == WM_PRN_CANCEL) {
                Close();
            }
            break;
        }
    }

    // The record in WM_PRN_RESULT belongs to this handler once taken and is freed when the branch
    // ends. The counters go up before the line is written, so a reader of the tally may be one
    // result ahead of the output.
    void OnResultMessage(const Message& message) {
        if (message.id == WM_PRN_RESULT) {
            const auto result = TakeOwned<PrintResult>(message);
            ++host_.tally_.results;
            if (result->resultCode != RESULT_SENT) {
                ++host_.tally_.notSent;
            }
            host_.write_(ResultLine(*result));
        } else if (message.id == WM_PRN_ALL_DONE || message.id == WM_PRN_CLOSE_WINDOW) {
            // Closing comes before the notice: once the asker hears WM_PRN_RESULT_CLOSED, this
            // window takes no more messages.
            Close();
            asker_.post(WM_PRN_RESULT_CLOSED);
        }
    }

    // The text is only remembered when it arrives and is written at the next show, so the sender
    // has to send it first; until then PrinterBusy applies. Showing starts the wait, and hiding
    // within it drops the pending Cancel.
    void OnSenderMessage(const Message& message) {
        switch (message.id) {
        case WM_PRN_SENDER_TEXT:
            text_ = static_cast<SenderText>(message.wParam);
            break;
        case WM_PRN_SENDER_SHOW: {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(host_.answerWait_).count();
            host_.write_(printer_ + ": " + std::string(SenderTextLine(text_)) +
                         "; no window to answer: Cancel in " + std::to_string(seconds) + " s");
            target_.setTimer(kAnswerTimer, host_.answerWait_);
            break;
        }
        case WM_PRN_SENDER_HIDE:
            target_.killTimer(kAnswerTimer);
            break;
        case WM_PRN_ASK_NEXT_FILE:
            // Nobody to ask: go on with the next file.
            asker_.post(WM_PRN_NEXT_FILE_ANSWER, 1);
            break;
        case WM_PRN_CLOSE_WINDOW:
            Close();
            break;
        case WM_TIMER:
            if (message.wParam == kAnswerTimer) {
                // Stopped before the answer is posted, so that one showing gives a single
                // WM_PRN_CANCEL_REST. The window itself stays open until it is told to close.
                target_.killTimer(kAnswerTimer);
                host_.write_(printer_ + ": no answer; cancelled");
                asker_.post(WM_PRN_CANCEL_REST);
            }
            break;
        default:
            break;
        }
    }

    // May be called repeatedly: a message handler or a failed Announce closes the window first,
    // and the destructor calls this again.
    void Close() {
        if (!target_.isClosed()) {
            FreeWindowMessages(target_.close());
        }
    }

    CStandInWindowHost& host_;
    Kind kind_;
    TargetHandle asker_;
    std::string printer_;
    SenderText text_ = SenderText::PrinterBusy;
    MessageTarget target_;
};

CStandInWindowHost::CStandInWindowHost(MessageLoop& loop, LineWriter write,
                                       Clock::Duration answerWait, StandInTally& tally)
    : loop_(loop), write_(std::move(write)), answerWait_(answerWait), tally_(tally),
      target_(loop, [this](const Message& m) { OnMessage(m); }) {}

// The host's own target is closed first, so no request can add a window while the list is being
// emptied.
CStandInWindowHost::~CStandInWindowHost() {
    FreeWindowMessages(target_.close());
    windows_.clear();
}

void CStandInWindowHost::OnMessage(const Message& message) {
    // A window closes inside its own handler and cannot be destroyed there, as that would delete
    // the target still running it. Closed ones therefore stay in the list until the next message
    // to the host, or until the host goes.
    std::erase_if(windows_, [](const auto& window) { return window->closed(); });
    std::unique_ptr<Window> window;
    switch (message.id) {
    case WM_PRN_OPEN_RESULT_WINDOW:
        window = std::make_unique<Window>(*this, Window::Kind::Result,
                                          TargetHandle::fromLParam(message.lParam), "");
        break;
    case WM_PRN_OPEN_SENDER_WINDOW: {
        const auto start = TakeOwned<SenderWindowStart>(message);
        window = std::make_unique<Window>(*this, Window::Kind::Sender, start->sender,
                                          start->printerText);
        break;
    }
    case WM_PRN_OPEN_PROGRESS_WINDOW: {
        const auto start = TakeOwned<ProgressStart>(message);
        window = std::make_unique<Window>(*this, Window::Kind::Progress, start->sender,
                                          start->printerText);
        break;
    }
    default:
        return;
    }
    // A window whose asker is gone has closed itself and is destroyed on return, without entering
    // the list.
    if (window->Announce()) {
        windows_.push_back(std::move(window));
    }
}

CStandInPrintWindows::CStandInPrintWindows(LineWriter write, Clock::Duration answerWait,
                                           Clock& clock)
    : thread_(clock) {
    // The host is built on the new thread and refers to tally_, which is declared before thread_
    // and so outlives it. The counters are atomic because results() and notSent() may be read from
    // another thread meanwhile.
    thread_.Start([this, write = std::move(write), answerWait](MessageLoop& loop) {
        return std::make_unique<CStandInWindowHost>(loop, write, answerWait, tally_);
    });
}

} // namespace tsr
