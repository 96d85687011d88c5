#pragma once
// A read-only memory map of an open file whose reads survive the file
// shrinking meanwhile. Touching a mapped page that lies past the file's new
// end raises SIGBUS; CopyOut catches that fault (for its own copy only) and
// reports a failed read instead of letting the process die. Everything else
// is left to whatever SIGBUS handler was there before: the guard installs its
// handler once per process, on the first map, and hands every fault that is
// not its own on to the previous one (or to the default action).
//
// Meant for scans that hop through a large file reading a few hundred bytes
// here and there: the page cache is read in place, without a system call
// per read. Reads of whole files are better served by read().
//
// One owner thread per object; any number of threads may copy out of their
// own maps at the same time.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tsr {

class MappedFile {
public:
    // Maps the first `size` bytes of `fd` (the descriptor may be closed
    // afterwards). Not mapped when `size` is 0 or the map fails: the caller
    // reads some other way.
    MappedFile(int fd, std::uint64_t size);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool mapped() const { return base_ != nullptr; }
    std::uint64_t size() const { return size_; }

    // Copies up to `n` bytes from `offset` into `out`: fewer at the end of
    // the map, 0 from or past its end. Empty when the bytes are no longer in
    // the file (it shrank under the map), or when nothing is mapped.
    std::optional<std::size_t> CopyOut(std::uint64_t offset, void* out, std::size_t n) const;

private:
    const std::uint8_t* base_ = nullptr;
    std::uint64_t size_ = 0;
};

} // namespace tsr
