/*
 * Plays both sides of a print sender in memory: a printer behind links, and files behind page
 * readers, each made by a factory. A link keeps its own connection state, while the switches and
 * received bytes sit in the shared printer under one mutex. Opening a link starts a new connection
 * record, normally followed by a ready message; blocks are then appended to that record or turned
 * away as the switches say. A link told to wait registers itself with the printer, so lifting the
 * hold can post the next ready message. Readers work on their own copy of a file and add to a
 * shared count per path.
 */
#include "support/FakePrintPeers.h"

#include "print/PrintMessages.h"

#include <algorithm>
#include <cstring>

namespace tsr::test {

class FakeLink final : public IPrinterLink {
public:
    FakeLink(FakePrinter& printer, TargetHandle notify, bool local, std::string serial)
        : printer_(printer), notify_(notify), local_(local), serial_(std::move(serial)) {}
    ~FakeLink() override {
        std::lock_guard lock(printer_.mutex_);
        // Resume and HoldJobs call through this pointer from another thread, so a dying link must
        // clear it under the lock or they would reach a destroyed object.
        if (printer_.live_ == this) {
            printer_.live_ = nullptr;
        }
        connection_.reset();
    }

    bool Open() override {
        std::lock_guard lock(printer_.mutex_);
        printer_.openTimes_.push_back(printer_.clock_.now());
        // An attempt while the printer is off also uses up one counted failure. After FailOpens(2)
        // with the printer on, two calls fail and the third goes on.
        if (printer_.off_ || printer_.openFailures_ > 0) {
            printer_.openFailures_ = std::max(0, printer_.openFailures_ - 1);
            printer_.events_.push_back("open-failed");
            return false;
        }
        // The event is recorded whether or not the serial matches. On a mismatch the link returns
        // before Connect, so no connection record and no ready message come from the attempt.
        if (!serial_.empty()) {
            printer_.events_.push_back("serial " + serial_);
            if (printer_.otherPrinter_) {
                otherPrinter_ = true;
                return false;
            }
        }
        printer_.events_.push_back("open");
        Connect();
        return true;
    }
    bool OtherPrinter() const override { return otherPrinter_; }
    PrinterCaps Caps() const override {
        std::lock_guard lock(printer_.mutex_);
        return printer_.caps_;
    }
    std::uint32_t MultiPageValue() override {
        std::lock_guard lock(printer_.mutex_);
        return printer_.multiPage_;
    }
    void BeginFile(int fileIndex, std::string_view) override {
        std::lock_guard lock(printer_.mutex_);
        fileIndex_ = fileIndex;
        printer_.events_.push_back("begin " + std::to_string(fileIndex));
        // A local queue begins a new document after an aborted one.
        if (local_ && !connection_) {
            Connect();
        }
    }
    // The checks run in a fixed order: no connection, job already complete, reset, stall, and only
    // then acceptance. A lost or stalled block leaves no bytes in the record, so the sender can
    // offer the same block again without doubling it.
    SendOutcome SendBlock(const void* data, std::size_t length, JobBlock block) override {
        std::lock_guard lock(printer_.mutex_);
        if (!connection_) {
            return SendOutcome::Lost;
        }
        // The last block is already recorded, so a repeat after Busy must not append it again. It
        // only asks whether the printer has let go: Busy while jobs are held, Taken afterwards.
        if (lastSent_) {
            return JobTaken();
        }
        std::string& bytes = printer_.connections_[*connection_];
        const bool trailer = block == JobBlock::Last;
        // The limit is tested before appending, so a block is never split. With a limit of 100 and
        // 90 bytes held, a block of 10 is taken and one of 20 is lost whole, leaving 90.
        if ((printer_.resetAfter_ && bytes.size() + length > *printer_.resetAfter_) ||
            (printer_.resetAtTrailer_ && trailer)) {
            busy_ = false;
            printer_.events_.push_back("reset");
            connection_.reset();
            return SendOutcome::Lost;
        }
        if (printer_.stalled_) {
            busy_ = true;
            ++printer_.refused_;
            // Registers this link so that Resume knows whom to tell. Only one link is remembered,
            // and a later refusal or held job replaces it.
            printer_.live_ = this;
            return SendOutcome::Busy;
        }
        bytes.append(static_cast<const char*>(data), length);
        busy_ = false;
        if (printer_.blockTaken_) {
            // Runs with the printer's mutex held, and that mutex is not recursive: the callback
            // must not call the printer's switches or record getters.
            printer_.blockTaken_();
        }
        if (trailer) {
            lastSent_ = true;
            // This reset wins over HoldJobs. The block still counts as Taken and Job() reports
            // both delivered and ended abruptly, but with the connection gone a further block is
            // Lost.
            if (printer_.resetAfterJob_) {
                abrupt_ = true;
                printer_.events_.push_back("reset");
                connection_.reset();
                return SendOutcome::Taken;
            }
            return JobTaken();
        }
        return SendOutcome::Taken;
    }
    // The printer holds every byte of a job whose last block it took.
    JobReport Job() const override {
        std::lock_guard lock(printer_.mutex_);
        JobReport report;
        report.delivered = lastSent_;
        report.endedAbruptly = abrupt_;
        return report;
    }
    bool Busy() const override { return busy_; }
    bool BackToBack() const override {
        std::lock_guard lock(printer_.mutex_);
        return printer_.backToBack_;
    }
    void AbortFile() override {
        std::lock_guard lock(printer_.mutex_);
        printer_.events_.push_back("abort");
        connection_.reset();
        lastSent_ = false;
    }
    void DropConnection() override {
        std::lock_guard lock(printer_.mutex_);
        printer_.events_.push_back("drop");
        connection_.reset();
        lastSent_ = false;
    }
    bool Reconnect() override {
        std::lock_guard lock(printer_.mutex_);
        if (printer_.reconnectFails_ || printer_.off_) {
            printer_.events_.push_back("reconnect-failed");
            return false;
        }
        printer_.events_.push_back("reconnect");
        Connect();
        return true;
    }

