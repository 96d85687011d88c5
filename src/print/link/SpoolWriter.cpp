/*
 * Feeds documents to a local CUPS queue over one connection, each as a held job. Open must succeed
 * first; BeginDocument then settles the job before it and creates the next, and Write appends to
 * the document left open. Close and the destructor release the last job, while Abort cancels it. A
 * nonzero jobId_ marks a job still to be released or cancelled, and documentOpen_ a document still
 * to be finished.
 */
#include "print/link/SpoolWriter.h"

#include "print/PrintMessages.h"
#include "spooler/LocalQueues.h"

namespace tsr {

CSpoolWriter::CSpoolWriter(int fileIndex, TargetHandle notify, SleepFn sleep)
    : fileIndex_(fileIndex), notify_(notify), sleep_(std::move(sleep)) {}

CSpoolWriter::~CSpoolWriter() {
    Close();
}

bool CSpoolWriter::Open(std::string_view queueName, std::string_view portName) {
    Close();
    auto cups = std::make_unique<cups::CupsConnection>();
    const auto queue = cups::GetQueue(*cups, queueName);
    if (!queue || !SamePort(queue->deviceUri, portName)) {
        return false;
    }
    // Stored only after the queue and its port both match, so a failed Open leaves cups_ null and
    // the writer closed.
    cups_ = std::move(cups);
    queue_ = queue->name;
    return true;
}

// The scheduler takes no other request on the connection while a document
// is being sent, so the document is finished before its job is touched.
void CSpoolWriter::EndDocument() {
    if (documentOpen_) {
        cups::FinishDocument(*cups_, queue_);
        documentOpen_ = false;
    }
}

void CSpoolWriter::ReleaseJob() {
    // With 11 tries and a wait before each but the first, this blocks the thread for at most 10 x
    // 200 ms = 2 s of sleep.
    for (int attempt = 0; attempt < kReleaseTries; ++attempt) {
        if (attempt > 0) {
            sleep_(kReleaseWait);
        }
        if (cups::ControlJob(*cups_, queue_, jobId_, cups::JobAction::Release)) {
            break;
        }
    }
    jobId_ = 0;
}

bool CSpoolWriter::BeginDocument(std::string_view documentName) {
    if (!cups_) {
        return false;
    }
    EndDocument();
    if (jobId_ != 0) {
        ReleaseJob();
    }
    jobId_ = cups::CreateHeldRawJob(*cups_, queue_, documentName, documentOpen_);
    if (jobId_ != 0 && !documentOpen_) {
        // A job without its document would only sit in the queue.
        cups::ControlJob(*cups_, queue_, jobId_, cups::JobAction::Cancel);
        jobId_ = 0;
    }
    // A job that could not start is reported later: documentOpen_ is false then, so the next Write
    // fails.
    notify_.post(WM_PRN_READY, static_cast<WParam>(fileIndex_));
    return true;
}

bool CSpoolWriter::Write(const void* data, std::size_t length) {
    if (!cups_ || !documentOpen_ || !cups::WriteDocument(*cups_, data, length)) {
        return false;
    }
    notify_.post(WM_PRN_READY, static_cast<WParam>(fileIndex_));
    return true;
}

void CSpoolWriter::Abort() {
    if (!cups_) {
        return;
    }
    EndDocument();
    if (jobId_ != 0) {
        cups::ControlJob(*cups_, queue_, jobId_, cups::JobAction::Cancel);
        jobId_ = 0;
    }
}

void CSpoolWriter::Close() {
    if (!cups_) {
        return;
    }
    EndDocument();
    if (jobId_ != 0) {
        ReleaseJob();
    }
    cups_.reset();
}

} // namespace tsr
