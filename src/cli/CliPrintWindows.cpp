#include "cli/CliPrintWindows.h"

#include "platform/FileNames.h"
#include "platform/PrintableText.h"
#include "platform/Utf8.h"
#include "print/PrintMessages.h"
#include "print/StandInWindows.h"

#include <algorithm>

namespace tsr::cli {
namespace {

constexpr std::size_t kBarCells = 20;
constexpr auto kRedrawPause = std::chrono::milliseconds(100);
constexpr auto kInterruptPoll = std::chrono::milliseconds(50);
constexpr TimerId kInterruptTimer = 1;

std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return EscapeControl(text);
}

} // namespace

std::string ProgressBarLine(const BarState& bar, std::size_t width) {
    std::string state;
    switch (bar.end) {
    case BarState::End::Finished:
        state = "done";
        break;
    case BarState::End::Cancelled:
        state = "cancelled";
        break;
    case BarState::End::Running: {
        // Nothing known yet counts as nothing sent.
        const std::uint64_t total = std::max<std::uint64_t>(bar.total, 1);
        const std::uint64_t sent = bar.total == 0 ? 0 : std::min(bar.sent, total);
        const auto cells = static_cast<std::size_t>(sent * kBarCells / total);
        state = "[" + std::string(cells, '#') + std::string(kBarCells - cells, '-') + "] " +
                std::to_string(sent * 100 / total) + "%";
        break;
    }
    }
    std::string line = OneLine(bar.printer) + "  " + OneLine(bar.file);
    // The state stays whole; the names give way.
    const std::size_t room = width > state.size() + 2 ? width - state.size() - 2 : 0;
    line = std::string(Utf8Prefix(line, room));
    return line + "  " + state;
}

ProgressBoard::ProgressBoard(bool bars, std::size_t width, TerminalWriter write)
    : bars_(bars), width_(std::max<std::size_t>(width, 40)), write_(std::move(write)) {}

void ProgressBoard::Update(std::int32_t slot, const BarState& bar) {
    if (!bars_ || slot < 0 || slot >= MAX_PRINTERS) {
        return;
    }
    const auto index = static_cast<std::size_t>(slot);
    if (states_.size() <= index) {
        states_.resize(index + 1);
    }
    states_[index] = bar;
    const auto now = std::chrono::steady_clock::now();
    if (bar.end != BarState::End::Running || now - lastDraw_ >= kRedrawPause) {
        lastDraw_ = now;
        Erase();
        Draw();
    }
}

void ProgressBoard::Note(std::string_view line) {
    Erase();
    write_(EscapeControl(line) + "\n");
    Draw();
}

void ProgressBoard::Close() {
    if (bars_ && drawn_ > 0) {
        Erase();
        Draw();
    }
    drawn_ = 0;
    bars_ = false;
}

void ProgressBoard::Erase() {
    if (drawn_ > 0) {
        // Up to the first bar's line, then clear to the end of the screen.
        write_("\x1B[" + std::to_string(drawn_) + "A\r\x1B[J");
        drawn_ = 0;
    }
}

void ProgressBoard::Draw() {
    if (!bars_) {
        return;
    }
    std::string text;
    for (const BarState& bar : states_) {
        // One column short of the width: a full line would wrap on some terminals.
        text += ProgressBarLine(bar, width_ - 1) + "\n";
    }
    drawn_ = states_.size();
    write_(text);
}

// One window of any kind, on the host's loop.
class CCliPrintWindows::Host final : public CWindowHostThread::Host {
public:
    Host(MessageLoop& loop, CCliPrintWindows& owner)
        : loop_(loop), owner_(owner), target_(loop, [this](const Message& m) { OnMessage(m); }) {
        if (owner_.interrupt_ != nullptr) {
            target_.setTimer(kInterruptTimer, kInterruptPoll);
        }
    }
    ~Host() override {
        FreeWindowMessages(target_.close());
        windows_.clear();
    }

    TargetHandle handle() const override { return target_.handle(); }

private:
    class Window {
    public:
        enum class Kind { Result, Sender, Progress };
        Window(Host& host, Kind kind, TargetHandle asker, std::string printer, std::int32_t slot)
            : host_(host), kind_(kind), asker_(asker), slot_(slot),
              target_(host.loop_, [this](const Message& m) { OnMessage(m); }) {
            bar_.printer = std::move(printer);
        }
        ~Window() { Close(); }

