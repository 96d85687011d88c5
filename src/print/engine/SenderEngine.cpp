#include "print/engine/SenderEngine.h"

#include "print/PrintMessages.h"

#include <algorithm>
#include <span>

namespace tsr {

namespace {

constexpr std::uint32_t kDefaultRetrySeconds = 30;
constexpr std::size_t kAdmissionBytes = 64;

WParam AsWParam(int fileIndex) {
    return static_cast<WParam>(fileIndex);
}

} // namespace

CSenderEngine::CSenderEngine(MessageLoop& loop, const PrintTarget& target,
                             const PrintRunContext& context, std::function<void()> onEnd)
    : loop_(loop), target_(target), context_(context), settings_(*context.settings),
      files_(*context.files), onEnd_(std::move(onEnd)),
      self_(loop, [this](const Message& message) { OnMessage(message); }),
      composer_(*context.settings, target.copies), cursor_(composer_) {
    const std::uint32_t seconds = settings_.retryTime ? settings_.retryTime : kDefaultRetrySeconds;
    retryInterval_ = std::chrono::seconds(seconds);
}

CSenderEngine::~CSenderEngine() {
    self_.close();
}

std::string CSenderEngine::FilePath(int index) const {
    if (index < 0 || index >= files_.count) {
        return {};
    }
    return files_.files[static_cast<std::size_t>(index)].str();
}

// ---- start and opening ----

void CSenderEngine::Start() {
    printerText_ = PrinterDisplayText(target_);
    auto start = std::make_unique<SenderWindowStart>(
        SenderWindowStart{handle(), printerText_, target_.ordinal, target_.senderCount});
    PostOwned(context_.windowHost, WM_PRN_OPEN_SENDER_WINDOW, start);
    if (OpenLink()) {
        HideWindow();
        phase_ = Phase::Connecting;
        StartProgress();
        // Ready for when the printer stops taking data later.
        SetLabel(SenderText::PrinterBusy);
    } else if (phase_ != Phase::Ended) {
        // Still opening: the reconnect timer tries again every retry interval.
        self_.setTimer(kReconnectTimer, retryInterval_);
    }
}

// False with the sender ended when another printer answers at the address.
bool CSenderEngine::OpenLink() {
    // The printer's identity is asked once a run, by the first link that
    // opens; the links after a lost connection do not ask again.
    PrintTarget asked = target_;
    if (identityChecked_) {
        asked.serialNumber = "";
    }
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        link_ = context_.makeLink(asked, loop_, handle());
        if (link_ && link_->Open()) {
            break;
        }
        if (link_ && link_->OtherPrinter()) {
            link_.reset();
            RefuseOtherPrinter();
            return false;
        }
        link_.reset();
        if (attempt < kOpenAttempts) {
            context_.sleep(kOpenPause);
        }
    }
    if (!link_) {
        SetLabel(SenderText::CommunicationError);
        ShowWindow();
        return false;
    }
    identityChecked_ = true;
    target_.caps = link_->Caps();
    cursor_.SetBlockSize(link_->BackToBack() ? kBackToBackBlockSize : kBlockSize);
    if (FilesRemain()) {
        link_->BeginFile(fileIndex_, FilePath(fileIndex_));
    }
    model_ = FindModelRecord(*context_.models, target_);
    composer_.SetPrinter(model_, target_.caps);
    composer_.AskProofOfPrinting(link_->AsksProof());
    return true;
}

void CSenderEngine::StartProgress() {
    ProgressStart start;
    start.sender = handle();
    start.printerText = printerText_;
    start.filePath = FilePath(fileIndex_);
    start.autoClose = settings_.progressAutoClose;
    start.ordinal = target_.ordinal;
    start.senderCount = target_.senderCount;
    auto record = std::make_unique<ProgressStart>(std::move(start));
    if (!PostOwned(context_.windowHost, WM_PRN_OPEN_PROGRESS_WINDOW, record)) {
        // No window to wait for: print without one.
        self_.handle().post(WM_PRN_START_FILE, AsWParam(fileIndex_));
    }
}

