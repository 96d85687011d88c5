#include "print/job/FileReader.h"

#include "platform/MappedFile.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace tsr {
namespace {

constexpr std::uint16_t kMarkLittle = 0x4949; // "II"
constexpr std::uint16_t kMarkBig = 0x4D4D;    // "MM"
constexpr std::uint64_t kSmallFile = 256;     // files this small are never inspected
constexpr std::uint32_t kHeaderSize = 8;
constexpr std::uint32_t kEntrySize = 12;
constexpr std::uint32_t kMaxHeadGap = CFileReader::kWindowSize - kHeaderSize;

enum : std::uint16_t {
    TAG_COMPRESSION = 259,
    TAG_STRIP_OFFSETS = 273,
    TAG_STRIP_BYTE_COUNTS = 279,
    TAG_X_RESOLUTION = 282,
    TAG_Y_RESOLUTION = 283,
    TAG_JPEG_IF_OFFSET = 513,
    TAG_JPEG_IF_LENGTH = 514,
};

enum : std::uint16_t {
    TYPE_SHORT = 3,
    TYPE_LONG = 4,
    TYPE_RATIONAL = 5,
    TYPE_SSHORT = 8,
    TYPE_SLONG = 9,
    TYPE_SRATIONAL = 10,
    TYPE_FLOAT = 11,
    TYPE_DOUBLE = 12,
};

enum : std::uint16_t {
    COMPRESSION_GROUP4 = 4,
    COMPRESSION_OJPEG = 6,
    COMPRESSION_JPEG = 7,
};

bool IsShortType(std::uint16_t type) {
    return type == TYPE_SHORT || type == TYPE_SSHORT;
}

bool IsLongType(std::uint16_t type) {
    switch (type) {
    case TYPE_LONG:
    case TYPE_RATIONAL:
    case TYPE_SLONG:
    case TYPE_SRATIONAL:
    case TYPE_FLOAT:
    case TYPE_DOUBLE:
        return true;
    default:
        return false;
    }
}

bool IsJpeg(std::uint16_t compression) {
    return compression == COMPRESSION_OJPEG || compression == COMPRESSION_JPEG;
}

// Written so that offset + length cannot wrap, whatever the widths.
bool LiesInside(std::uint64_t offset, std::uint64_t length, std::uint64_t fileSize) {
    return offset <= fileSize && length <= fileSize - offset;
}

// Fetches the scan's read windows. Where directories lie close together, one
// positioned read fetches a block that holds the coming windows as well, so a
// chain of small pages costs few system calls. Where they lie far apart, a
// block would only copy image data, and a read per window costs a system
// call each: there the file is read in place through a map (made at the
// first such hop), copying only the bytes of the window that its directory
// can occupy. A window holds the same bytes that a read of its own would, so
// every way of fetching parses alike. A file that shrinks under the map gives
// a window of no bytes (a failed parse), as a read past the new end would.
class CWindowReader {
public:
    explicit CWindowReader(CInputFile& file) : file_(file) {}
    // Up to one window from `offset` into `window`; fewer bytes at the end
    // of the file. Of a window that starts a directory (`Holds::Directory`)
    // only that directory's bytes need to be filled; `bigEndian` says how
    // its entry count reads.
    enum class Holds : std::uint8_t { Header, Directory };
    std::size_t Read(std::uint32_t offset, Holds holds, bool bigEndian, std::uint8_t* window);

private:
    static constexpr std::size_t kBlockSize = 64 * 1024;
    // Past about this distance from the previous window, a block costs more
    // to copy than the system calls it saves.
    static constexpr std::uint32_t kNearHop = 8 * 1024;

    const MappedFile* Map();
    std::size_t ReadDirectory(const MappedFile& map, std::uint32_t offset, bool bigEndian,
                              std::uint8_t* window);