        bool Announce() {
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

        // Cancels what this window's sender does, as a user would: the job in
        // progress through its progress window (the connection is reset, so
        // the printer drops it), a wait for the printer through the
        // printer-error window; the question about the next file is answered No.
        void Interrupt() {
            if (kind_ == Kind::Progress) {
                asker_.post(WM_PRN_CANCEL);
            } else if (kind_ == Kind::Sender && visible_) {
                target_.killTimer(kAnswerTimer);
                asker_.post(WM_PRN_CANCEL_REST);
            }
        }

    private:
        static constexpr TimerId kAnswerTimer = 1;

        ProgressBoard& board() { return *host_.owner_.board_; }

        void OnMessage(const Message& message) {
            switch (kind_) {
            case Kind::Result:
                OnResult(message);
                break;
            case Kind::Sender:
                OnSender(message);
                break;
            case Kind::Progress:
                OnProgress(message);
                break;
            }
        }

        void OnResult(const Message& message) {
            if (message.id == WM_PRN_RESULT) {
                const auto result = TakeOwned<PrintResult>(message);
                std::lock_guard lock(host_.owner_.shared_.mutex);
                host_.owner_.shared_.results.push_back(*result);
            } else if (message.id == WM_PRN_ALL_DONE || message.id == WM_PRN_CLOSE_WINDOW) {
                board().Close();
                Close();
                asker_.post(WM_PRN_RESULT_CLOSED);
            }
        }

        void OnSender(const Message& message) {
            switch (message.id) {
            case WM_PRN_SENDER_TEXT:
                text_ = static_cast<SenderText>(message.wParam);
                break;
            case WM_PRN_SENDER_SHOW: {
                const auto seconds =
                    std::chrono::duration_cast<std::chrono::seconds>(host_.owner_.answerWait_);
                visible_ = true;
                if (host_.interrupted_) {
                    asker_.post(WM_PRN_CANCEL_REST);
                    break;
                }
                board().Note(bar_.printer + ": " + std::string(SenderTextLine(text_)) +
                             "; giving up in " + std::to_string(seconds.count()) + " s");
                target_.setTimer(kAnswerTimer, host_.owner_.answerWait_);
                break;
            }
            case WM_PRN_SENDER_HIDE:
                target_.killTimer(kAnswerTimer);
                visible_ = false;
                break;
            case WM_PRN_ASK_NEXT_FILE:
                asker_.post(WM_PRN_NEXT_FILE_ANSWER, host_.interrupted_ ? 0 : 1);
                break;
            case WM_PRN_CLOSE_WINDOW:
                Close();
                break;
            case WM_TIMER:
                if (message.wParam == kAnswerTimer) {
                    target_.killTimer(kAnswerTimer);
                    board().Note(bar_.printer + ": no answer from the printer; cancelled");
                    asker_.post(WM_PRN_CANCEL_REST);
                }
                break;
            default:
                break;
            }
        }

        void OnProgress(const Message& message) {
            switch (message.id) {
            case WM_PRN_FILE_NAME:
                if (message.wParam != 0) {
                    bar_.file =
                        FileNameOf(reinterpret_cast<const FileEntry*>(message.wParam)->view());
                    bar_.sent = bar_.total = 0;
                }
                break;
            case WM_PRN_PROGRESS:
                bar_.total = static_cast<std::uint64_t>(message.wParam);
                bar_.sent = static_cast<std::uint64_t>(message.lParam);
                break;
            case WM_PRN_FINISHED:
            case WM_PRN_CANCEL:
                bar_.end = message.id == WM_PRN_FINISHED ? BarState::End::Finished
                                                         : BarState::End::Cancelled;
                board().Update(slot_, bar_);
                Close();
                return;
            default:
                return;
            }
            board().Update(slot_, bar_);
        }

        void Close() {
            if (!target_.isClosed()) {
                FreeWindowMessages(target_.close());
            }
        }

        Host& host_;
        Kind kind_;
        TargetHandle asker_;
        std::int32_t slot_;
        BarState bar_;
        SenderText text_ = SenderText::PrinterBusy;
        bool visible_ = false;
        MessageTarget target_;
    };

    void OnMessage(const Message& message) {
        std::erase_if(windows_, [](const auto& window) { return window->closed(); });
        std::unique_ptr<Window> window;
        switch (message.id) {
        case WM_TIMER:
            if (message.wParam == kInterruptTimer && !interrupted_ && owner_.interrupt_->load()) {
                interrupted_ = true;
                target_.killTimer(kInterruptTimer);
                owner_.board_->Note("interrupted: cancelling");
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
                window->Interrupt();
            }
            windows_.push_back(std::move(window));
        }
    }

    MessageLoop& loop_;
    CCliPrintWindows& owner_;
    bool interrupted_ = false;
    std::vector<std::unique_ptr<Window>> windows_;
    MessageTarget target_;
};

CCliPrintWindows::CCliPrintWindows(std::unique_ptr<ProgressBoard> board, Clock::Duration answerWait,
                                   const std::atomic<bool>* interrupt)
    : board_(std::move(board)), answerWait_(answerWait), interrupt_(interrupt) {
    thread_.Start([this](MessageLoop& loop) { return std::make_unique<Host>(loop, *this); });
}

CCliPrintWindows::~CCliPrintWindows() = default;

std::vector<PrintResult> CCliPrintWindows::results() const {
    std::lock_guard lock(shared_.mutex);
    return shared_.results;
}

} // namespace tsr::cli