// ---- messages ----

void CSenderEngine::OnMessage(const Message& message) {
    if (phase_ == Phase::Ended) {
        return;
    }
    switch (message.id) {
    case WM_PRN_READY:
        Ready();
        break;
    case WM_PRN_PROGRESS_READY:
        progressTarget_ = TargetHandle::fromLParam(message.lParam);
        self_.handle().post(WM_PRN_START_FILE, AsWParam(fileIndex_));
        break;
    case WM_PRN_SENDER_WINDOW_READY:
        OnWindowReady(TargetHandle::fromLParam(message.lParam), message.wParam);
        break;
    case WM_PRN_START_FILE:
        // One that a cancel overtook names a file that is already done.
        if (message.wParam == AsWParam(fileIndex_)) {
            StartFile();
        }
        break;
    case WM_PRN_NEXT_BLOCK:
        NextBlock();
        break;
    case WM_PRN_NEXT_FILE:
        // A cancel since the trailer went out has moved on already and asks
        // about the next file.
        if (phase_ != Phase::AskingNextFile) {
            NextJob();
        }
        break;
    case WM_PRN_CANCEL:
        CancelCurrent();
        break;
    case WM_PRN_RETRY:
        Retry();
        break;
    case WM_PRN_CANCEL_REST:
        CancelRest();
        break;
    case WM_PRN_NEXT_FILE_ANSWER:
        NextFileAnswer(message.wParam != 0);
        break;
    case WM_PRN_SENDER_GAVE_UP:
        CheckGiveUp();
        break;
    case WM_TIMER:
        if (message.wParam == kResendTimer) {
            ResendTimer();
        } else if (message.wParam == kReconnectTimer) {
            if (WaitingForLink()) {
                Retry();
            } else {
                self_.killTimer(kReconnectTimer);
            }
        } else if (message.wParam == kGiveUpTimer) {
            self_.killTimer(kGiveUpTimer);
            CheckGiveUp();
        }
        break;
    default:
        break;
    }
}

// ---- one file ----

void CSenderEngine::StartFile() {
    if (!link_ || phase_ == Phase::AskingNextFile) {
        return;
    }
    if (!FilesRemain()) {
        Finish();
        return;
    }
    const std::string path = FilePath(fileIndex_);
    // A split file goes on with its next page; any other starts anew.
    if (!cursor_.SplitPages()) {
        const std::uint32_t multiPage = target_.isLocal() ? 0 : link_->MultiPageValue();
        std::unique_ptr<IPageReader> reader = context_.makeReader(path, multiPage);
        if (!reader) {
            FailFile(RESULT_OPEN_ERROR);
            return;
        }
        filePrinted_ = link_->AsksProof() ? std::optional<std::uint32_t>(0) : std::nullopt;
        fileNote_ = ResultNote::None;
        if (!cursor_.Open(std::move(reader))) {
            FailFile(RESULT_OPEN_ERROR);
            return;
        }
        if (!cursor_.SplitPages()) {
            const PrintResultCode code = AdmitFile(path);
            if (code != RESULT_SENT) {
                FailFile(code);
                return;
            }
        }
    }
    if (!cursor_.BeginJob(path)) {
        FailFile(RESULT_OPEN_ERROR);
        return;
    }
    if (link_->AsksProof()) {
        PjlJobWatch watch = composer_.JobWatch();
        const bool singleImage = cursor_.SplitPages() || composer_.FileTypeCode() == FILE_KIND_JPG;
        watch.maxPages = JobPageLimit(target_.copies, singleImage, cursor_.JobSize());
        link_->WatchJob(watch);
    }
    SendStep();
    progressTarget_.post(
        WM_PRN_FILE_NAME,
        reinterpret_cast<WParam>(&files_.files[static_cast<std::size_t>(fileIndex_)]));
}