    // Called with the printer's lock held.
    void AnnounceReady() {
        // A link that is not waiting gets no message. The busy flag stays set here; the sender's
        // next block settles it.
        if (busy_) {
            notify_.post(WM_PRN_READY, static_cast<WParam>(fileIndex_));
        }
    }

private:
    // Called with the printer's lock held.
    SendOutcome JobTaken() {
        // Busy here means that the job arrived but its connection is still held, unlike a stall,
        // where the block was refused.
        busy_ = printer_.holdsJobs_;
        if (busy_) {
            printer_.live_ = this;
        }
        return busy_ ? SendOutcome::Busy : SendOutcome::Taken;
    }

    // Needs the printer's lock held. Every call adds a new record, so a job resent after Reconnect
    // shows up as a separate connection and the partial bytes of the first stay visible.
    void Connect() {
        busy_ = false;
        lastSent_ = abrupt_ = false;
        // An index rather than a pointer, because adding later connections can move the strings in
        // the vector.
        connection_ = printer_.connections_.size();
        printer_.connections_.emplace_back();
        if (!printer_.connectHangs_) {
            notify_.post(WM_PRN_READY, static_cast<WParam>(fileIndex_));
        }
    }

    FakePrinter& printer_;
    TargetHandle notify_;
    bool local_;
    std::string serial_; // the one the printer must report; empty: not asked
    bool otherPrinter_ = false;
    int fileIndex_ = 0;
    std::optional<std::size_t> connection_;
    bool busy_ = false;
    bool lastSent_ = false;
    bool abrupt_ = false;
};

void FakePrinter::SetOff(bool off) {
    std::lock_guard lock(mutex_);
    off_ = off;
}
void FakePrinter::FailOpens(int count) {
    std::lock_guard lock(mutex_);
    openFailures_ = count;
}
void FakePrinter::SetConnectHangs(bool hangs) {
    std::lock_guard lock(mutex_);
    connectHangs_ = hangs;
}
void FakePrinter::SetReconnectFails(bool fails) {
    std::lock_guard lock(mutex_);
    reconnectFails_ = fails;
}
void FakePrinter::SetStalled(bool stalled) {
    std::lock_guard lock(mutex_);
    stalled_ = stalled;
}
void FakePrinter::SetBackToBack(bool backToBack) {
    std::lock_guard lock(mutex_);
    backToBack_ = backToBack;
}
void FakePrinter::OnBlockTaken(std::function<void()> taken) {
    std::lock_guard lock(mutex_);
    blockTaken_ = std::move(taken);
}
void FakePrinter::ResetAfter(std::optional<std::uint64_t> bytes) {
    std::lock_guard lock(mutex_);
    resetAfter_ = bytes;
}
void FakePrinter::ResetAtTrailer(bool reset) {
    std::lock_guard lock(mutex_);
    resetAtTrailer_ = reset;
}
void FakePrinter::ResetAfterJob(bool reset) {
    std::lock_guard lock(mutex_);
    resetAfterJob_ = reset;
}
void FakePrinter::HoldJobs(bool hold) {
    std::lock_guard lock(mutex_);
    holdsJobs_ = hold;
    // Lifting the hold wakes the registered link, whose repeated last block then returns Taken.
    if (!hold && live_) {
        live_->AnnounceReady();
    }
}
void FakePrinter::SetOtherPrinter(bool other) {
    std::lock_guard lock(mutex_);
    otherPrinter_ = other;
}
void FakePrinter::SetCaps(PrinterCaps caps) {
    std::lock_guard lock(mutex_);
    caps_ = caps;
}
void FakePrinter::SetMultiPageValue(std::uint32_t value) {
    std::lock_guard lock(mutex_);
    multiPage_ = value;
}
void FakePrinter::Resume() {
    std::lock_guard lock(mutex_);
    stalled_ = false;
    if (live_) {
        live_->AnnounceReady();
    }
}

std::vector<std::string> FakePrinter::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}
std::vector<std::string> FakePrinter::jobs() const {
    std::vector<std::string> jobs;
    // Takes no lock itself, since connections() does and a second lock on the same thread would
    // deadlock. That call returns a copy, so moving strings out of it leaves the records intact.
    for (std::string& bytes : connections()) {
        if (!bytes.empty()) {
            jobs.push_back(std::move(bytes));
        }
    }
    return jobs;
}
std::vector<std::string> FakePrinter::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}
std::vector<Clock::TimePoint> FakePrinter::openTimes() const {
    std::lock_guard lock(mutex_);
    return openTimes_;
}
int FakePrinter::refusedBlocks() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

