#pragma once
// Builds small TIFF files for tests, benchmarks and fuzz seeds: either byte
// order, any compression per page, each directory placed before or after its
// page's data, resolution entries of type SHORT, LONG or RATIONAL. Every page
// holds its data in one block. Header-only so the benchmarks can use it too.
//
// Real image data lives in tests/support/data: page48x32.g4 is the Group 4
// strip that `tiffcp -c g4` made of page48x32.pbm (48 x 32, 1 = black), and
// rgb16x16.jpg was made with `cjpeg` from a 16 x 16 colour image.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tsr::test {

enum class ByteOrder { Little, Big };
enum class Placement { DirectoryFirst, DataFirst };
enum class ResolutionType : std::uint16_t { None = 0, Short = 3, Long = 4, Rational = 5 };

struct TiffPageDesc {
    std::uint16_t compression = 4;
    std::string data;
    std::uint32_t width = 48;
    std::uint32_t height = 32;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t photometric = 0; // min-is-white
    ResolutionType resolution = ResolutionType::Rational;
    std::uint16_t dataTagType = 4; // SHORT (3) or LONG (4) for the data offset and length
    bool jpegInterchange = false;  // data through tags 513/514 instead of 273/279
    int paddingEntries = 0;        // extra private SHORT entries to grow the directory
    std::uint32_t resolutionDpi = 200;
    // Written in place of the true data offset and length, to make broken files.
    std::optional<std::uint32_t> claimedDataOffset;
    std::optional<std::uint32_t> claimedDataLength;
};

struct TiffLayout {
    ByteOrder order = ByteOrder::Little;
    Placement placement = Placement::DirectoryFirst;
};

struct BuiltTiff {
    struct Page {
        std::uint32_t directory = 0;  // offset of the directory
        std::uint32_t data = 0;       // offset of the page's data
        std::uint32_t resolution = 0; // offset of the XResolution rational (Y follows), 0 = none
        std::uint32_t entries = 0;
    };
    std::string bytes;
    std::vector<Page> pages;
};

class TiffWriter {
public:
    explicit TiffWriter(ByteOrder order) : big_(order == ByteOrder::Big) {}

    std::string& bytes() { return out_; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(out_.size()); }
    void align() {
        if (out_.size() % 2 != 0) {
            out_.push_back('\0');
        }
    }
    void append(const std::string& data) { out_ += data; }
    void put16(std::uint16_t v) { out_.append(Bytes16(v)); }
    void put32(std::uint32_t v) { out_.append(Bytes32(v)); }
    void set32(std::uint32_t at, std::uint32_t v) { out_.replace(at, 4, Bytes32(v)); }
    // A 12-byte entry; SHORT values sit in the first half of the value field.
    void entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        put16(tag);
        put16(type);
        put32(count);
        if (type == 3) {
            put16(static_cast<std::uint16_t>(value));
            put16(0);
        } else {
            put32(value);
        }
    }

private:
    std::string Bytes16(std::uint16_t v) const {
        const char hi = static_cast<char>(v >> 8), lo = static_cast<char>(v);
        return big_ ? std::string{hi, lo} : std::string{lo, hi};
    }
    std::string Bytes32(std::uint32_t v) const {
        const auto hi = Bytes16(static_cast<std::uint16_t>(v >> 16));
        const auto lo = Bytes16(static_cast<std::uint16_t>(v));
        return big_ ? hi + lo : lo + hi;
    }

    bool big_;
    std::string out_;
};

inline std::uint32_t DirectorySize(std::uint32_t entries) {
    return 2 + 12 * entries + 4;
}

inline BuiltTiff BuildTiff(const std::vector<TiffPageDesc>& pages, TiffLayout layout = {}) {
    TiffWriter w(layout.order);
    w.append(layout.order == ByteOrder::Big ? "MM" : "II");
    w.put16(42);
    std::uint32_t nextField = 4; // where the offset of the coming directory goes
    w.put32(0);

    BuiltTiff built;
    for (const TiffPageDesc& pageDesc : pages) {
        const bool hasRes = pageDesc.resolution != ResolutionType::None;
        const std::uint32_t entries = 12 - (hasRes ? 0 : 2) + pageDesc.paddingEntries;
        const std::uint32_t rationalSize = hasRes ? 16 : 0;
        const std::uint32_t dataSize = static_cast<std::uint32_t>(pageDesc.data.size());
        w.align();
        BuiltTiff::Page page;
        page.entries = entries;
        if (layout.placement == Placement::DirectoryFirst) {
            page.directory = w.size();
            page.resolution = hasRes ? page.directory + DirectorySize(entries) : 0;
            page.data = page.directory + DirectorySize(entries) + rationalSize;
        } else {
            page.data = w.size();
            page.resolution = hasRes ? page.data + dataSize + dataSize % 2 : 0;
            page.directory = page.data + dataSize + dataSize % 2 + rationalSize;
        }

        const std::uint32_t dataOffsetField = pageDesc.claimedDataOffset.value_or(page.data);
        const std::uint32_t dataLengthField = pageDesc.claimedDataLength.value_or(dataSize);
        auto writeDirectory = [&] {
            w.set32(nextField, page.directory);
            w.put16(static_cast<std::uint16_t>(entries));
            const std::uint16_t offTag = pageDesc.jpegInterchange ? 513 : 273;
            const std::uint16_t lenTag = pageDesc.jpegInterchange ? 514 : 279;
            const std::uint16_t resType = static_cast<std::uint16_t>(pageDesc.resolution);
            w.entry(256, 4, 1, pageDesc.width);
            w.entry(257, 4, 1, pageDesc.height);
            w.entry(258, 3, 1, pageDesc.bitsPerSample);
            w.entry(259, 3, 1, pageDesc.compression);
            w.entry(262, 3, 1, pageDesc.photometric);
            if (!pageDesc.jpegInterchange) {
                w.entry(offTag, pageDesc.dataTagType, 1, dataOffsetField);
            }
            w.entry(277, 3, 1, pageDesc.samplesPerPixel);
            w.entry(278, 4, 1, pageDesc.height);
            if (!pageDesc.jpegInterchange) {
                w.entry(lenTag, pageDesc.dataTagType, 1, dataLengthField);
            }
            if (hasRes) {
                w.entry(282, resType, 1, page.resolution);
                w.entry(283, resType, 1, page.resolution + 8);
            }
            w.entry(296, 3, 1, 2); // inch
            if (pageDesc.jpegInterchange) {
                w.entry(offTag, pageDesc.dataTagType, 1, dataOffsetField);
                w.entry(lenTag, pageDesc.dataTagType, 1, dataLengthField);
            }
            for (int k = 0; k < pageDesc.paddingEntries; ++k) {
                w.entry(static_cast<std::uint16_t>(65000 + k), 3, 1, static_cast<std::uint32_t>(k));
            }
            nextField = w.size();
            w.put32(0);
        };
        auto writeRationals = [&] {
            for (int axis = 0; hasRes && axis < 2; ++axis) {
                w.put32(pageDesc.resolutionDpi);
                w.put32(1);
            }
        };

        if (layout.placement == Placement::DirectoryFirst) {
            writeDirectory();
            writeRationals();
            w.append(pageDesc.data);
        } else {
            w.append(pageDesc.data);
            w.align();
            writeRationals();
            writeDirectory();
        }
        built.pages.push_back(page);
    }
    built.bytes = std::move(w.bytes());
    return built;
}

} // namespace tsr::test