PrintResultCode CSenderEngine::AdmitFile(const std::string& path) {
    std::uint8_t first[kAdmissionBytes];
    const std::size_t got = cursor_.ReadFirst(first);
    if (got < 2) {
        return RESULT_OPEN_ERROR;
    }
    PrintResultCode code = composer_.AdmitFile(path, std::span(first, got), cursor_.FileSize());
    if (code == RESULT_SENT && composer_.FileTypeCode() == FILE_KIND_PDF &&
        !target_.caps.pdfInterpreter) {
        code = RESULT_NOT_SUPPORTED;
    }
    return code;
}

// The file failed before any of its bytes went out. A local queue has begun
// a held job for it, which is thrown away; a network connection carries
// nothing yet and takes the next file as it is.
void CSenderEngine::FailFile(PrintResultCode code) {
    const bool begun = target_.isLocal();
    if (begun) {
        AbortJob();
    }
    ResultAndNextFile(code, begun);
}

// The data ended before the size its header announced (the file shrank or
// could not be read): the printer must not take what it got as that job.
void CSenderEngine::AbortShortFile() {
    AbortJob();
    ResultAndNextFile(RESULT_OPEN_ERROR, true);
}

// `aborted`: the file's job was broken off (AbortJob).
void CSenderEngine::ResultAndNextFile(PrintResultCode code, bool aborted) {
    cursor_.Close();
    RecordResult(code);
    ++fileIndex_;
    if (FilesRemain()) {
        if (aborted && !ReconnectAfterAbort()) {
            return;
        }
        link_->BeginFile(fileIndex_, FilePath(fileIndex_));
        self_.handle().post(WM_PRN_START_FILE, AsWParam(fileIndex_));
    } else {
        Finish();
    }
}

// The block in hand goes to the link. True when it went out at once; after
// file data the caller posts the next round.
bool CSenderEngine::SendStep() {
    const Part part = *cursor_.Held();
    if (phase_ == Phase::Connecting) {
        // Waits for the connection (or for the resend tick that gives up on it).
        StartResendTimer();
        return false;
    }
    const SendOutcome outcome = SendPending();
    if (outcome == SendOutcome::Taken) {
        cursor_.Release();
        if (part == Part::Data) {
            PostProgress();
        }
        resendCounter_ = kResendTries;
        if (part == Part::Header) {
            // The header went out; NextBlock starts its own rounds.
            self_.handle().post(WM_PRN_NEXT_BLOCK, AsWParam(fileIndex_));
        }
        return true;
    }
    FlushProgress();
    if (outcome == SendOutcome::Lost) {
        CommunicationError();
    } else {
        // Busy: keep the block.
        StartResendTimer();
    }
    return false;
}

// A round hands over one block, or a few while the link takes them back to
// back: that saves most loop rounds, and a cancel or a window's message still
// gets through between two rounds. Such a round reports its progress once,
// as it ends (before anything else it leads to), so a fast link does not
// wake the progress window for every block.
void CSenderEngine::NextBlock() {
    const bool backToBack = link_ && link_->BackToBack();
    holdProgress_ = backToBack;
    const bool more = Round(backToBack ? kBlocksPerRound : 1);
    FlushProgress();
    if (more) {
        self_.handle().post(WM_PRN_NEXT_BLOCK, AsWParam(fileIndex_));
    }
}

// True when every block of the round went out and the next round is due.
bool CSenderEngine::Round(int blocks) {
    for (int block = 0; block < blocks; ++block) {
        // A cancelled job's blocks still queued find the cursor closed.
        if (!cursor_.IsOpen() || !link_) {
            return false;
        }
        if (link_->Busy()) {
            StartResendTimer();
        }
        if (cursor_.Held()) {
            return false;
        }
        const CJobCursor::Step step = cursor_.Advance();
        if (step != CJobCursor::Step::Data) {
            FlushProgress();
        }
        switch (step) {
        case CJobCursor::Step::Data:
            if (!SendStep()) {
                return false;
            }
            break;
        case CJobCursor::Step::Again:
            // The next pass starts a round of its own.
            return true;
        case CJobCursor::Step::Trailer:
            if (SendStep()) {
                NextJob();
            }
            return false;
        case CJobCursor::Step::Short:
            AbortShortFile();
            return false;
        }
    }
    return true;
}

