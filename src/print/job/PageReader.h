#pragma once
// How a print sender reads one file: whole, or page by page for a split
// multi-page TIFF. CFileReader is the reader of the program; tests put fakes
// in its place. One reader per file and printer, on the sender's thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tsr {

class IPageReader {
public:
    virtual ~IPageReader() = default;

    // Page mode: the sum of the page sizes; whole-file mode: the file's size.
    // 0 for a file that could not be opened.
    virtual std::uint64_t Size() const = 0;
    virtual bool IsPageMode() const = 0;
    virtual std::uint32_t PageCount() const = 0;
    // Positions page `n` (1-based) and gives its page language code.
    virtual bool SeekPage(std::uint32_t n, int& pageLanguage) = 0;
    virtual std::uint64_t PageSize() const = 0;
    // Bytes delivered; 0 at the end of the file or page, or on a read error.
    virtual std::size_t Read(void* buffer, std::size_t capacity) = 0;
    virtual bool Rewind() = 0;
    virtual bool Close() = 0;
};

// Null when no reader can be made for the file.
using ReaderFactory = std::function<std::unique_ptr<IPageReader>(const std::string& path,
                                                                 std::uint32_t multiPageValue)>;

} // namespace tsr