    CInputFile& file_;
    std::optional<MappedFile> map_;
    std::vector<std::uint8_t> block_;
    std::uint64_t blockOffset_ = 0;
    std::size_t blockCount_ = 0; // bytes of the block that the read gave
    std::optional<std::uint32_t> previous_;
};

std::size_t CWindowReader::Read(std::uint32_t offset, Holds holds, bool bigEndian,
                                std::uint8_t* window) {
    constexpr std::size_t n = CFileReader::kWindowSize;
    const bool near = previous_ && offset > *previous_ && offset - *previous_ <= kNearHop;
    previous_ = offset;
    if (offset >= blockOffset_ && offset + n <= blockOffset_ + blockCount_) {
        std::memcpy(window, block_.data() + (offset - blockOffset_), n);
        return n;
    }
    if (!near) {
        const MappedFile* map = holds == Holds::Directory ? Map() : nullptr;
        if (map != nullptr && std::uint64_t{offset} + n <= map->size()) {
            return ReadDirectory(*map, offset, bigEndian, window);
        }
        return file_.ReadAt(offset, window, n);
    }
    block_.resize(kBlockSize);
    blockOffset_ = offset;
    blockCount_ = file_.ReadAt(offset, block_.data(), kBlockSize);
    const std::size_t count = std::min(blockCount_, n);
    std::memcpy(window, block_.data(), count);
    return count;
}

const MappedFile* CWindowReader::Map() {
    if (!map_) {
        map_.emplace(file_.Descriptor(), file_.Size());
    }
    return map_->mapped() ? &*map_ : nullptr;
}

// The parse reads a directory's entry count, its entries (at most
// kMaxEntries of them, or it fails) and the next-directory field, and
// nothing else of the window.
std::size_t CWindowReader::ReadDirectory(const MappedFile& map, std::uint32_t offset,
                                         bool bigEndian, std::uint8_t* window) {
    constexpr std::size_t n = CFileReader::kWindowSize;
    if (map.CopyOut(offset, window, 2) != 2) {
        return 0;
    }
    const std::uint32_t entries = bigEndian ? std::uint32_t{window[0]} << 8 | window[1]
                                            : std::uint32_t{window[1]} << 8 | window[0];
    const std::uint32_t most = std::min(entries, CFileReader::kMaxEntries);
    const std::size_t rest = std::min<std::size_t>(n, 2 + kEntrySize * most + 4) - 2;
    return map.CopyOut(offset + 2, window + 2, rest) == rest ? n : 0;
}

} // namespace

CFileReader::CFileReader(const std::string& path, std::uint32_t multiPageValue) : file_(path) {
    if (!file_.IsOpen()) {
        return;
    }
    // The scan reads at offsets, so the file position stays at 0 for whole-file mode.
    if (file_.Size() > kSmallFile) {
        Scan();
    }
    pageMode_ = allSplittable_ && jpegPages_ > 0 && (multiPageValue & MULTIPAGE_REFUSE_BITS) == 0;
    pageCount_ = pageMode_ ? SplittablePages() : 1;
}

std::uint64_t CFileReader::Size() const {
    return pageMode_ ? totalSize_ : file_.Size();
}

std::uint64_t CFileReader::PageSize() const {
    if (!pageMode_) {
        return file_.Size();
    }
    return lastPageNumber_ == 0 ? 0 : PageSizeOf(pages_[lastPageNumber_ - 1]);
}

