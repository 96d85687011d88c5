#pragma once
// Writes print jobs into a local CUPS queue, one raw job per document.
// Each job is held from its creation until the next document begins or the
// writer closes, so the queue never starts a job whose data is still coming
// and a cancelled job reaches nothing. The document name (the file's full
// path) becomes the job's name.
//
// Calls are synchronous and belong to one thread (the sender's). After a
// document start and after every write the writer posts WM_PRN_READY with
// the file index to its notification target.

#include "platform/runtime/Message.h"
#include "print/link/TransportSettings.h"
#include "spooler/CupsClient.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tsr {

class CSpoolWriter {
public:
    static constexpr int kReleaseTries = 11;
    static constexpr std::chrono::milliseconds kReleaseWait{200};

    CSpoolWriter(int fileIndex, TargetHandle notify, SleepFn sleep = RealSleep);
    ~CSpoolWriter();
    CSpoolWriter(const CSpoolWriter&) = delete;
    CSpoolWriter& operator=(const CSpoolWriter&) = delete;

    // Opens the queue when its device URI equals `portName` exactly.
    bool Open(std::string_view queueName, std::string_view portName);
    // Releases the previous job and starts a new held one; posts the ready
    // message even when the job could not be started. False only when the writer is not open.
    bool BeginDocument(std::string_view documentName);
    // All bytes, or false at the first failure.
    bool Write(const void* data, std::size_t length);
    // Cancels the open job; the queue stays open.
    void Abort();
    // Releases the open job and closes the queue.
    void Close();

    void setFileIndex(int fileIndex) { fileIndex_ = fileIndex; }
    bool isOpen() const { return cups_ != nullptr; }
    int jobId() const { return jobId_; }

private:
    void EndDocument();
    void ReleaseJob();

    int fileIndex_;
    TargetHandle notify_;
    SleepFn sleep_;
    std::unique_ptr<cups::CupsConnection> cups_;
    std::string queue_;
    int jobId_ = 0;
    bool documentOpen_ = false;
};

} // namespace tsr