LinkFactory FakePrinter::factory() {
    // The factory and its links keep a reference to this printer, which must outlive them.
    return [this](const PrintTarget& target, MessageLoop&, TargetHandle notify) {
        return std::make_unique<FakeLink>(*this, notify, target.isLocal(),
                                          target.serialNumber.str());
    };
}

// ---- files ----

class FakePageReader final : public IPageReader {
public:
    FakePageReader(FakeFiles& files, std::string path, FakeFile file, std::uint32_t multiPage)
        : files_(files), path_(std::move(path)), file_(std::move(file)) {
        // Page mode needs pages and a value with neither 0x40 nor 0x80 set. With pages given, 0
        // selects page mode, while 0x41 selects the whole file and reads `bytes`.
        pageMode_ = !file_.pages.empty() && (multiPage & (0x40 | 0x80)) == 0;
        data_ = &file_.bytes;
    }

    std::uint64_t Size() const override {
        if (!pageMode_) {
            return SizeOf(file_.bytes);
        }
        // A reported size replaces the size of each page, so three pages with a reported size of
        // 100 give 300.
        std::uint64_t total = 0;
        for (const auto& page : file_.pages) {
            total += SizeOf(page.bytes);
        }
        return total;
    }
    bool IsPageMode() const override { return pageMode_; }
    std::uint32_t PageCount() const override {
        return pageMode_ ? static_cast<std::uint32_t>(file_.pages.size()) : 1;
    }
    bool SeekPage(std::uint32_t n, int& pageLanguage) override {
        position_ = 0;
        if (!pageMode_) {
            return true;
        }
        // Pages count from 1. A failed seek keeps the previous page selected, though its position
        // is already back at the start.
        if (n == 0 || n > file_.pages.size() || file_.seekFailsAt == n) {
            return false;
        }
        data_ = &file_.pages[n - 1].bytes;
        pageLanguage = file_.pages[n - 1].language;
        return true;
    }
    std::uint64_t PageSize() const override { return SizeOf(*data_); }
    std::size_t Read(void* buffer, std::size_t capacity) override {
        std::size_t end = data_->size();
        if (file_.readFailsAfter) {
            // The cap makes a failure look like an early end of data. With 10 bytes, a cap of 6
            // and a capacity of 4, reads return 4, 2 and then 0, while PageSize() still reports
            // 10.
            end = std::min(end, *file_.readFailsAfter);
        }
        // The inner minimum keeps the unsigned subtraction from wrapping if the position is beyond
        // the end.
        const std::size_t n = std::min(capacity, end - std::min(end, position_));
        std::memcpy(buffer, data_->data() + position_, n);
        position_ += n;
        std::lock_guard lock(files_.mutex_);
        files_.read_[path_] += n;
        return n;
    }
    bool Rewind() override {
        position_ = 0;
        return true;
    }
    bool Close() override { return true; }

private:
    std::uint64_t SizeOf(const std::string& bytes) const {
        return file_.reportedSize.value_or(bytes.size());
    }

    FakeFiles& files_;
    std::string path_;
    FakeFile file_;
    bool pageMode_ = false;
    const std::string* data_ = nullptr;
    std::size_t position_ = 0;
};

void FakeFiles::Add(const std::string& path, FakeFile file) {
    std::lock_guard lock(mutex_);
    files_[path] = std::move(file);
}

ReaderFactory FakeFiles::factory() {
    return
        [this](const std::string& path, std::uint32_t multiPage) -> std::unique_ptr<IPageReader> {
            // A path that was never added yields an empty file that opens normally; only
            // `unopenable` gives no reader. The copy means that a later Add affects new readers
            // only.
            FakeFile file;
            {
                std::lock_guard lock(mutex_);
                const auto found = files_.find(path);
                if (found != files_.end()) {
                    file = found->second;
                }
                // Counts every request, including those that end without a reader.
                ++readers_;
            }
            if (file.unopenable) {
                return nullptr;
            }
            return std::make_unique<FakePageReader>(*this, path, std::move(file), multiPage);
        };
}

std::uint64_t FakeFiles::bytesRead(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = read_.find(path);
    // Looks the path up without inserting it, so a file nobody has read reports 0.
    return found == read_.end() ? 0 : found->second;
}

int FakeFiles::readersMade() const {
    std::lock_guard lock(mutex_);
    return readers_;
}

} // namespace tsr::test
