#pragma once
// Where a sender stands in the file it prints, block by block. Each job is
// its PJL header, then its data (once, or several passes inside the one job
// when the data carries the copies), then its trailer; a split TIFF gives one
// job per page, any other file one job. A job's data is exactly as long as
// its header announces: a file that grew is cut there, one that ends sooner
// is short.
//
// The block handed out last stays in hand until Release() or Close(), so that
// a block the printer refused is offered again as it was. The cursor owns
// the file's reader and asks the sender's composer for each header and
// trailer; it knows nothing of links or messages. One cursor per sender, on
// its thread.

#include "print/job/PageReader.h"
#include "print/job/PjlComposer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tsr {

class CJobCursor {
public:
    static constexpr std::size_t kBlockSize = 8192;

    enum class Part : std::uint8_t { Header, Data, Trailer };
    // What Advance() found next in the job.
    enum class Step : std::uint8_t {
        Data,    // a data block, now in hand
        Again,   // one pass over the data ended; the next starts from the beginning
        Trailer, // the data is complete: the job's trailer is in hand
        Short,   // the data ended before the size its header announced
    };

    explicit CJobCursor(CPjlComposer& composer);

    // Data blocks from the next one on are at most `size` bytes (at least
    // 1; kBlockSize unless set).
    void SetBlockSize(std::size_t size);

    // Takes the reader (not null) of a file and starts at its first job.
    // False for an empty file, which has none; the reader stays until
    // Close() either way.
    bool Open(std::unique_ptr<IPageReader> reader);
    bool IsOpen() const { return reader_ != nullptr; }
    // Closes the reader and lets go of the block in hand.
    void Close();

    // The file's first bytes, for admission (a whole file only).
    std::size_t ReadFirst(std::span<std::uint8_t> buffer);
    // Positions the next job (the whole file from its start, or the next
    // page) and puts its header in hand; false when the page cannot be found.
    bool BeginJob(std::string_view path);
    // Goes on after the block in hand has gone out.
    Step Advance();

    // The block in hand, if any.
    std::optional<Part> Held() const { return held_; }
    std::span<const std::uint8_t> Block() const { return block_; }
    // Lets go of the block in hand: it has gone out, or is not to go.
    void Release();

    // The open file goes page by page, one job each.
    bool SplitPages() const { return split_; }
    // The trailer handed out last ends the file's last job.
    bool FileDone() const { return fileDone_; }
    // Of the whole file (all pages), as the reader measured it.
    std::uint64_t FileSize() const { return fileSize_; }
    // Of the job in hand, as its header announces.
    std::uint64_t JobSize() const { return jobSize_; }
    // Data handed out of the file so far, every pass and page counted.
    std::uint64_t DataHandedOut() const { return handedOut_; }

private:
    void Hold(Part part, std::string_view bytes);

    CPjlComposer& composer_;
    std::unique_ptr<IPageReader> reader_;
    bool split_ = false;
    std::uint32_t page_ = 1; // of a split file: the job's, the next one's once its data ended
    std::uint32_t pageCount_ = 0;
    std::uint64_t fileSize_ = 0;
    std::uint64_t jobSize_ = 0;
    std::uint16_t passesLeft_ = 1; // this one included
    std::uint64_t passLeft_ = 0;   // still to hand out of this pass
    std::uint64_t handedOut_ = 0;
    std::uint8_t lastByte_ = 0; // of the data handed out last, for the trailer
    bool fileDone_ = false;

    std::size_t blockSize_ = kBlockSize;
    std::vector<std::uint8_t> block_;
    std::optional<Part> held_;
};

} // namespace tsr