// The trailer has gone out. A file counts as sent only now: a connection
// lost before its trailer went out sends the file again after Retry.
void CSenderEngine::NextJob() {
    if (!link_) {
        return;
    }
    TakeJobReport();
    // The printer took a job: whatever failed before is over.
    EndTrouble();
    if (cursor_.FileDone()) {
        RecordResult(RESULT_SENT, filePrinted_, fileNote_);
        ++fileIndex_;
        cursor_.Close();
    }
    if (!FilesRemain()) {
        Finish();
        return;
    }
    link_->DropConnection();
    if (!link_->Reconnect()) {
        // The label keeps its text; Retry or the reconnect timer opens the
        // link again and goes on with the next file (or page).
        ShowWindow();
        WaitForLink(phase_);
        return;
    }
    link_->BeginFile(fileIndex_, FilePath(fileIndex_));
    StartFile();
}

// The job's trailer has been taken, so the printer has said all it will.
void CSenderEngine::TakeJobReport() {
    const JobReport job = link_->Job();
    if (job.endedAbruptly) {
        AddNote(ResultNote::EndedAbruptly);
    }
    if (job.printerCancelled) {
        AddNote(ResultNote::PrinterCancelled);
    }
    if (!filePrinted_) {
        return;
    }
    if (!job.printedPages) {
        filePrinted_.reset();
        return;
    }
    const std::uint64_t sum = std::uint64_t{*filePrinted_} + *job.printedPages;
    filePrinted_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, UINT32_MAX));
}

void CSenderEngine::AddNote(ResultNote note) {
    fileNote_ = std::max(fileNote_, note);
}

void CSenderEngine::RecordResult(PrintResultCode code, std::optional<std::uint32_t> printedPages,
                                 ResultNote note) {
    if (!FilesRemain()) {
        return;
    }
    auto result =
        std::make_unique<PrintResult>(MakePrintResult(target_, model_, FilePath(fileIndex_), code));
    result->printed = printedPages.has_value();
    result->printedPages = printedPages.value_or(0);
    result->note = note;
    // On failure `result` still owns the record and frees it.
    PostOwned(target_.resultWindow, WM_PRN_RESULT, result, handle().toLParam());
}

// ---- ready, resend and errors ----

// A network printer takes the trailer only by closing its side, so the
// trailer may wait like any refused block (resend timer, busy window).
SendOutcome CSenderEngine::SendPending() {
    const std::span<const std::uint8_t> block = cursor_.Block();
    return link_->SendBlock(block.data(), block.size(),
                            cursor_.Held() == Part::Trailer ? JobBlock::Last : JobBlock::Part);
}

// A block that had waited has gone out: a printer shown busy is over.
void CSenderEngine::OnPendingSent() {
    phase_ = Phase::Sending;
    const Part sent = *cursor_.Held();
    cursor_.Release();
    if (sent == Part::Data) {
        PostProgress();
    }
    resendCounter_ = kResendTries;
    if (sent == Part::Trailer) {
        self_.handle().post(WM_PRN_NEXT_FILE, AsWParam(fileIndex_));
    } else {
        self_.handle().post(WM_PRN_NEXT_BLOCK, AsWParam(fileIndex_));
    }
}

void CSenderEngine::Ready() {
    EndConnecting();
    if (!cursor_.Held() || !link_) {
        return;
    }
    const SendOutcome outcome = SendPending();
    if (outcome == SendOutcome::Taken) {
        HideWindow();
        OnPendingSent();
    } else if (outcome == SendOutcome::Lost) {
        CommunicationError();
    }
}

