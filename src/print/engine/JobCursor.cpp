/*
 * Cuts a file into the blocks a sender hands to its printer. The calls go Open, BeginJob, then
 * Advance after each block that has gone out, until it returns Trailer; unless FileDone() then
 * holds, BeginJob starts the next page's job. Header, data and trailer share one buffer, so each
 * new block overwrites the last.
 */
#include "print/engine/JobCursor.h"

#include <algorithm>
#include <string>

namespace tsr {

CJobCursor::CJobCursor(CPjlComposer& composer) : composer_(composer) {
    block_.reserve(kBlockSize);
}

// A size of 0 would make Advance() ask for nothing, get nothing and report Short.
void CJobCursor::SetBlockSize(std::size_t size) {
    blockSize_ = std::max<std::size_t>(size, 1);
}

bool CJobCursor::Open(std::unique_ptr<IPageReader> reader) {
    reader_ = std::move(reader);
    split_ = false;
    fileDone_ = false;
    block_.clear();
    held_.reset();
    fileSize_ = reader_->Size();
    jobSize_ = fileSize_;
    handedOut_ = 0;
    if (fileSize_ == 0) {
        return false;
    }
    if (reader_->IsPageMode()) {
        split_ = true;
        page_ = 1;
        pageCount_ = reader_->PageCount();
    }
    return true;
}

void CJobCursor::Close() {
    if (reader_) {
        reader_->Close();
        reader_.reset();
    }
    split_ = false;
    fileDone_ = false;
    block_.clear();
    held_.reset();
}

std::size_t CJobCursor::ReadFirst(std::span<std::uint8_t> buffer) {
    return reader_->Read(buffer.data(), buffer.size());
}

bool CJobCursor::BeginJob(std::string_view path) {
    if (split_) {
        int pageLanguage = 0;
        if (!reader_->SeekPage(page_, pageLanguage)) {
            return false;
        }
        jobSize_ = reader_->PageSize();
        composer_.PrepareSplitPage(pageLanguage);
    } else {
        reader_->Rewind();
    }
    Hold(Part::Header, composer_.ComposeHeader(path, split_ ? page_ : 0, jobSize_));
    passesLeft_ = std::max<std::uint16_t>(composer_.RepeatCount(), 1);
    passLeft_ = jobSize_;
    return true;
}

// With 20000 bytes and the default block size, the calls give 8192, 8192 and 3616 bytes, then
// Trailer; with two passes, Again comes in between and the data repeats.
CJobCursor::Step CJobCursor::Advance() {
    if (passLeft_ == 0) {
        if (split_) {
            // Moved on here so that BeginJob() finds the next page; after page 3 of 3 it is 4, and
            // the file is done.
            ++page_;
            fileDone_ = page_ > pageCount_;
        } else if (passesLeft_ > 1) {
            --passesLeft_;
            reader_->Rewind();
            passLeft_ = jobSize_;
            return Step::Again;
        } else {
            fileDone_ = true;
        }
        Hold(Part::Trailer, composer_.ComposeTrailer(lastByte_));
        return Step::Trailer;
    }
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(blockSize_, passLeft_));
    block_.resize(want);
    const std::size_t got = reader_->Read(block_.data(), want);
    // A read may give less than asked; only the bytes received count.
    block_.resize(got);
    if (got == 0) {
        return Step::Short;
    }
    passLeft_ -= got;
    handedOut_ += got;
    lastByte_ = block_[got - 1];
    held_ = Part::Data;
    return Step::Data;
}

void CJobCursor::Release() {
    block_.clear();
    held_.reset();
}

void CJobCursor::Hold(Part part, std::string_view bytes) {
    block_.assign(bytes.begin(), bytes.end());
    held_ = part;
}

} // namespace tsr
