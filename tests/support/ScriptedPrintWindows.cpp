/*
 * Plays the GUI side of a print run on a thread of its own. ScriptedHost takes the requests to
 * open windows, makes a ScriptedWindow for each and has it announce its handle to the asker, which
 * can then post to the window directly. The windows write what they receive into the records of
 * ScriptedPrintWindows, guarded by its mutex_, and the test reads copies of them. Handled messages
 * are counted so that Settle can tell whether anything happened. ResultCollector does the result
 * window's part alone, on a loop the caller supplies.
 */
#include "support/ScriptedPrintWindows.h"

namespace tsr::test {

// ---- result collector ----

ResultCollector::ResultCollector(MessageLoop& loop)
    : target_(loop, [this](const Message& message) { OnMessage(message); }) {}

ResultCollector::~ResultCollector() {
    Close();
}

// Runs on the loop's thread, hence the lock against readers on other threads.
void ResultCollector::OnMessage(const Message& message) {
    std::lock_guard lock(mutex_);
    if (message.id == WM_PRN_RESULT) {
        results_.push_back(*TakeOwned<PrintResult>(message));
    } else if (message.id == WM_PRN_ALL_DONE) {
        allDone_ = message.wParam;
    }
}

// close() hands back the messages that were never delivered. Results among them still own their
// PrintResult, so each is taken and dropped here; they do not appear in results().
void ResultCollector::Close() {
    for (const Message& message : target_.close()) {
        if (message.id == WM_PRN_RESULT) {
            TakeOwned<PrintResult>(message);
        }
    }
}

std::vector<PrintResult> ResultCollector::results() const {
    std::lock_guard lock(mutex_);
    return results_;
}

std::vector<std::uint16_t> ResultCollector::codes() const {
    std::vector<std::uint16_t> codes;
    // results() takes the lock itself. Holding mutex_ around this call would deadlock, as
    // std::mutex is not recursive.
    for (const PrintResult& result : results()) {
        codes.push_back(result.resultCode);
    }
    return codes;
}

std::optional<WParam> ResultCollector::allDone() const {
    std::lock_guard lock(mutex_);
    return allDone_;
}

std::vector<Message> ProgressRecord::of(MessageId id) const {
    std::vector<Message> found;
    for (const Message& message : messages) {
        if (message.id == id) {
            found.push_back(message);
        }
    }
    return found;
}

// ---- the windows ----

// One window of any kind, on the windows' loop.
class ScriptedWindow {
public:
    enum class Kind { Result, Sender, Progress };

    ScriptedWindow(ScriptedPrintWindows& owner, MessageLoop& loop, Kind kind, TargetHandle asker,
                   std::size_t index)
        : owner_(owner), kind_(kind), asker_(asker), index_(index),
          target_(loop, [this](const Message& message) { OnMessage(message); }) {}
    ~ScriptedWindow() { Close(); }

    // False when the asker is gone: the window then closes at once.
    bool Announce() {
        // The ready message carries the window's own handle in lParam. For a sender window wParam
        // is the give-up time in milliseconds, so SetGiveUp(200ms) sends 200; the other kinds send
        // 0.
        const MessageId ready = kind_ == Kind::Result   ? WM_PRN_RESULT_READY
                                : kind_ == Kind::Sender ? WM_PRN_SENDER_WINDOW_READY
                                                        : WM_PRN_PROGRESS_READY;
        WParam giveUp = 0;
        {
            // The handle is in the record before the asker hears of the window. The lock ends
            // before the post, because Close() below takes the same mutex.
            std::lock_guard lock(owner_.mutex_);
            if (kind_ == Kind::Progress) {
                owner_.progress_[index_].window = target_.handle();
            } else if (kind_ == Kind::Sender) {
                giveUp = static_cast<WParam>(owner_.giveUp_.count());
            }
        }
        if (asker_.post(ready, giveUp, target_.handle().toLParam())) {
            return true;
        }
        Close();
        return false;
    }

private:
    void OnMessage(const Message& message) {
        {
            // The handlers run under this lock and only set closeNow_. Closing waits until the
            // lock is released, since Close() locks the mutex again.
            std::lock_guard lock(owner_.mutex_);
            switch (kind_) {
            case Kind::Result:
                OnResultMessage(message);
                break;
            case Kind::Sender:
                OnSenderMessage(message);
                break;
            case Kind::Progress:
                owner_.progress_[index_].messages.push_back(message);
                break;
            }
        }
        if (closeNow_) {
            Close();
            // Posted after Close(), so that the asker hears of the closing only when the window no
            // longer takes messages.
            if (kind_ == Kind::Result) {
                asker_.post(WM_PRN_RESULT_CLOSED);
            }
        }
        // Counted last, when the records, answers and closing that belong to this message are
        // done.
        std::lock_guard lock(owner_.mutex_);
        ++owner_.handled_;
    }