void CSenderEngine::ResendTimer() {
    if (!link_ || !cursor_.Held()) {
        self_.killTimer(kResendTimer);
        return;
    }
    if (phase_ == Phase::Connecting) {
        // The connection was never announced as made.
        CommunicationError();
        return;
    }
    if (!link_->Busy()) {
        self_.killTimer(kResendTimer);
        return;
    }
    ResendOnce();
}

void CSenderEngine::ResendOnce() {
    if (!link_ || !cursor_.Held()) {
        return;
    }
    const SendOutcome outcome = SendPending();
    if (outcome == SendOutcome::Taken) {
        OnPendingSent();
        return;
    }
    if (outcome == SendOutcome::Lost) {
        CommunicationError();
        return;
    }
    if (--resendCounter_ <= 0) {
        SetLabel(SenderText::PrinterBusy);
        ShowWindow();
        phase_ = Phase::ShownBusy;
        self_.killTimer(kResendTimer);
        resendCounter_ = kResendTries;
    }
}

// The connection is lost: the current file starts again from its beginning
// after Retry, so nothing of the old job may stay in hand.
void CSenderEngine::CommunicationError() {
    cursor_.Close();
    self_.killTimer(kResendTimer);
    SetLabel(SenderText::PrinterBusy);
    ShowWindow();
    WaitForLink(Phase::Sending);
}

void CSenderEngine::Retry() {
    if (WaitingForLink()) {
        retryStarted_ = loop_.clock().now();
        if (!OpenLink()) {
            if (phase_ != Phase::Ended) {
                ShowWindow(); // the reconnect timer keeps its beat
            }
            return;
        }
        self_.killTimer(kReconnectTimer);
        const bool firstLink = phase_ == Phase::Opening;
        // A link opened by Retry sends without waiting for its announcement.
        phase_ = resume_ == Phase::ShownBusy ? Phase::ShownBusy : Phase::Sending;
        HideWindow();
        if (firstLink) {
            StartProgress();
        } else {
            self_.handle().post(WM_PRN_START_FILE, AsWParam(fileIndex_));
        }
        return;
    }
    EndConnecting();
    if (SendPhase() != Phase::ShownBusy) {
        return;
    }
    ResendOnce();
    if (phase_ == Phase::Ended || WaitingForLink()) {
        return; // the resend met a communication error
    }
    HideWindow();
    self_.setTimer(kResendTimer, retryInterval_);
}

// ---- cancel and end ----

void CSenderEngine::CancelCurrent() {
    if (phase_ == Phase::AskingNextFile) {
        return;
    }
    self_.killTimer(kResendTimer);
    if (!link_) {
        // No job to break off; the file goes on once the link is back.
        cursor_.Release();
        return;
    }
    const bool delivered = cursor_.Held() == Part::Trailer && link_->Job().delivered;
    if (!KeepDeliveredFile()) {
        RecordResult(RESULT_CANCELLED);
    }
    if (FilesRemain()) {
        ++fileIndex_;
    }
    // A job the printer has whole is ended in order; any other is broken off.
    if (delivered) {
        link_->DropConnection();
    } else {
        AbortJob();
    }
    cursor_.Close();
    if (FilesRemain()) {
        AskNextFile();
        return;
    }
    link_.reset();
    progressTarget_.post(WM_PRN_FINISHED);
    End();
}

void CSenderEngine::NextFileAnswer(bool yes) {
    if (phase_ != Phase::AskingNextFile) {
        return;
    }
    phase_ = resume_;
    if (!yes || !link_) {
        CancelRest();
        return;
    }
    progressTarget_.post(WM_PRN_CANCEL_ENABLE);
    if (!ReconnectAfterAbort()) {
        return; // opening the link again starts the file
    }
    link_->BeginFile(fileIndex_, FilePath(fileIndex_));
    self_.handle().post(WM_PRN_START_FILE, AsWParam(fileIndex_));
}

