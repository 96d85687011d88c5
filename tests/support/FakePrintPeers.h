#pragma once
// Stand-ins for what a print sender talks to: a printer behind a fake link
// (with switches for off, stalled, reset, hanging connect, failing reconnect
// and jobs held open after their last block) and files behind a fake page
// reader. The printer keeps the bytes of every connection, so tests see the
// jobs as the printer would.
//
// Threads: the switches and records are guarded, so a test thread may flip
// switches while a sender thread uses the links. Links and readers belong to
// the sender's thread.

#include "platform/runtime/Clock.h"
#include "print/job/PageReader.h"
#include "print/link/SenderLink.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tsr::test {

class FakeLink;

class FakePrinter {
public:
    explicit FakePrinter(Clock& clock = Clock::steady()) : clock_(clock) {}

    // ---- switches ----
    void SetOff(bool off);
    void FailOpens(int count);        // the next `count` Open calls fail
    void SetConnectHangs(bool hangs); // Open succeeds, no ready message follows
    void SetReconnectFails(bool fails);
    void SetStalled(bool stalled);       // blocks are refused as busy
    void SetBackToBack(bool backToBack); // the link takes blocks with no pause
    // Runs on the sender's thread for every block the printer takes.
    void OnBlockTaken(std::function<void()> taken);
    // Blocks are accepted while the connection stays at or below `bytes`;
    // the block that would pass it fails with the error flag.
    void ResetAfter(std::optional<std::uint64_t> bytes);
    // The connection breaks when a job's last block (its closing UEL) is sent.
    void ResetAtTrailer(bool reset);
    // The printer takes each job whole, then resets the connection.
    void ResetAfterJob(bool reset);
    // The printer keeps a job's connection open after its last block, which
    // the link reports busy until the printer lets go (a ready message).
    void HoldJobs(bool hold);
    void SetCaps(PrinterCaps caps);
    // Another printer answers at the address: a link asked to check the
    // serial number (event "serial S") fails to open as OtherPrinter.
    void SetOtherPrinter(bool other);
    void SetMultiPageValue(std::uint32_t value);
    // Takes data again; a link that refused a block announces itself ready.
    void Resume();

    // ---- records ----
    // Bytes of every connection, in the order they were made (empty ones too).
    std::vector<std::string> connections() const;
    // Connections that carried bytes.
    std::vector<std::string> jobs() const;
    std::vector<std::string> events() const; // "open", "open-failed", "begin 1", "abort", ...
    std::vector<Clock::TimePoint> openTimes() const;
    int refusedBlocks() const;

    LinkFactory factory();

private:
    friend class FakeLink;
    Clock& clock_;
    mutable std::mutex mutex_;
    bool off_ = false;
    int openFailures_ = 0;
    bool connectHangs_ = false;
    bool reconnectFails_ = false;
    bool stalled_ = false;
    bool backToBack_ = false;
    std::function<void()> blockTaken_;
    std::optional<std::uint64_t> resetAfter_;
    bool resetAtTrailer_ = false;
    bool resetAfterJob_ = false;
    bool holdsJobs_ = false;
    bool otherPrinter_ = false;
    PrinterCaps caps_{true, true, true};
    std::uint32_t multiPage_ = 0;
    std::vector<std::string> connections_;
    std::vector<std::string> events_;
    std::vector<Clock::TimePoint> openTimes_;
    int refused_ = 0;
    FakeLink* live_ = nullptr; // the link that refused or holds a block last
};

// One file behind the fake reader. Whole-file mode unless `pages` is given.
struct FakeFile {
    std::string bytes;
    struct Page {
        std::string bytes;
        int language = 2;
    };
    std::vector<Page> pages;
    bool unopenable = false;                   // the factory gives no reader
    std::optional<std::uint32_t> seekFailsAt;  // SeekPage of this page fails
    std::optional<std::size_t> readFailsAfter; // reads of the file or a page give 0 from here on
    // The size the reader reports for the file (or each page), when it is not
    // the size of the bytes: a file that changed since it was measured.
    std::optional<std::uint64_t> reportedSize;
};

class FakeFiles {
public:
    void Add(const std::string& path, FakeFile file);
    ReaderFactory factory();
    // Bytes delivered by every reader of `path` together.
    std::uint64_t bytesRead(const std::string& path) const;
    int readersMade() const;

private:
    friend class FakePageReader;
    mutable std::mutex mutex_;
    std::map<std::string, FakeFile> files_;
    std::map<std::string, std::uint64_t> read_;
    int readers_ = 0;
};

} // namespace tsr::test
