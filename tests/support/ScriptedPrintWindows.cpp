#include "support/ScriptedPrintWindows.h"

#include <future>

namespace tsr::test {

// ---- result collector ----

ResultCollector::ResultCollector(MessageLoop& loop)
    : target_(loop, [this](const Message& message) { OnMessage(message); }) {}

ResultCollector::~ResultCollector() {
    Close();
}

void ResultCollector::OnMessage(const Message& message) {
    std::lock_guard lock(mutex_);
    if (message.id == WM_PRN_RESULT) {
        results_.push_back(*TakeOwned<PrintResult>(message));
    } else if (message.id == WM_PRN_ALL_DONE) {
        allDone_ = message.wParam;
    }
}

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

class ScriptedResultWindow final : public IResultWindow {
public:
    explicit ScriptedResultWindow(ScriptedPrintWindows& owner) : owner_(owner) {}
    ~ScriptedResultWindow() override {
        thread_.quit();
        thread_.join();
    }

    bool Start() {
        std::promise<TargetHandle> ready;
        auto handle = ready.get_future();
        const bool started = thread_.start([this, &ready](MessageLoop& loop) {
            const TargetHandle thread = loop.threadHandle();
            MessageTarget window(loop, [this, thread](const Message& message) {
                std::lock_guard lock(owner_.mutex_);
                if (message.id == WM_PRN_RESULT) {
                    owner_.results_.push_back(*TakeOwned<PrintResult>(message));
                } else if (message.id == WM_PRN_ALL_DONE) {
                    owner_.allDone_ = message.wParam;
                    thread.post(WM_QUIT);
                }
            });
            ready.set_value(window.handle());
            loop.run();
            for (const Message& message : window.close()) {
                if (message.id == WM_PRN_RESULT) {
                    TakeOwned<PrintResult>(message);
                }
            }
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
    ScriptedPrintWindows& owner_;
    WorkerThread thread_;
    TargetHandle handle_;
};

class ScriptedSenderWindow final : public ISenderWindow {
public:
    ScriptedSenderWindow(ScriptedPrintWindows& owner, std::size_t index)
        : owner_(owner), index_(index) {}
    ~ScriptedSenderWindow() override {
        std::lock_guard lock(owner_.mutex_);
        record().ended = true;
        record().visible = false;
    }

    void SetMessage(SenderText text) override {
        std::lock_guard lock(owner_.mutex_);
        record().text = text;
    }
    void Show() override {
        std::lock_guard lock(owner_.mutex_);
        record().visible = true;
        record().events.push_back(record().text == SenderText::CommunicationError
                                      ? "show communication-error"
                                      : "show printer-busy");
    }
    void Hide() override {
        std::lock_guard lock(owner_.mutex_);
        record().visible = false;
        record().events.push_back("hide");
    }
    void AskNextFile() override {
        std::lock_guard lock(owner_.mutex_);
        record().events.push_back("ask");
        ++record().questions;
        if (!owner_.answers_.empty()) {
            const bool yes = owner_.answers_.front();
            owner_.answers_.pop_front();
            record().sender.post(WM_PRN_NEXT_FILE_ANSWER, yes ? 1 : 0);
        }
    }

private:
    SenderWindowRecord& record() { return owner_.senders_[index_]; }
    ScriptedPrintWindows& owner_;
    std::size_t index_;
};

class ScriptedProgressWindow final : public IProgressWindow {
public:
    ScriptedProgressWindow(ScriptedPrintWindows& owner, MessageLoop& loop, std::size_t index)
        : owner_(owner), index_(index),
          target_(loop, [this](const Message& message) { OnMessage(message); }) {}
    // What was posted but not handled yet counts as received: a real window
    // lives on after its sender.
    ~ScriptedProgressWindow() override {
        const auto undelivered = target_.close();
        std::lock_guard lock(owner_.mutex_);
        auto& record = owner_.progress_[index_];
        record.messages.insert(record.messages.end(), undelivered.begin(), undelivered.end());
        record.ended = true;
    }

    void Announce(TargetHandle sender) {
        sender.post(WM_PRN_PROGRESS_READY, 0, target_.handle().toLParam());
    }
    bool WaitEnded(Clock::Duration) override { return true; }

private:
    void OnMessage(const Message& message) {
        std::lock_guard lock(owner_.mutex_);
        owner_.progress_[index_].messages.push_back(message);
    }

    ScriptedPrintWindows& owner_;
    std::size_t index_;
    MessageTarget target_;
};

void ScriptedPrintWindows::QueueAnswers(std::vector<bool> answers) {
    std::lock_guard lock(mutex_);
    answers_.insert(answers_.end(), answers.begin(), answers.end());
}

void ScriptedPrintWindows::Answer(std::size_t sender, bool yes) {
    std::lock_guard lock(mutex_);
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

std::unique_ptr<IResultWindow> ScriptedPrintWindows::StartResultWindow(std::int32_t) {
    {
        std::lock_guard lock(mutex_);
        ++resultWindows_;
    }
    auto window = std::make_unique<ScriptedResultWindow>(*this);
    if (!window->Start()) {
        return nullptr;
    }
    return window;
}

std::unique_ptr<ISenderWindow>
ScriptedPrintWindows::CreateSenderWindow(MessageLoop&, const SenderWindowStart& start) {
    std::lock_guard lock(mutex_);
    SenderWindowRecord record;
    record.sender = start.sender;
    record.printerText = start.printerText;
    senders_.push_back(record);
    return std::make_unique<ScriptedSenderWindow>(*this, senders_.size() - 1);
}

std::unique_ptr<IProgressWindow>
ScriptedPrintWindows::StartProgressWindow(MessageLoop& senderLoop, const ProgressStart& start) {
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        ProgressRecord record;
        record.start = start;
        progress_.push_back(record);
        index = progress_.size() - 1;
    }
    auto window = std::make_unique<ScriptedProgressWindow>(*this, senderLoop, index);
    window->Announce(start.sender);
    return window;
}

} // namespace tsr::test
