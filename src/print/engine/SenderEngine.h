#pragma once
// The engine of one printer sender: sends every file of the list to one
// printer, each file (or each page of a split TIFF) as one PJL job, in
// blocks of 8192 bytes, one block per posted message (a few larger ones
// while the link takes them back to back, with no pause per block) so that
// the sender's loop stays responsive. It reports progress to its progress
// window (once a round while blocks go back to back), one PrintResult per
// file to the result window, and shows its printer-error window only while
// the printer cannot be reached or does not take data.
// It asks the run's window host for its two windows and talks to them only
// by posted messages (PrintWindows.h); until a window has announced itself
// the sender keeps what it would show and hands it over then.
//
// Where it stands is one Phase (below) and the job cursor (JobCursor.h),
// which holds the file's reader and the block in hand. Two timers move it
// on by themselves: the reconnect timer while it has no link, the resend
// timer while a block waits (which also bounds the wait for the first
// connection).
//
// Every path ends in Finish, in the cancel of the last file, in the cancel
// of the rest or in refusing a printer that is not the one stored (the first
// link found another serial number at its address), and each posts exactly
// one PrintResult per file of the list.
// A result that cannot be posted (the result window is gone) is freed here.
// A cancel that comes while the printer already has the whole last job of a
// file leaves that file sent (with a note): it cannot be called back.
//
// Where nobody can answer the printer-error window (its ready message names
// a give-up time), a fault is bounded: it begins when the window first shows
// and lasts until the printer takes a job, whatever connections come and go
// meanwhile; at the give-up time a retry due then runs first, and if the
// printer still fails the sender cancels the rest by itself.
//
// Threads: construct, Start and destroy on the thread of `loop`; everything
// else arrives as messages to handle(). Waits that block the thread: 500 ms
// between opening attempts (through `sleep`) and the link's own waits. It
// never waits for a window: the windows outlive their sender on their own
// thread.

#include "app/Records.h"
#include "platform/runtime/MessageLoop.h"
#include "print/PrintRecords.h"
#include "print/engine/JobCursor.h"
#include "print/engine/PrintRunContext.h"
#include "print/job/PjlComposer.h"
#include "print/windows/PrintWindows.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tsr {

class CSenderEngine {
public:
    static constexpr std::size_t kBlockSize = CJobCursor::kBlockSize;
    static constexpr int kBlocksPerRound = 8; // while the link takes them back to back
    // Blocks are this large while the link takes them back to back: there is
    // no pause per block to keep to, and a larger block costs fewer system
    // calls for the same bytes.
    static constexpr std::size_t kBackToBackBlockSize = 8 * kBlockSize;
    static constexpr int kOpenAttempts = 4;
    static constexpr std::chrono::milliseconds kOpenPause{500};
    static constexpr int kResendTries = 5;
    static constexpr TimerId kReconnectTimer = 2;
    static constexpr TimerId kResendTimer = 3;
    static constexpr TimerId kGiveUpTimer = 4;

    // `onEnd` runs (on the loop's thread) when the sender has ended.
    CSenderEngine(MessageLoop& loop, const PrintTarget& target, const PrintRunContext& context,
                  std::function<void()> onEnd);
    ~CSenderEngine();
    CSenderEngine(const CSenderEngine&) = delete;
    CSenderEngine& operator=(const CSenderEngine&) = delete;

    // Opens the link and starts the progress window, or shows the
    // communication error and retries by itself every retry interval.
    void Start();

    TargetHandle handle() const { return self_.handle(); }
    bool ended() const { return phase_ == Phase::Ended; }

private:
    using Part = CJobCursor::Part;

    enum class Phase : std::uint8_t {
        // No link has opened yet: the window shows the communication error
        // and the reconnect timer tries again; the first link asks for the
        // progress window.
        Opening,
        // The link was lost, or not made again between jobs: the reconnect
        // timer tries again; the reopened link starts the file in turn (the
        // next page of a split file) in `resume_`, where Connecting counts as
        // Sending (Retry opened it).
        WaitingForLink,
        // The link Start opened has not announced its connection: blocks
        // wait for it, and one still waiting at a resend tick is a
        // communication error. Ends with the announcement or a Retry.
        Connecting,
        // Blocks go out; a refused one is offered again at each resend tick,
        // kResendTries times.
        Sending,
        // The resends ran out and the window showed the printer busy: until a
        // refused block goes out (or the link is lost), Retry offers the one
        // in hand at once and starts the resends again. It outlasts a cancel
        // (through the question) and a link lost between jobs; blocks flow
        // meanwhile.
        ShownBusy,
        // A cancel left files to send: the window asks whether to go on; the
        // answer returns to `resume_`.
        AskingNextFile,
        Ended,
    };