    // Under the owner's lock.
    void OnResultMessage(const Message& message) {
        if (message.id == WM_PRN_RESULT) {
            owner_.results_.push_back(*TakeOwned<PrintResult>(message));
        } else if (message.id == WM_PRN_ALL_DONE) {
            // The auto-close time is only recorded; the window does not wait for it but closes
            // right after this message.
            owner_.allDone_ = message.wParam;
            closeNow_ = true;
        } else if (message.id == WM_PRN_CLOSE_WINDOW) {
            closeNow_ = true;
        }
    }

    // Under the owner's lock.
    void OnSenderMessage(const Message& message) {
        // Looked up by index each time: senders_ may reallocate when another sender window opens,
        // which would leave a stored reference dangling.
        SenderWindowRecord& record = owner_.senders_[index_];
        switch (message.id) {
        case WM_PRN_SENDER_TEXT:
            record.text = static_cast<SenderText>(message.wParam);
            break;
        case WM_PRN_SENDER_SHOW:
            record.visible = true;
            // The event names the text set last. Without a WM_PRN_SENDER_TEXT before it, the
            // record's default gives "show printer-busy".
            record.events.push_back(record.text == SenderText::CommunicationError
                                        ? "show communication-error"
                                        : "show printer-busy");
            break;
        case WM_PRN_SENDER_HIDE:
            record.visible = false;
            record.events.push_back("hide");
            break;
        case WM_PRN_SENDER_GAVE_UP:
            record.events.push_back("gave up");
            break;
        case WM_PRN_ASK_NEXT_FILE:
            record.events.push_back("ask");
            ++record.questions;
            // All sender windows draw on one queue, in the order their questions arrive. With
            // {true, false} queued, the first question is answered with 1 and the second with 0,
            // whichever windows ask; a third gets no answer from here.
            if (!owner_.answers_.empty()) {
                const bool yes = owner_.answers_.front();
                owner_.answers_.pop_front();
                record.sender.post(WM_PRN_NEXT_FILE_ANSWER, yes ? 1 : 0);
            }
            break;
        case WM_PRN_CLOSE_WINDOW:
            closeNow_ = true;
            break;
        default:
            break;
        }
    }

    // Can be reached twice, by a close message or a failed Announce() and again from the
    // destructor; the second call returns at once. The caller must not hold the owner's mutex.
    // Undelivered messages are freed without reaching the records.
    void Close() {
        if (target_.isClosed()) {
            return;
        }
        const auto undelivered = target_.close();
        std::lock_guard lock(owner_.mutex_);
        if (kind_ == Kind::Sender) {
            owner_.senders_[index_].ended = true;
            owner_.senders_[index_].visible = false;
        } else if (kind_ == Kind::Progress) {
            owner_.progress_[index_].ended = true;
        }
        FreeWindowMessages(undelivered);
    }

    ScriptedPrintWindows& owner_;
    Kind kind_;
    TargetHandle asker_;
    std::size_t index_;
    bool closeNow_ = false;
    // Last member, so that everything its callback reads is initialised before a message can
    // arrive.
    MessageTarget target_;
};

// Makes the windows on request; owns them until the windows' thread ends.
class ScriptedHost final : public CWindowHostThread::Host {
public:
    ScriptedHost(ScriptedPrintWindows& owner, MessageLoop& loop)
        : owner_(owner), loop_(loop),
          target_(loop, [this](const Message& message) { OnMessage(message); }) {}
    // Requests still queued may own their start data and are freed here. windows_ is destroyed
    // afterwards, and windows still open then mark their records as ended, so the owner's records
    // and mutex must outlive the host.
    ~ScriptedHost() override { FreeWindowMessages(target_.close()); }