std::uint64_t CFileReader::PageSizeOf(const TiffPage& page) const {
    if (page.compression != COMPRESSION_GROUP4) {
        return page.dataLength;
    }
    // A page whose data lies before its directory cannot be positioned; its
    // size only has to stay harmless.
    const std::int64_t size =
        std::int64_t{page.dataOffset} - page.directoryOffset + kHeaderSize + page.dataLength;
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

void CFileReader::Scan() {
    pages_.clear();
    totalSize_ = 0;
    // Directories met so far. A chain that only moves forward cannot loop,
    // so the set is made only once a directory points back.
    std::unordered_set<std::uint32_t> visited;
    bool forward = true;
    std::uint32_t furthest = 0;
    bool chainSound = true;
    pages_.push_back(TiffPage{.pageNumber = 1});
    CWindowReader windows(file_);
    for (;;) {
        // Page 1's directory offset is still 0 here, so its window starts the
        // file and holds the header.
        const bool first = pages_.size() == 1;
        const std::size_t count =
            windows.Read(pages_.back().directoryOffset,
                         first ? CWindowReader::Holds::Header : CWindowReader::Holds::Directory,
                         byteOrder_ == kMarkBig, buffer_.data());
        // A page whose parse fails keeps compression 0 and so counts as "other".
        TiffPage parsed = pages_.back();
        // A page must deliver every byte it announces, so its data has to lie
        // wholly inside the file.
        if (!ParseWindow(count, parsed) ||
            !LiesInside(parsed.dataOffset, parsed.dataLength, file_.Size())) {
            break;
        }
        pages_.back() = parsed;
        totalSize_ += PageSizeOf(parsed);
        furthest = std::max(furthest, parsed.directoryOffset);
        if (!forward) {
            visited.insert(parsed.directoryOffset);
        }
        const std::uint32_t next = parsed.nextDirectoryOffset;
        if (next == 0) {
            break;
        }
        if (forward && next <= furthest) {
            forward = false;
            for (const TiffPage& page : pages_) {
                visited.insert(page.directoryOffset);
            }
        }
        if ((!forward && visited.contains(next)) || pages_.size() >= kMaxPages) {
            chainSound = false;
            break;
        }
        pages_.push_back(TiffPage{.pageNumber = static_cast<std::uint16_t>(parsed.pageNumber + 1),
                                  .directoryOffset = next});
    }
    allSplittable_ = chainSound;
    for (const TiffPage& page : pages_) {
        if (page.compression == COMPRESSION_GROUP4) {
            ++group4Pages_;
        } else if (IsJpeg(page.compression)) {
            ++jpegPages_;
        } else {
            ++otherPages_;
            allSplittable_ = false;
        }
    }
}

bool CFileReader::ParseWindow(std::size_t count, TiffPage& page) {
    const std::uint8_t* window = buffer_.data();
    std::size_t base = 0; // where the directory starts inside the window
    if (page.pageNumber == 1) {
        if (count < kHeaderSize) {
            return false;
        }
        const std::uint16_t mark = static_cast<std::uint16_t>(window[0] | window[1] << 8);
        if (mark != kMarkLittle && mark != kMarkBig) {
            return false;
        }
        byteOrder_ = mark;
        std::memcpy(header_.data(), window, header_.size());
        const std::uint32_t first = Get32(window + 4);
        page.directoryOffset = first;
        if (first < kHeaderSize || std::uint64_t{first} + 2 > count) {
            return false;
        }
        base = first;
    } else if (count < 2) {
        return false;
    }

    const std::uint32_t entries = Get16(window + base);
    if (entries > kMaxEntries) {
        return false;
    }
    for (std::uint32_t k = 0; k < entries; ++k) {
        const std::uint32_t pos = 2 + kEntrySize * k;
        if (base + pos + kEntrySize > count) {
            return false;
        }
        const std::uint8_t* entry = window + base + pos;
        const std::uint16_t tag = Get16(entry);
        const std::uint16_t type = Get16(entry + 2);
        const std::uint8_t* field = entry + 8;
        // Offsets and lengths count only as SHORT or LONG.
        const std::uint32_t offsetValue = type == TYPE_LONG    ? Get32(field)
                                          : type == TYPE_SHORT ? Get16(field)
                                                               : 0;
        switch (tag) {
        case TAG_COMPRESSION:
            page.compression = static_cast<std::uint16_t>(FieldValue(type, field));
            break;
        case TAG_STRIP_OFFSETS:
        case TAG_JPEG_IF_OFFSET:
            page.dataOffset = offsetValue;
            page.dataEntryPos = pos;
            break;
        case TAG_STRIP_BYTE_COUNTS:
        case TAG_JPEG_IF_LENGTH:
            page.dataLength = offsetValue;
            break;
        case TAG_X_RESOLUTION:
            page.xResEntryPos = pos;
            page.xResValue = FieldValue(type, field);
            break;
        case TAG_Y_RESOLUTION:
            page.yResEntryPos = pos;
            page.yResValue = FieldValue(type, field);
            break;
        default:
            break;
        }
    }
    // The next-directory offset counts only when it was read whole.
    const std::uint32_t nextPos = 2 + kEntrySize * entries;
    if (base + nextPos + 4 > count) {
        return false;
    }
    page.nextDirectoryOffset = Get32(window + base + nextPos);
    page.nextFieldPos = nextPos;
    return true;
}

bool CFileReader::SeekPage(std::uint32_t n, int& pageLanguage) {
    if (!pageMode_) {
        file_.Rewind();
        return true;
    }
    headPending_ = 0;
    bytesLeft_ = 0;
    if (n == 0 || n > SplittablePages() || n > pages_.size()) {
        return false;
    }
    const TiffPage& page = pages_[n - 1];
    int language = PAGE_LANGUAGE_JPEG;
    if (page.compression == COMPRESSION_GROUP4) {
        if (!BuildHead(page)) {
            return false;
        }
        language = PAGE_LANGUAGE_TIFF;
    }
    if (!file_.Seek(page.dataOffset)) {
        headPending_ = 0;
        return false;
    }
    lastPageNumber_ = n;
    bytesLeft_ = page.dataLength;
    pageLanguage = language;
    return true;
}

bool CFileReader::BuildHead(const TiffPage& page) {
    const std::uint32_t dirOffset = page.directoryOffset;
    if (page.dataOffset < dirOffset || page.dataOffset - dirOffset > kMaxHeadGap) {
        return false;
    }
    const std::uint32_t gap = page.dataOffset - dirOffset;
    std::memcpy(buffer_.data(), header_.data(), 4);
    Put32(buffer_.data() + 4, kHeaderSize);
    if (file_.ReadAt(dirOffset, buffer_.data() + kHeaderSize, gap) != gap) {
        return false;
    }
    const std::size_t built = std::size_t{gap} + kHeaderSize;
    // Values that point behind the directory move with it to offset 8.
    const std::uint32_t delta = kHeaderSize - dirOffset; // wraps like the file's 32-bit offsets
    Rebase(page.dataEntryPos, page.dataOffset, delta, built);
    Rebase(page.xResEntryPos, page.xResValue, delta, built);
    Rebase(page.yResEntryPos, page.yResValue, delta, built);
    const std::size_t next = kHeaderSize + std::size_t{page.nextFieldPos};
    if (next + 4 <= built) {
        Put32(buffer_.data() + next, 0);
    }
    headCursor_ = 0;
    headPending_ = built;
    return true;
}

void CFileReader::Rebase(std::uint32_t entryPos, std::uint32_t oldValue, std::uint32_t delta,
                         std::size_t built) {
    const std::size_t at = kHeaderSize + std::size_t{entryPos};
    if (entryPos == 0 || at + kEntrySize > built) {
        return;
    }
    std::uint8_t* entry = buffer_.data() + at;
    const std::uint16_t type = Get16(entry + 2);
    const std::uint32_t value = oldValue + delta;
    if (IsShortType(type)) {
        Put16(entry + 8, static_cast<std::uint16_t>(value));
        Put16(entry + 10, static_cast<std::uint16_t>(value >> 16));
    } else if (IsLongType(type)) {
        Put32(entry + 8, value);
    }
}

std::size_t CFileReader::Read(void* buffer, std::size_t capacity) {
    if (!pageMode_) {
        return file_.Read(buffer, capacity);
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (headPending_ > capacity) {
        std::memcpy(out, buffer_.data() + headCursor_, capacity);
        headCursor_ += capacity;
        headPending_ -= capacity;
        return capacity;
    }
    const std::size_t copied = headPending_;
    if (copied > 0) {
        std::memcpy(out, buffer_.data() + headCursor_, copied);
        headCursor_ += copied;
        headPending_ = 0;
    }
    const std::size_t want = std::min<std::size_t>(capacity - copied, bytesLeft_);
    const std::size_t got = want > 0 ? file_.Read(out + copied, want) : 0;
    bytesLeft_ -= static_cast<std::uint32_t>(got);
    return copied + got;
}

std::uint16_t CFileReader::Get16(const std::uint8_t* p) const {
    return byteOrder_ == kMarkBig ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                                  : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}

std::uint32_t CFileReader::Get32(const std::uint8_t* p) const {
    if (byteOrder_ == kMarkBig) {
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
               p[3];
    }
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

void CFileReader::Put16(std::uint8_t* p, std::uint16_t v) const {
    const std::uint8_t hi = static_cast<std::uint8_t>(v >> 8);
    const std::uint8_t lo = static_cast<std::uint8_t>(v);
    p[0] = byteOrder_ == kMarkBig ? hi : lo;
    p[1] = byteOrder_ == kMarkBig ? lo : hi;
}

void CFileReader::Put32(std::uint8_t* p, std::uint32_t v) const {
    if (byteOrder_ == kMarkBig) {
        Put16(p, static_cast<std::uint16_t>(v >> 16));
        Put16(p + 2, static_cast<std::uint16_t>(v));
    } else {
        Put16(p, static_cast<std::uint16_t>(v));
        Put16(p + 2, static_cast<std::uint16_t>(v >> 16));
    }
}

std::uint32_t CFileReader::FieldValue(std::uint16_t type, const std::uint8_t* field) const {
    if (IsShortType(type)) {
        return Get16(field); // the first half is the value
    }
    if (IsLongType(type)) {
        return Get32(field);
    }
    // Other types are not converted: the four bytes are taken as they lie,
    // least significant first, which keeps a BYTE value in the low bits.
    return std::uint32_t{field[3]} << 24 | std::uint32_t{field[2]} << 16 |
           std::uint32_t{field[1]} << 8 | field[0];
}

ReaderFactory FileReaderFactory() {
    return [](const std::string& path, std::uint32_t multiPageValue) {
        return std::make_unique<CFileReader>(path, multiPageValue);
    };
}

} // namespace tsr