    void OnMessage(const Message& message);

    bool OpenLink();
    void StartProgress();
    void StartFile();
    PrintResultCode AdmitFile(const std::string& path);
    void FailFile(PrintResultCode code);
    void AbortShortFile();
    void ResultAndNextFile(PrintResultCode code, bool aborted);
    bool SendStep();
    SendOutcome SendPending();
    void OnPendingSent();
    void NextBlock();
    bool Round(int blocks);
    void NextJob();
    void RecordResult(PrintResultCode code, std::optional<std::uint32_t> printedPages = {},
                      ResultNote note = ResultNote::None);
    void TakeJobReport();
    void AddNote(ResultNote note);
    bool KeepDeliveredFile();
    void AbortJob();
    bool ReconnectAfterAbort();
    void Ready();
    void ResendTimer();
    void ResendOnce();
    void CommunicationError();
    void Retry();
    void CancelCurrent();
    void NextFileAnswer(bool yes);
    void CancelRest();
    void RefuseOtherPrinter();
    void Finish();
    void End();

    void BeginTrouble();
    void EndTrouble();
    void ArmGiveUp();
    void CheckGiveUp();
    std::optional<Clock::TimePoint> GiveUpTime() const;
    WParam GiveUpWParam() const;

    void WaitForLink(Phase resume);
    void EndConnecting();
    // The phase blocks go out in: the present one, or the one a question or
    // a lost link returns to.
    Phase& SendPhase();
    bool WaitingForLink() const {
        return phase_ == Phase::Opening || phase_ == Phase::WaitingForLink;
    }

    void PostProgress();
    void FlushProgress();
    void StartResendTimer();
    void SetLabel(SenderText text);
    void ShowWindow();
    void HideWindow();
    void OnWindowReady(TargetHandle window, WParam giveUpMs);
    void AskNextFile();
    bool FilesRemain() const { return fileIndex_ < files_.count; }
    std::string FilePath(int index) const;

    MessageLoop& loop_;
    PrintTarget target_;
    PrintRunContext context_;
    const PrintSettings& settings_;
    const FileList& files_;
    std::function<void()> onEnd_;
    MessageTarget self_;
    std::string printerText_;
    TargetHandle window_; // the printer-error window, once it has announced itself
    SenderText label_ = SenderText::PrinterBusy;
    bool visible_ = false; // as last posted to the window

    Phase phase_ = Phase::Opening;
    // WaitingForLink and AskingNextFile: the phase that follows (Connecting,
    // Sending or ShownBusy).
    Phase resume_ = Phase::Sending;

    int fileIndex_ = 0;
    std::unique_ptr<IPrinterLink> link_; // in every phase but Opening, WaitingForLink and Ended
    bool identityChecked_ = false;       // a link has opened (and asked, where it would)
    TargetHandle progressTarget_;
    const ModelEntry* model_ = nullptr;

    CPjlComposer composer_;
    CJobCursor cursor_;
    // Pages the printer reported for the file's jobs so far; empty once one
    // job went without a report, or when nothing is asked.
    std::optional<std::uint32_t> filePrinted_;
    ResultNote fileNote_ = ResultNote::None;

    Clock::Duration retryInterval_{};
    std::optional<Clock::TimePoint> retryStarted_; // of the last Retry
    // Set by the window where nobody can answer it.
    std::optional<Clock::Duration> giveUpAfter_;
    std::optional<Clock::TimePoint> troubleSince_; // the fault in hand began
    int resendCounter_ = kResendTries;
    // Inside a back-to-back round: the progress last reported, held for the
    // round's end.
    bool holdProgress_ = false;
    std::optional<std::pair<WParam, LParam>> heldProgress_;
};

} // namespace tsr
