/*
 * Puts CTiffPages behind the IPageReader interface: calls are passed on unchanged, and the factory
 * makes a reader for a given path.
 */
#include "print/PageReader.h"

#include "print/TiffPages.h"

namespace tsr {

namespace {

class TiffPageReader final : public IPageReader {
public:
    TiffPageReader(const std::string& path, std::uint32_t multiPageValue)
        : pages_(path, multiPageValue) {}

    std::uint64_t Size() const override { return pages_.Size(); }
    bool IsPageMode() const override { return pages_.IsPageMode(); }
    std::uint32_t PageCount() const override { return pages_.PageCount(); }
    // pageLanguage goes on by reference, so a value CTiffPages writes reaches the caller.
    bool SeekPage(std::uint32_t n, int& pageLanguage) override {
        return pages_.SeekPage(n, pageLanguage);
    }
    std::uint64_t PageSize() const override { return pages_.PageSize(); }
    std::size_t Read(void* buffer, std::size_t capacity) override {
        return pages_.Read(buffer, capacity);
    }
    bool Rewind() override { return pages_.Rewind(); }
    bool Close() override { return pages_.Close(); }

private:
    CTiffPages pages_;
};

} // namespace

ReaderFactory TiffReaderFactory() {
    // Captures nothing, so the factory can be kept or copied without lifetime ties; each call
    // builds a new reader with its own CTiffPages.
    return [](const std::string& path, std::uint32_t multiPageValue) {
        return std::make_unique<TiffPageReader>(path, multiPageValue);
    };
}

} // namespace tsr
