/*
 * Stands in for the windows of a print run where none are shown. Requests posted to the host
 * become Window objects, each with a message target of its own, whose handle goes back to the
 * asker. From then on the run and its senders post to that target, and the window turns what
 * arrives into report calls and posts the answers a user would have given. Host and windows share
 * one loop thread, so their state needs no lock; the interrupt flag comes from outside and is
 * polled by a timer.
 */
#include "print/windows/HeadlessWindows.h"

#include "platform/FileNames.h"
#include "platform/PrintableText.h"
#include "platform/runtime/WorkerThread.h"

#include <algorithm>

namespace tsr {

LineWriter StandardErrorLines() {
    return [](std::string_view line) { WriteErrorLines(EscapeControl(line)); };
}

// Twice the retry period: 45 gives 90 s, while 0 counts as the default 30 and gives 60 s.
Clock::Duration HeadlessAnswerWait(std::uint32_t retrySeconds) {
    constexpr std::uint32_t kDefaultRetrySeconds = 30;
    const std::uint32_t seconds = retrySeconds == 0 ? kDefaultRetrySeconds : retrySeconds;
    // Widened to 64 bits before doubling, as a 32-bit product would wrap from 2^31 seconds on.
    return std::chrono::seconds(2 * std::int64_t{seconds});
}

std::string ResultLine(const PrintResult& result) {
    std::string outcome;
    switch (result.resultCode) {
    case RESULT_SENT:
        outcome = "sent";
        if (result.printed) {
            outcome += ", printed (" + std::to_string(result.printedPages) +
                       (result.printedPages == 1 ? " page)" : " pages)");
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
    case RESULT_OTHER_PRINTER:
        outcome = "a different printer answers at this address";
        break;
    default:
        // Result codes without a case of their own end here too, so a new code reads as not sent
        // until it gets one.
        outcome = "not sent";
        break;
    }
    if (const std::string_view note = ResultNoteLine(result.note); !note.empty()) {
        outcome += "; " + std::string(note);
    }
    const std::string_view name = FileNameOf(result.filePath.view());
    std::string line =
        std::string(name) + " on " + result.modelName.str() + " (" + result.addressText.str() + ")";
    if (!result.location.empty()) {
        line += ", " + result.location.str();
    }
    return line + ": " + outcome;
}

std::string_view ResultNoteLine(ResultNote note) {
    switch (note) {
    case ResultNote::EndedAbruptly:
        return "the printer ended the connection abruptly";
    case ResultNote::CancelledAfterJob:
        return "cancelled after the job was complete";
    case ResultNote::PrinterCancelled:
        return "the printer cancelled the job";
    case ResultNote::None:
        break;
    }
    return {};
}

std::string_view SenderTextLine(SenderText text) {
    return text == SenderText::CommunicationError ? "cannot reach the printer; trying again"
                                                  : "the printer does not take data";
}

void CHeadlessLines::Result(const PrintResult& result) {
    // Counted before the line is written, so a writer that reads the counters finds this result
    // included.
    ++results_;
    if (result.resultCode != RESULT_SENT) {
        ++notSent_;
    }
    write_(ResultLine(result));
}

void CHeadlessLines::PrinterWaiting(const std::string& printer, SenderText text,
                                    Clock::Duration wait) {
    // Rounded up, so a wait of 1500 ms is told as 2 s and a positive wait is never told as 0 s.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
    write_(printer + ": " + std::string(SenderTextLine(text)) +
           "; no window to answer: Cancel in " + std::to_string(seconds) + " s");
}

void CHeadlessLines::PrinterGivenUp(const std::string& printer) {
    write_(printer + ": no answer; cancelled");
}

namespace {
constexpr TimerId kInterruptTimer = 1;
// Setting the flag wakes nobody, so the loop looks at it this often; a cancel may start that much
// later.
constexpr auto kInterruptPoll = std::chrono::milliseconds(50);
} // namespace

// One window of any kind: which kind is fixed at creation, the messages it
// takes follow from it.
class CHeadlessWindowHost::Window {
public:
    enum class Kind { Result, Sender, Progress };

    Window(CHeadlessWindowHost& host, Kind kind, TargetHandle asker, std::string printer,
           std::int32_t slot)
        : host_(host), kind_(kind), asker_(asker), slot_(slot),
          target_(host.loop_, [this](const Message& m) { OnMessage(m); }) {
        // The printer text breaks its lines for the window; here it is one line.
        std::replace(printer.begin(), printer.end(), '\n', ' ');
        progress_.printer = std::move(printer);
    }
    ~Window() { Close(); }

    // False when the asker is gone: the window then closes at once. A
    // printer-error window tells its sender that nobody can answer it.
    bool Announce() {
        const MessageId ready = kind_ == Kind::Result   ? WM_PRN_RESULT_READY
                                : kind_ == Kind::Sender ? WM_PRN_SENDER_WINDOW_READY
                                                        : WM_PRN_PROGRESS_READY;
        // Tells the sender in milliseconds how long to hold out, 60 s as 60000. A sender takes 0
        // to mean that a user can answer, so answerWait_ has to be at least 1 ms; the cast cuts
        // off fractions.
        const WParam giveUp =
            kind_ == Kind::Sender
                ? static_cast<WParam>(
                      std::chrono::duration_cast<std::chrono::milliseconds>(host_.answerWait_)
                          .count())
                : 0;
        if (!asker_.post(ready, giveUp, target_.handle().toLParam())) {
            Close();
            return false;
        }
        return true;
    }
    // The host drops closed windows by this when its next message arrives; a window closes inside
    // its own handler and must not be destroyed there.
    bool closed() const { return target_.isClosed(); }

    // Cancels what this window's sender does, as a user would: the job in
    // progress through its progress window (the connection is reset, so the
    // printer drops it), a wait for the printer through the printer-error
    // window; the question about the next file is answered No from now on.
    void Interrupt() {
        if (kind_ == Kind::Progress) {
            asker_.post(WM_PRN_CANCEL);
        } else if (kind_ == Kind::Sender && visible_) {
            asker_.post(WM_PRN_CANCEL_REST);
        }
    }

private:
    const std::string& printer() const { return progress_.printer; }

    void OnMessage(const Message& message) {
        switch (kind_) {
        case Kind::Result:
            OnResultMessage(message);
            break;
        case Kind::Sender:
            OnSenderMessage(message);
            break;
        case Kind::Progress:
            OnProgressMessage(message);
            break;
        }
    }

    void OnResultMessage(const Message& message) {
        if (message.id == WM_PRN_RESULT) {
            // The record belongs to the temporary and is freed once the call returns, so the
            // report must copy what it keeps.
            host_.report_.Result(*TakeOwned<PrintResult>(message));
        } else if (message.id == WM_PRN_ALL_DONE || message.id == WM_PRN_CLOSE_WINDOW) {
            // The report hears of the end first and the run last, when this target already takes
            // no more messages. Results still queued behind this message are freed by Close
            // without being reported.
            host_.report_.RunEnded();
            Close();
            asker_.post(WM_PRN_RESULT_CLOSED);
        }
    }

    void OnSenderMessage(const Message& message) {
        switch (message.id) {
        case WM_PRN_SENDER_TEXT:
            // Only remembered: the next WM_PRN_SENDER_SHOW reports it, so the text has to come
            // before the show.
            text_ = static_cast<SenderText>(message.wParam);
            break;
        case WM_PRN_SENDER_SHOW:
            visible_ = true;
            if (host_.interrupted_) {
                asker_.post(WM_PRN_CANCEL_REST);
                break;
            }
            // The sender says how long it goes on trying by itself.
            host_.report_.PrinterWaiting(printer(), text_,
                                         message.wParam != 0
                                             ? std::chrono::milliseconds(message.wParam)
                                             : host_.answerWait_);
            break;
        case WM_PRN_SENDER_HIDE:
            visible_ = false;
            break;
        case WM_PRN_SENDER_GAVE_UP:
            host_.report_.PrinterGivenUp(printer());
            break;
        case WM_PRN_ASK_NEXT_FILE:
            // Nobody to ask: go on with the next file unless interrupted.
            asker_.post(WM_PRN_NEXT_FILE_ANSWER, host_.interrupted_ ? 0 : 1);
            break;
        case WM_PRN_CLOSE_WINDOW:
            Close();
            break;
        default:
            break;
        }
    }

    void OnProgressMessage(const Message& message) {
        switch (message.id) {
        case WM_PRN_FILE_NAME:
            // The entry is only read here, not freed, so it must stay valid until this message is
            // handled. The counts restart so that the new file is not reported with the last one's
            // bytes.
            if (message.wParam != 0) {
                progress_.file =
                    FileNameOf(reinterpret_cast<const FileEntry*>(message.wParam)->view());
                progress_.sent = progress_.total = 0;
            }
            break;
        case WM_PRN_PROGRESS:
            progress_.total = static_cast<std::uint64_t>(message.wParam);
            progress_.sent = static_cast<std::uint64_t>(message.lParam);
            break;
        case WM_PRN_FINISHED:
        case WM_PRN_CANCEL:
            // The end state goes out as the last report, before the target closes; returning here
            // avoids a second report below.
            progress_.end = message.id == WM_PRN_FINISHED ? ProgressState::End::Finished
                                                          : ProgressState::End::Cancelled;
            host_.report_.Progress(slot_, progress_);
            Close();
            return;
        default:
            return;
        }
        host_.report_.Progress(slot_, progress_);
    }

    // May run twice, from a handler and again from the destructor. Closing hands back the
    // undelivered messages, whose records would otherwise leak.
    void Close() {
        if (!target_.isClosed()) {
            FreeWindowMessages(target_.close());
        }
    }

    CHeadlessWindowHost& host_;
    Kind kind_;
    TargetHandle asker_;
    std::int32_t slot_;
    ProgressState progress_;
    SenderText text_ = SenderText::PrinterBusy;
    bool visible_ = false;
    // Declared last, so it is built after and destroyed before the members its handler uses.
    MessageTarget target_;
};

CHeadlessWindowHost::CHeadlessWindowHost(MessageLoop& loop, HeadlessReport& report,
                                         Clock::Duration answerWait,
                                         const std::atomic<bool>* interrupt)
    : loop_(loop), report_(report), answerWait_(answerWait), interrupt_(interrupt),
      target_(loop, [this](const Message& m) { OnMessage(m); }) {
    // Without a flag no timer runs, which is why the timer case can load interrupt_ unchecked.
    if (interrupt_ != nullptr) {
        target_.setTimer(kInterruptTimer, kInterruptPoll);
    }
}

CHeadlessWindowHost::~CHeadlessWindowHost() {
    // Closes the host's own target first, so no further window can open, then the windows, which
    // still refer to this host.
    FreeWindowMessages(target_.close());
    windows_.clear();
}

void CHeadlessWindowHost::OnMessage(const Message& message) {
    std::erase_if(windows_, [](const auto& window) { return window->closed(); });
    std::unique_ptr<Window> window;
    switch (message.id) {
    case WM_TIMER:
        if (message.wParam == kInterruptTimer && !interrupted_ && interrupt_->load()) {
            // Latched before the windows are told: the flag is not read again, and from here on a
            // show is answered with a cancel and a next-file question with No.
            interrupted_ = true;
            target_.killTimer(kInterruptTimer);
            report_.Interrupted();
            for (const auto& open : windows_) {
                open->Interrupt();
            }
        }
        return;
    case WM_PRN_OPEN_RESULT_WINDOW:
        window = std::make_unique<Window>(*this, Window::Kind::Result,
                                          TargetHandle::fromLParam(message.lParam), "", -1);
        break;
    case WM_PRN_OPEN_SENDER_WINDOW: {
        const auto start = TakeOwned<SenderWindowStart>(message);
        window = std::make_unique<Window>(*this, Window::Kind::Sender, start->sender,
                                          start->printerText, -1);
        break;
    }
    case WM_PRN_OPEN_PROGRESS_WINDOW: {
        const auto start = TakeOwned<ProgressStart>(message);
        window = std::make_unique<Window>(*this, Window::Kind::Progress, start->sender,
                                          start->printerText, start->ordinal);
        break;
    }
    default:
        return;
    }
    if (window->Announce()) {
        // A sender that starts after the interrupt is stopped at once.
        if (interrupted_) {
            // Matters for a progress window, whose cancel follows its ready message; a new
            // printer-error window is not visible yet and is cancelled when it wants to show.
            window->Interrupt();
        }
        windows_.push_back(std::move(window));
    }
}

CHeadlessPrintWindows::CHeadlessPrintWindows(HeadlessReport& report, Clock::Duration answerWait,
                                             const std::atomic<bool>* interrupt, Clock& clock)
    : thread_(clock) {
    // Start returns once the host exists, so handle() can be posted to right after construction;
    // if no thread can be made, it stays the empty handle.
    thread_.Start([&report, answerWait, interrupt](MessageLoop& loop) {
        return std::make_unique<CHeadlessWindowHost>(loop, report, answerWait, interrupt);
    });
}

} // namespace tsr