void CSenderEngine::CancelRest() {
    if (KeepDeliveredFile()) {
        ++fileIndex_;
    }
    while (FilesRemain()) {
        RecordResult(RESULT_CANCELLED);
        ++fileIndex_;
    }
    link_.reset();
    cursor_.Close();
    progressTarget_.post(WM_PRN_CANCEL);
    End();
}

// Another printer answers at the stored printer's address: none of the
// files may go there, now or after a retry.
void CSenderEngine::RefuseOtherPrinter() {
    while (FilesRemain()) {
        RecordResult(RESULT_OTHER_PRINTER);
        ++fileIndex_;
    }
    cursor_.Close();
    progressTarget_.post(WM_PRN_CANCEL);
    End();
}

void CSenderEngine::Finish() {
    // A local link releases its last job and closes the queue here.
    link_.reset();
    cursor_.Close();
    progressTarget_.post(WM_PRN_FINISHED);
    End();
}

// A cancel that comes while the printer holds the file's whole last job:
// the file is the printer's (with what the printer reported of it).
bool CSenderEngine::KeepDeliveredFile() {
    if (!link_ || cursor_.Held() != Part::Trailer || !cursor_.FileDone() || !FilesRemain() ||
        !link_->Job().delivered) {
        return false;
    }
    TakeJobReport();
    AddNote(ResultNote::CancelledAfterJob);
    RecordResult(RESULT_SENT, filePrinted_, fileNote_);
    return true;
}

// Breaks the job in hand off; a network connection is made again only when
// another job follows (ReconnectAfterAbort), so a printer sees no empty one.
void CSenderEngine::AbortJob() {
    link_->AbortFile();
}

// After a job was broken off or ended by a cancel, before the next one.
bool CSenderEngine::ReconnectAfterAbort() {
    if (target_.isLocal() || link_->Reconnect()) {
        return true;
    }
    // As after a failed reconnect between jobs: Retry or the reconnect timer
    // opens the link again and goes on with the file in turn.
    ShowWindow();
    WaitForLink(phase_);
    return false;
}

void CSenderEngine::End() {
    phase_ = Phase::Ended;
    self_.killTimer(kResendTimer);
    self_.killTimer(kReconnectTimer);
    self_.killTimer(kGiveUpTimer);
    // A window that announced itself after the sender's last turn (the run
    // can end inside Start) is closed too, or it would stay open.
    for (const Message& undelivered : self_.close()) {
        if (undelivered.id == WM_PRN_SENDER_WINDOW_READY && window_.isNull()) {
            window_ = TargetHandle::fromLParam(undelivered.lParam);
        }
    }
    window_.post(WM_PRN_CLOSE_WINDOW);
    window_ = {};
    if (onEnd_) {
        onEnd_();
    }
}

// ---- small helpers ----

void CSenderEngine::PostProgress() {
    const std::uint64_t total = cursor_.FileSize() * composer_.ProgressMultiplier();
    heldProgress_ = {static_cast<WParam>(total), static_cast<LParam>(cursor_.DataHandedOut())};
    if (!holdProgress_) {
        FlushProgress();
    }
}

// Ends a round: its last progress goes out.
void CSenderEngine::FlushProgress() {
    holdProgress_ = false;
    if (heldProgress_) {
        progressTarget_.post(WM_PRN_PROGRESS, heldProgress_->first, heldProgress_->second);
        heldProgress_.reset();
    }
}

// ---- phases ----

// Lets the link go. Without a link the sender tries to open it again every
// retry interval by itself, so a printer that comes back gets its jobs
// without a Retry press. The tries keep their beat from the first: a try
// that takes time of its own, or a failed Retry, does not push the next ones
// later. `resume` is the phase the reopened link takes up.
void CSenderEngine::WaitForLink(Phase resume) {
    link_.reset();
    resume_ = resume;
    phase_ = Phase::WaitingForLink;
    self_.setTimer(kReconnectTimer, retryInterval_);
}