    TargetHandle handle() const override { return target_.handle(); }

private:
    void OnMessage(const Message& message) {
        std::unique_ptr<ScriptedWindow> window;
        switch (message.id) {
        case WM_PRN_OPEN_RESULT_WINDOW: {
            std::lock_guard lock(owner_.mutex_);
            ++owner_.resultWindows_;
            // Result windows have no record of their own; they share results_ and allDone_, and
            // the index 0 goes unread.
            window = std::make_unique<ScriptedWindow>(owner_, loop_, ScriptedWindow::Kind::Result,
                                                      TargetHandle::fromLParam(message.lParam), 0);
            break;
        }
        case WM_PRN_OPEN_SENDER_WINDOW: {
            const auto start = TakeOwned<SenderWindowStart>(message);
            std::lock_guard lock(owner_.mutex_);
            SenderWindowRecord record;
            record.sender = start->sender;
            record.printerText = start->printerText;
            // The record goes in first, so the window's index is its position: the first sender
            // window gets 0, the second 1. sender() and Answer() take the same numbers.
            owner_.senders_.push_back(record);
            window = std::make_unique<ScriptedWindow>(owner_, loop_, ScriptedWindow::Kind::Sender,
                                                      start->sender, owner_.senders_.size() - 1);
            break;
        }
        case WM_PRN_OPEN_PROGRESS_WINDOW: {
            const auto start = TakeOwned<ProgressStart>(message);
            std::lock_guard lock(owner_.mutex_);
            ProgressRecord record;
            record.start = *start;
            owner_.progress_.push_back(record);
            window = std::make_unique<ScriptedWindow>(owner_, loop_, ScriptedWindow::Kind::Progress,
                                                      start->sender, owner_.progress_.size() - 1);
            break;
        }
        default:
            break;
        }
        // Outside the locks of the cases above, because Announce() takes the mutex itself. When
        // the asker is gone the window is dropped, but its record stays.
        if (window && window->Announce()) {
            // A closed window stays in the list until the host goes. It closes from inside its own
            // message callback, where destroying it would pull the object from under the running
            // code.
            windows_.push_back(std::move(window));
        }
        std::lock_guard lock(owner_.mutex_);
        ++owner_.handled_;
    }

    ScriptedPrintWindows& owner_;
    MessageLoop& loop_;
    std::vector<std::unique_ptr<ScriptedWindow>> windows_;
    MessageTarget target_;
};

ScriptedPrintWindows::ScriptedPrintWindows() {
    thread_.Start(
        [this](MessageLoop& loop) { return std::make_unique<ScriptedHost>(*this, loop); });
}

ScriptedPrintWindows::~ScriptedPrintWindows() = default;

bool ScriptedPrintWindows::Settle() {
    // Called without the lock, since the windows need mutex_ to handle the messages being waited
    // for.
    thread_.Settle();
    std::lock_guard lock(mutex_);
    // With handled_ at 7 and settled_ at 4 this gives true and moves settled_ to 7; a next call
    // with nothing new gives false.
    const bool handled = handled_ != settled_;
    settled_ = handled_;
    return handled;
}

namespace {

// The factory's caller owns what it gets. This wrapper only passes the handle on, so destroying it
// after a run leaves the windows and their records in place.
class LentWindows final : public IPrintWindows {
public:
    explicit LentWindows(IPrintWindows& windows) : windows_(windows) {}
    TargetHandle handle() const override { return windows_.handle(); }

private:
    IPrintWindows& windows_;
};

} // namespace

PrintWindowsFactory ScriptedPrintWindows::Factory() {
    // The factory captures `this`, so it must not be called after these windows are gone. Each
    // call replaces the kit kept from the call before.
    return [this](const PrintWindowKit& kit) {
        std::lock_guard lock(mutex_);
        kit_ = kit;
        return std::make_unique<LentWindows>(*this);
    };
}

std::optional<PrintWindowKit> ScriptedPrintWindows::kit() const {
    std::lock_guard lock(mutex_);
    return kit_;
}

void ScriptedPrintWindows::QueueAnswers(std::vector<bool> answers) {
    std::lock_guard lock(mutex_);
    // Added behind the answers still waiting. A question already open is not answered by this.
    answers_.insert(answers_.end(), answers.begin(), answers.end());
}

void ScriptedPrintWindows::Answer(std::size_t sender, bool yes) {
    std::lock_guard lock(mutex_);
    // Goes straight to the sender and leaves the queued answers alone. at() throws
    // std::out_of_range when no such window has been opened yet.
    senders_.at(sender).sender.post(WM_PRN_NEXT_FILE_ANSWER, yes ? 1 : 0);
}

std::vector<SenderWindowRecord> ScriptedPrintWindows::senders() const {
    std::lock_guard lock(mutex_);
    return senders_;
}

SenderWindowRecord ScriptedPrintWindows::sender(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return senders_.at(index);
}

std::vector<ProgressRecord> ScriptedPrintWindows::progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

ProgressRecord ScriptedPrintWindows::progressOf(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return progress_.at(index);
}

std::vector<PrintResult> ScriptedPrintWindows::results() const {
    std::lock_guard lock(mutex_);
    return results_;
}

std::optional<WParam> ScriptedPrintWindows::allDone() const {
    std::lock_guard lock(mutex_);
    return allDone_;
}

int ScriptedPrintWindows::resultWindowsStarted() const {
    std::lock_guard lock(mutex_);
    return resultWindows_;
}

} // namespace tsr::test
