#pragma once
// Read-only access to one file being printed. Several readers may hold the
// same file at once (one per printer). Only regular files open: a directory,
// device or pipe shows as not open with size 0, as the print run expects of
// a file it cannot read. Not thread-safe; one owner thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tsr {

class CInputFile {
public:
    explicit CInputFile(const std::string& path);
    ~CInputFile();
    CInputFile(const CInputFile&) = delete;
    CInputFile& operator=(const CInputFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // For a map of the file (MappedFile.h); -1 when not open.
    int Descriptor() const { return fd_; }
    // Size at open time; 0 when not open.
    std::uint64_t Size() const { return size_; }
    // Reads until `n` bytes, the end of the file or an error; returns the count.
    std::size_t Read(void* buffer, std::size_t n);
    // As Read, but from `offset` and without moving the file position.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n);
    bool Seek(std::uint64_t offset);
    bool Rewind() { return Seek(0); }
    // True when the file is closed or was not open; on failure the handle is kept.
    bool Close();

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

} // namespace tsr
