#pragma once
// Reads one file for printing, either whole or, for a multi-page TIFF whose
// pages are all Group 4 or JPEG with at least one JPEG page, page by page:
// a Group 4 page comes out as a self-contained one-page TIFF, a JPEG page as
// its bare JPEG stream. The mode is decided once, when the object is made.
//
// The scan parses one window of at most 1024 bytes per directory and never
// looks at image data; a directory (its entries and the next-directory field)
// must lie wholly inside its window, and a page's data wholly inside the file.
// Anything the scan does not understand, a chain that loops, or more than
// 65535 pages leaves the file in whole-file mode.
// Not thread-safe: each print sender owns its own object.

#include "print/job/InputFile.h"
#include "print/job/PageReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tsr {

// Page language codes handed out by SeekPage.
inline constexpr int PAGE_LANGUAGE_TIFF = 2; // one-page TIFF
inline constexpr int PAGE_LANGUAGE_JPEG = 4; // bare JPEG stream

// Bits of the printer's multi-page value that forbid splitting.
inline constexpr std::uint32_t MULTIPAGE_REFUSE_BITS = 0x40 | 0x80;

struct TiffPage {
    std::uint16_t pageNumber = 0;
    std::uint32_t directoryOffset = 0;
    std::uint32_t nextDirectoryOffset = 0;
    std::uint16_t compression = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t dataLength = 0;
    // Positions counted from the directory's first byte; 0 = no such entry.
    std::uint32_t dataEntryPos = 0;
    std::uint32_t xResEntryPos = 0;
    std::uint32_t yResEntryPos = 0;
    std::uint32_t xResValue = 0;
    std::uint32_t yResValue = 0;
    std::uint32_t nextFieldPos = 0;
};

class CFileReader final : public IPageReader {
public:
    static constexpr std::size_t kWindowSize = 1024;
    static constexpr std::uint32_t kMaxEntries = 100;
    static constexpr std::size_t kMaxPages = 65535;

    // A missing or unreadable file still makes an object; it shows as Size() 0.
    CFileReader(const std::string& path, std::uint32_t multiPageValue);
    ~CFileReader() override = default;
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;

    // Page mode: the sum of all page sizes; whole-file mode: the file's size.
    std::uint64_t Size() const override;
    bool IsPageMode() const override { return pageMode_; }
    std::uint32_t PageCount() const override { return pageCount_; }
    // Group 4 plus JPEG pages found by the scan, in either mode.
    std::uint32_t SplittablePages() const { return group4Pages_ + jpegPages_; }

    // Positions page `n` (1-based). Page mode sets `pageLanguage`; whole-file
    // mode only rewinds and leaves it alone.
    bool SeekPage(std::uint32_t n, int& pageLanguage) override;
    // Bytes delivered for the page positioned last (whole-file mode: the file's size).
    std::uint64_t PageSize() const override;
    // Bytes delivered; 0 at the end of the file or page.
    std::size_t Read(void* buffer, std::size_t capacity) override;
    bool Rewind() override { return file_.Rewind(); }
    bool Close() override { return file_.Close(); }

private:
    void Scan();
    bool ParseWindow(std::size_t count, TiffPage& page);
    std::uint64_t PageSizeOf(const TiffPage& page) const;
    bool BuildHead(const TiffPage& page);
    void Rebase(std::uint32_t entryPos, std::uint32_t oldValue, std::uint32_t delta,
                std::size_t built);

    std::uint16_t Get16(const std::uint8_t* p) const;
    std::uint32_t Get32(const std::uint8_t* p) const;
    void Put16(std::uint8_t* p, std::uint16_t v) const;
    void Put32(std::uint8_t* p, std::uint32_t v) const;
    std::uint32_t FieldValue(std::uint16_t type, const std::uint8_t* field) const;

    CInputFile file_;
    bool pageMode_ = false;
    std::uint32_t pageCount_ = 1;
    std::uint64_t totalSize_ = 0;
    std::array<std::uint8_t, kWindowSize> buffer_{};
    std::size_t headCursor_ = 0;
    std::size_t headPending_ = 0;
    std::uint32_t bytesLeft_ = 0;
    std::uint16_t byteOrder_ = 0x4949;
    std::array<std::uint8_t, 8> header_{};
    std::vector<TiffPage> pages_; // index = page number - 1
    std::uint32_t group4Pages_ = 0;
    std::uint32_t jpegPages_ = 0;
    std::uint32_t otherPages_ = 0;
    bool allSplittable_ = true;
    std::uint32_t lastPageNumber_ = 0; // 0 = no page positioned yet
};

// The senders' readers: a CFileReader for each file.
ReaderFactory FileReaderFactory();

} // namespace tsr