// The connection is announced, or Retry says go on without the announcement.
void CSenderEngine::EndConnecting() {
    if (Phase& phase = SendPhase(); phase == Phase::Connecting) {
        phase = Phase::Sending;
    }
}

CSenderEngine::Phase& CSenderEngine::SendPhase() {
    return phase_ == Phase::AskingNextFile || WaitingForLink() ? resume_ : phase_;
}

// Without a window to ask, the answer is the one of a box closed unanswered: No.
void CSenderEngine::AskNextFile() {
    resume_ = phase_;
    phase_ = Phase::AskingNextFile;
    if (!window_.post(WM_PRN_ASK_NEXT_FILE)) {
        NextFileAnswer(false);
    }
}

void CSenderEngine::StartResendTimer() {
    self_.setTimer(kResendTimer, retryInterval_);
    resendCounter_ = kResendTries;
}

void CSenderEngine::SetLabel(SenderText text) {
    label_ = text;
    window_.post(WM_PRN_SENDER_TEXT, static_cast<WParam>(text));
}

void CSenderEngine::ShowWindow() {
    if (visible_) {
        return;
    }
    visible_ = true;
    BeginTrouble();
    window_.post(WM_PRN_SENDER_SHOW, GiveUpWParam());
}

void CSenderEngine::HideWindow() {
    if (!visible_) {
        return;
    }
    visible_ = false;
    window_.post(WM_PRN_SENDER_HIDE);
}

// The window learns what it would have shown had it been there sooner.
void CSenderEngine::OnWindowReady(TargetHandle window, WParam giveUpMs) {
    window_ = window;
    if (giveUpMs != 0) {
        giveUpAfter_ = std::chrono::milliseconds(giveUpMs);
        ArmGiveUp();
    }
    window_.post(WM_PRN_SENDER_TEXT, static_cast<WParam>(label_));
    if (visible_) {
        window_.post(WM_PRN_SENDER_SHOW, GiveUpWParam());
    }
}

// ---- giving up where nobody can answer ----

void CSenderEngine::BeginTrouble() {
    if (!troubleSince_) {
        troubleSince_ = loop_.clock().now();
        ArmGiveUp();
    } else if (const auto at = GiveUpTime(); at && loop_.clock().now() >= *at) {
        // Failing again after the give-up time: no further try.
        self_.handle().post(WM_PRN_SENDER_GAVE_UP);
    }
}

void CSenderEngine::EndTrouble() {
    troubleSince_.reset();
    self_.killTimer(kGiveUpTimer);
}

void CSenderEngine::ArmGiveUp() {
    const auto at = GiveUpTime();
    if (!at) {
        return;
    }
    const Clock::TimePoint now = loop_.clock().now();
    if (*at <= now) {
        self_.handle().post(WM_PRN_SENDER_GAVE_UP);
    } else {
        self_.setTimer(kGiveUpTimer, *at - now);
    }
}

std::optional<Clock::TimePoint> CSenderEngine::GiveUpTime() const {
    if (!giveUpAfter_ || !troubleSince_) {
        return std::nullopt;
    }
    return *troubleSince_ + *giveUpAfter_;
}

WParam CSenderEngine::GiveUpWParam() const {
    const auto at = GiveUpTime();
    if (!at) {
        return 0;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*at - loop_.clock().now()).count();
    return static_cast<WParam>(std::max<std::int64_t>(left, 1));
}

// The give-up time has come (or passed, for a fault that came back). A retry
// due at the same moment runs first; while the printer works again nothing
// is given up, and the next failure ends it.
void CSenderEngine::CheckGiveUp() {
    const auto at = GiveUpTime();
    if (!at || loop_.clock().now() < *at) {
        return;
    }
    if (WaitingForLink() && !(retryStarted_ && *retryStarted_ >= *at)) {
        Retry();
        if (phase_ == Phase::Ended) {
            return;
        }
    }
    if (!visible_) {
        return;
    }
    window_.post(WM_PRN_SENDER_GAVE_UP);
    CancelRest();
}

} // namespace tsr
