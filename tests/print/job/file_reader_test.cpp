/*
 * Builds TIFF files in a temporary directory and checks how CFileReader delivers them, either
 * whole or split into single pages. The helpers feed a reader's output back as strings, which are
 * compared with the built layout byte by byte or handed to the command-line tools tiffinfo,
 * tiffdump and djpeg. In page mode a caller seeks to a page, then reads until 0 comes back; a JPEG
 * page arrives as its bare stream, a Group 4 page as a small TIFF of its own. The later tests
 * cover limits, broken directory chains, false data ranges and parallel readers.
 */
#include "print/job/FileReader.h"

#include "support/TestEnv.h"
#include "support/TiffBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <thread>

namespace tsr {
namespace {

using test::BuildTiff;
using test::BuiltTiff;
using test::ByteOrder;
using test::Placement;
using test::ResolutionType;
using test::TempDir;
using test::TiffLayout;
using test::TiffPageDesc;
using ::testing::HasSubstr;
using ::testing::Not;

// The samples are read from the source tree through TSR_SOURCE_DIR, so the tests need that tree at
// run time and not just the binary.
std::string Sample(const char* name) {
    return test::ReadFile(std::filesystem::path(TSR_SOURCE_DIR) / "tests/support/data" / name);
}

// The function-local static loads the file once, on first use, and the returned reference stays
// valid for the rest of the run.
const std::string& Group4Strip() {
    static const std::string data = Sample("page48x32.g4");
    return data;
}

const std::string& JpegStream() {
    static const std::string data = Sample("rgb16x16.jpg");
    return data;
}

// Width and height are left at the builder's defaults, which must agree with the 48 x 32 sample,
// because ExpectValidGroup4Page looks for exactly that size.
TiffPageDesc Group4(ResolutionType res = ResolutionType::Rational) {
    TiffPageDesc page;
    page.compression = 4;
    page.data = Group4Strip();
    page.resolution = res;
    return page;
}

// In TIFF, compression 7 is the current JPEG scheme and 6 the older one, which has separate
// interchange tags to locate its stream; that is why the flag is set for 6 alone. The geometry
// matches the 16 x 16 three-channel sample, and photometric 6 means YCbCr.
TiffPageDesc Jpeg(std::uint16_t compression = 7) {
    TiffPageDesc page;
    page.compression = compression;
    page.data = JpegStream();
    page.width = page.height = 16;
    page.bitsPerSample = 8;
    page.samplesPerPixel = 3;
    page.photometric = 6;
    page.jpegInterchange = compression == 6;
    return page;
}

struct ToolRun {
    // Stays -1 when the pipe cannot be opened. Otherwise it is the wait status from pclose, not
    // the plain exit code: a tool that is not installed makes the shell exit with 127, which
    // appears here as 127 * 256 = 32512. Only a comparison with 0 is meaningful without decoding
    // it.
    int status = -1;
    std::string output;
};

// Standard error is merged into the output, so callers can check warnings as well as results. The
// output is drained to its end before pclose, because closing early could kill a tool that is
// still writing.
ToolRun Run(const std::string& command) {
    ToolRun run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> chunk{};
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        run.output.append(chunk.data(), got);
    }
    run.status = ::pclose(pipe);
    return run;
}

// Delivers page `n` with reads of `chunk` bytes; returns the bytes and the language.
std::pair<std::string, int> Deliver(CFileReader& pages, std::uint32_t n, std::size_t chunk = 8192) {
    int language = -1;
    EXPECT_TRUE(pages.SeekPage(n, language)) << "page " << n;
    std::string out;
    std::vector<char> buffer(chunk);
    // A return of 0 is the only end marker, so the loop copes with short reads. The total is then
    // compared with PageSize, which catches a page that ends early or runs into the next one.
    while (const std::size_t got = pages.Read(buffer.data(), chunk)) {
        out.append(buffer.data(), got);
    }
    EXPECT_EQ(out.size(), pages.PageSize()) << "page " << n;
    return {out, language};
}

// Reads from the reader's current position without seeking, so a second call gives the contents
// again only after Rewind.
std::string ReadAll(CFileReader& pages) {
    std::string out;
    std::array<char, 8192> buffer{};
    while (const std::size_t got = pages.Read(buffer.data(), buffer.size())) {
        out.append(buffer.data(), got);
    }
    return out;
}

// The decoded rows of the sample page, as `tiffinfo -d` prints them.
std::string ExpectedRows() {
    const std::string pbm = Sample("page48x32.pbm");
    // A row of 48 one-bit pixels takes 6 bytes, so 32 rows are the last 192 bytes of the file.
    // Counting from the end skips the PBM header whatever its length. A sample shorter than 192
    // bytes would make the subtraction wrap and substr throw.
    const std::string bits = pbm.substr(pbm.size() - 6 * 32);
    std::ostringstream rows;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        char hex[4];
        // The cast keeps a byte such as 0xFF from being sign-extended and printed as ffffffff,
        // which would not fit the buffer of two digits and a terminator.
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bits[i]));
        rows << ' ' << hex << (i % 6 == 5 ? "\n" : "");
    }
    return rows.str();
}

// libtiff must read the delivered page as one 48 x 32 Group 4 directory whose
// strip decodes to the sample's pixels.
void ExpectValidGroup4Page(const TempDir& dir, const std::string& page) {
    const auto file = dir.write("page.tif", page);
    const ToolRun info = Run("tiffinfo -d '" + file.string() + "'");
    // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
    ASSERT_EQ(info.status, 0) << info.output;
    // The missing first letter lets one check match both "Error" and "error".
    EXPECT_THAT(info.output, Not(HasSubstr("rror"))) << info.output;
    EXPECT_THAT(info.output, HasSubstr("Image Width: 48 Image Length: 32"));
    EXPECT_THAT(info.output, HasSubstr("Compression Scheme: CCITT Group 4"));
    EXPECT_THAT(info.output, HasSubstr("Strip 0:\n" + ExpectedRows()));
    const ToolRun dump = Run("tiffdump '" + file.string() + "'");
    ASSERT_EQ(dump.status, 0) << dump.output;
    // The piece must hold a single directory right behind the 8-byte header, with a zero next
    // offset. A link left over from the source file would point at an offset that means nothing in
    // the piece.
    EXPECT_THAT(dump.output, HasSubstr("Directory 0: offset 8 (0x8) next 0 (0)"));
    EXPECT_THAT(dump.output, Not(HasSubstr("Directory 1")));
}

void ExpectDecodableJpeg(const TempDir& dir, const std::string& page) {
    EXPECT_EQ(page, JpegStream());
    const auto file = dir.write("page.jpg", page);
    // The decoded image is discarded. djpeg reports damaged data on standard error, which Run
    // captures, so empty output means that it decoded without a warning.
    const ToolRun run = Run("djpeg -outfile /dev/null '" + file.string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
}

class TiffPagesTest : public ::testing::Test {
protected:
    // Writing the same name again replaces the earlier file. A test that still has a reader open
    // on "in.tif" therefore passes another name for its next file, as with "b.tif" or "r.tif".
    std::filesystem::path Write(const std::string& bytes, const char* name = "in.tif") {
        return dir_.write(name, bytes);
    }
    TempDir dir_;
};

TEST_F(TiffPagesTest, MissingOrUnreadableFileHasSizeZero) {
    // The second path is the directory itself, which exists but cannot be read as a file. Both
    // cases must behave like an empty input: reads give 0 and Close still succeeds.
    for (const auto& path : {dir_ / "missing.tif", dir_.path()}) {
        CFileReader pages(path.string(), 0);
        EXPECT_EQ(pages.Size(), 0u) << path;
        EXPECT_FALSE(pages.IsPageMode());
        std::array<char, 16> buffer{};
        EXPECT_EQ(pages.Read(buffer.data(), buffer.size()), 0u);
        EXPECT_TRUE(pages.Close());
    }
}

TEST_F(TiffPagesTest, FilesOf256BytesOrLessAreReadWhole) {
    TiffPageDesc tiny = Jpeg();
    // The file is an 8-byte header, a directory of 2 + 12 * 12 + 4 = 150 bytes, 16 bytes for two
    // rationals and the data, so 82 data bytes make exactly 256. The next build adds one byte and
    // must switch to page mode.
    tiny.data = std::string(256 - 8 - test::DirectorySize(12) - 16, '\xAB');
    const BuiltTiff at256 = BuildTiff({tiny});
    ASSERT_EQ(at256.bytes.size(), 256u);
    tiny.data += 'x';
    const BuiltTiff at257 = BuildTiff({tiny});

    CFileReader whole(Write(at256.bytes).string(), 0);
    EXPECT_FALSE(whole.IsPageMode());
    EXPECT_EQ(whole.PageCount(), 1u);
    EXPECT_EQ(whole.SplittablePages(), 0u);
    EXPECT_EQ(ReadAll(whole), at256.bytes);

    CFileReader split(Write(at257.bytes, "b.tif").string(), 0);
    EXPECT_TRUE(split.IsPageMode());
}

TEST_F(TiffPagesTest, SingleJpegPageIsDeliveredAsBareStream) {
    for (const std::uint16_t compression : {6, 7}) {
        const BuiltTiff tiff = BuildTiff({Jpeg(compression)});
        CFileReader pages(Write(tiff.bytes).string(), 0);
        ASSERT_TRUE(pages.IsPageMode()) << compression;
        EXPECT_EQ(pages.PageCount(), 1u);
        EXPECT_EQ(pages.Size(), JpegStream().size());
        const auto [bytes, language] = Deliver(pages, 1);
        EXPECT_EQ(language, PAGE_LANGUAGE_JPEG);
        ExpectDecodableJpeg(dir_, bytes);
    }
}

TEST_F(TiffPagesTest, WholeFileModeDeliversTheFileAsItIs) {
    std::string notTiff(5000, 'x');
    // Each case breaks a different condition for splitting. Group 4 pages alone do not trigger it,
    // and a single page with a compression other than Group 4 or JPEG keeps the whole file
    // together, even beside a JPEG page.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"all Group 4", BuildTiff({Group4(), Group4()}).bytes},
        {"a page of another compression", BuildTiff({Jpeg(), Group4(),
                                                     [] {
                                                         TiffPageDesc p = Group4();
                                                         p.compression = 1;
                                                         return p;
                                                     }()})
                                              .bytes},
        {"no byte-order mark", notTiff},
        {"first directory beyond the first 1024 bytes",
         [] {
             std::string bytes = BuildTiff({Jpeg()}).bytes;
             // The explicit length 4 is needed because the literal starts with a zero byte and
             // would otherwise become an empty string. Read with the low byte first, 00 04 00 00
             // is 0x400 = 1024. The file is then resized to 3000 bytes, so this offset still lies
             // inside it.
             bytes.replace(4, 4, std::string("\x00\x04\x00\x00", 4)); // offset 1024
             bytes.resize(3000, '\0');
             return bytes;
         }()},
    };
    for (const auto& [name, bytes] : cases) {
        CFileReader pages(Write(bytes).string(), 0);
        EXPECT_FALSE(pages.IsPageMode()) << name;
        EXPECT_EQ(pages.PageCount(), 1u) << name;
        EXPECT_EQ(pages.Size(), bytes.size()) << name;
        int language = -1;
        EXPECT_TRUE(pages.SeekPage(1, language)) << name;
        // In whole-file mode SeekPage(1) succeeds but leaves the language untouched, so the
        // caller's own value survives.
        EXPECT_EQ(language, -1) << name;
        EXPECT_EQ(ReadAll(pages), bytes) << name;
        ASSERT_TRUE(pages.Rewind());
        EXPECT_EQ(ReadAll(pages), bytes) << name;
    }
}

TEST_F(TiffPagesTest, PrinterRefusingMultiPageGetsTheFileWhole) {
    const BuiltTiff tiff = BuildTiff({Group4(), Jpeg(), Group4()});
    const auto path = Write(tiff.bytes).string();
    // Each of these values has bit 0x40 or 0x80 set, and 0x1C0 shows that higher bits do not
    // matter. The value 0x3F further down sets every bit below those two and must still allow
    // splitting.
    for (const std::uint32_t value : {0x40u, 0x80u, 0xC0u, 0x1C0u}) {
        CFileReader pages(path, value);
        EXPECT_FALSE(pages.IsPageMode()) << value;
        // The pages are still counted when the printer refuses them; only the delivery changes.
        EXPECT_EQ(pages.SplittablePages(), 3u);
        EXPECT_EQ(pages.Size(), tiff.bytes.size());
    }
    CFileReader other(path, 0x3F);
    EXPECT_TRUE(other.IsPageMode());
}

// Group 4, JPEG, Group 4 in both byte orders and with every resolution type.
struct SplitCase {
    ByteOrder order;
    ResolutionType resolution;
    // The TIFF field type of the data-offset entry: 3 is a 16-bit SHORT, 4 a 32-bit LONG.
    std::uint16_t dataTagType;
};

class TiffSplitTest : public TiffPagesTest, public ::testing::WithParamInterface<SplitCase> {};

// Reads an unsigned number of 2 or 4 bytes in the given byte order. For the bytes 01 2C,
// big-endian shifts by 8 and 0 and gives 300, while little-endian shifts by 0 and 8 and gives
// 0x2C01. The cast keeps bytes from 0x80 up positive where char is signed.
std::uint32_t Get(const std::string& b, std::size_t at, int width, ByteOrder order) {
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) {
        const int shift = order == ByteOrder::Big ? 8 * (width - 1 - i) : 8 * i;
        v |= std::uint32_t{static_cast<unsigned char>(b[at + i])} << shift;
    }
    return v;
}

TEST_P(TiffSplitTest, MixedPagesSplitIntoSelfContainedPieces) {
    const SplitCase c = GetParam();
    TiffPageDesc first = Group4(c.resolution);
    TiffPageDesc third = Group4(c.resolution);
    first.dataTagType = third.dataTagType = c.dataTagType;
    third.paddingEntries = 3; // a different directory size than the first page
    const BuiltTiff tiff = BuildTiff({first, Jpeg(), third}, TiffLayout{c.order});
    CFileReader pages(Write(tiff.bytes).string(), 0);
    ASSERT_TRUE(pages.IsPageMode());
    ASSERT_EQ(pages.PageCount(), 3u);

    std::uint64_t sum = 0;
    for (std::uint32_t n = 1; n <= 3; ++n) {
        const auto [bytes, language] = Deliver(pages, n);
        sum += bytes.size();
        const BuiltTiff::Page& src = tiff.pages[n - 1];
        if (n == 2) {
            EXPECT_EQ(language, PAGE_LANGUAGE_JPEG);
            ExpectDecodableJpeg(dir_, bytes);
            continue;
        }
        EXPECT_EQ(language, PAGE_LANGUAGE_TIFF);
        // The piece keeps everything from the directory up to the data and moves it to offset 8.
        // With a directory at 1000 and data at 1166, the gap is 166, so the data starts at 174 in
        // the piece and each offset inside the gap shifts by 8 - 1000.
        const std::uint32_t gap = src.data - src.directory;
        ASSERT_EQ(bytes.size(), 8 + gap + Group4Strip().size());
        EXPECT_EQ(bytes.substr(0, 4), tiff.bytes.substr(0, 4));
        EXPECT_EQ(Get(bytes, 4, 4, c.order), 8u);
        EXPECT_EQ(bytes.substr(8 + gap), Group4Strip());
        // Entry 5 holds the data offset, entries 9 and 10 the resolutions;
        // the values are written by the entry's type in the file's order.
        const int width = c.dataTagType == 3 ? 2 : 4;
        // Entry i starts at 8 + 2 + 12 * i and its value 8 bytes further on, so entry 5 has its
        // value at 78. A SHORT fills only the first two bytes of the value field; reading four in
        // big-endian order would turn 174 into 174 * 65536.
        EXPECT_EQ(Get(bytes, 8 + 2 + 12 * 5 + 8, width, c.order), 8 + gap);
        if (c.resolution != ResolutionType::None) {
            const int resWidth = c.resolution == ResolutionType::Short ? 2 : 4;
            const std::uint32_t movedRes = src.resolution - src.directory + 8;
            EXPECT_EQ(Get(bytes, 8 + 2 + 12 * 9 + 8, resWidth, c.order), movedRes);
            EXPECT_EQ(Get(bytes, 8 + 2 + 12 * 10 + 8, resWidth, c.order), movedRes + 8);
            EXPECT_EQ(Get(bytes, movedRes, 4, c.order), 200u);
        }
        EXPECT_EQ(Get(bytes, 8 + 2 + 12 * src.entries, 4, c.order), 0u) << "next directory";
        // TIFF defines the resolution tags as RATIONAL, so the other layouts are checked by their
        // bytes alone and not passed to the libtiff tools.
        if (c.resolution == ResolutionType::Rational) {
            ExpectValidGroup4Page(dir_, bytes);
        }
    }
    // Size in page mode is the sum of the delivered pieces, including the heads built for Group 4
    // pages, and not the size of the file.
    EXPECT_EQ(sum, pages.Size());
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffSplitTest,
                         ::testing::Values(SplitCase{ByteOrder::Little, ResolutionType::Rational,
                                                     4},
                                           SplitCase{ByteOrder::Big, ResolutionType::Rational, 4},
                                           SplitCase{ByteOrder::Big, ResolutionType::Short, 3},
                                           SplitCase{ByteOrder::Little, ResolutionType::Long, 3},
                                           SplitCase{ByteOrder::Big, ResolutionType::Long, 4},
                                           SplitCase{ByteOrder::Little, ResolutionType::None, 4}));

TEST_F(TiffPagesTest, FirstPageAtOffset8IsTheFileUpToItsDataWithTheChainCut) {
    const BuiltTiff tiff = BuildTiff({Group4(), Jpeg()});
    // With the directory already at offset 8, moving it there changes no offset. The piece can
    // then differ from the start of the file only in the next-directory field, which has to be
    // zeroed.
    ASSERT_EQ(tiff.pages[0].directory, 8u);
    CFileReader pages(Write(tiff.bytes).string(), 0);
    const auto [bytes, language] = Deliver(pages, 1);
    std::string expected = tiff.bytes.substr(0, tiff.pages[0].data) + Group4Strip();
    const std::size_t nextField = 8 + 2 + 12 * tiff.pages[0].entries;
    expected.replace(nextField, 4, std::string(4, '\0'));
    EXPECT_EQ(bytes, expected);
}

TEST_F(TiffPagesTest, HeadIsDeliveredOverSmallReadsBeforeTheData) {
    const BuiltTiff tiff = BuildTiff({Jpeg(), Group4()}, TiffLayout{ByteOrder::Big});
    CFileReader pages(Write(tiff.bytes).string(), 0);
    const std::string whole = Deliver(pages, 2, 8192).first;
    // The head here is 8 + 150 + 16 = 174 bytes, so even the 165-byte read ends before the page
    // data, and the smaller ones also split header fields and directory entries. Deliver seeks
    // again for each size, which restarts the head.
    for (const std::size_t chunk : {1u, 5u, 12u, 165u}) {
        EXPECT_EQ(Deliver(pages, 2, chunk).first, whole) << chunk;
    }
    // One 8192-byte read takes the whole small page, the next gives 0.
    int language = 0;
    ASSERT_TRUE(pages.SeekPage(2, language));
    std::array<char, 8192> buffer{};
    EXPECT_EQ(pages.Read(buffer.data(), buffer.size()), whole.size());
    EXPECT_EQ(pages.Read(buffer.data(), buffer.size()), 0u);
}

TEST_F(TiffPagesTest, SeekPageFailures) {
    const BuiltTiff tiff = BuildTiff({Group4(), Jpeg()});
    CFileReader pages(Write(tiff.bytes).string(), 0);
    int language = -1;
    EXPECT_FALSE(pages.SeekPage(0, language));
    EXPECT_FALSE(pages.SeekPage(pages.PageCount() + 1, language));
    // Failed seeks must not write the language. This has to be checked before the next line, whose
    // successful seek sets it.
    EXPECT_EQ(language, -1);
    EXPECT_TRUE(pages.SeekPage(2, language));

    // libtiff's own layout puts the data before the directory: no head can be built.
    const BuiltTiff dataFirst =
        BuildTiff({Group4(), Jpeg()}, TiffLayout{ByteOrder::Little, Placement::DataFirst});
    CFileReader reversed(Write(dataFirst.bytes, "r.tif").string(), 0);
    // Page mode does not promise that every page can be positioned. Page 1 fails because its data
    // lies before its directory, whereas the JPEG page needs no head and is still delivered after
    // that failure.
    ASSERT_TRUE(reversed.IsPageMode());
    EXPECT_FALSE(reversed.SeekPage(1, language));
    EXPECT_TRUE(reversed.SeekPage(2, language));
    EXPECT_EQ(Deliver(reversed, 2).first, JpegStream());

    // A head of more than 1024 bytes (84 entries and the rationals behind them).
    TiffPageDesc wide = Group4();
    wide.paddingEntries = 72;
    CFileReader big(Write(BuildTiff({wide, Jpeg()}).bytes, "w.tif").string(), 0);
    ASSERT_TRUE(big.IsPageMode());
    EXPECT_FALSE(big.SeekPage(1, language));
}

TEST_F(TiffPagesTest, DirectoryMustFitItsWindow) {
    // A directory ends with its next-directory field, and all of it must lie
    // in the window: 84 entries at most, from offset 8 or from a window start.
    const auto pageMode = [&](int firstEntries, int laterEntries) {
        TiffPageDesc first = Jpeg();
        // The builder writes 12 entries of its own, so the padding is the wanted count less 12. A
        // directory of 84 entries takes 2 + 12 * 84 + 4 = 1014 bytes and ends at 1022 when it
        // starts at 8; one of 85 takes 1026 and exceeds a 1024-byte window from any start.
        first.paddingEntries = firstEntries - 12;
        TiffPageDesc later = Jpeg();
        later.paddingEntries = laterEntries - 12;
        CFileReader pages(Write(BuildTiff({first, later}).bytes).string(), 0);
        return pages.IsPageMode();
    };
    EXPECT_TRUE(pageMode(84, 84));
    EXPECT_FALSE(pageMode(85, 12));
    EXPECT_FALSE(pageMode(12, 85));
}

TEST_F(TiffPagesTest, BrokenChainsEndInWholeFileMode) {
    const BuiltTiff tiff = BuildTiff({Group4(), Jpeg(), Group4()});
    // Skips the 2-byte entry count and the 12-byte entries of the third directory to reach its
    // link field, which is the end of the chain.
    const std::size_t lastNext = tiff.pages[2].directory + 2 + 12 * tiff.pages[2].entries;
    auto withLastNext = [&](std::uint32_t next) {
        std::string bytes = tiff.bytes;
        for (int i = 0; i < 4; ++i) {
            // Stores the low byte first, as a little-endian file needs: 8 becomes 08 00 00 00.
            bytes[lastNext + i] = static_cast<char>(next >> (8 * i));
        }
        return bytes;
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"loop back to the first directory", withLastNext(8)},
        {"loop onto itself", withLastNext(tiff.pages[2].directory)},
        {"next directory beyond the end", withLastNext(1u << 30)},
        {"next-directory field cut off by the end of the file", tiff.bytes.substr(0, lastNext + 2)},
    };
    for (const auto& [name, bytes] : cases) {
        CFileReader pages(Write(bytes).string(), 0);
        EXPECT_FALSE(pages.IsPageMode()) << name;
        EXPECT_EQ(pages.Size(), bytes.size()) << name;
    }
    // The unmodified file splits, so the cases above fail for their own reason.
    CFileReader intact(Write(tiff.bytes).string(), 0);
    EXPECT_TRUE(intact.IsPageMode());
}

TEST_F(TiffPagesTest, PageDataOutsideTheFileEndsInWholeFileMode) {
    // The JPEG page's data is the last thing in the file, so it ends exactly at the end.
    const BuiltTiff intact = BuildTiff({Group4(), Jpeg()});
    const std::uint32_t fileSize = static_cast<std::uint32_t>(intact.bytes.size());
    const std::uint32_t jpegAt = intact.pages[1].data;
    // The cases below depend on this: since the JPEG data ends exactly at the end of the file,
    // claiming a single byte more already leaves it.
    ASSERT_EQ(jpegAt + JpegStream().size(), fileSize);
    const auto withJpeg = [](std::optional<std::uint32_t> offset,
                             std::optional<std::uint32_t> length) {
        TiffPageDesc jpeg = Jpeg();
        jpeg.claimedDataOffset = offset;
        jpeg.claimedDataLength = length;
        return BuildTiff({Group4(), jpeg}).bytes;
    };
    TiffPageDesc longGroup4 = Group4();
    // The page starts after offset 0, so a length equal to the whole file must run past the end.
    longGroup4.claimedDataLength = fileSize;
    // The sums must not be taken in 32 bits. For data at 500 the wrapping case claims 4294966812
    // bytes, and offset plus length is 2^32 + 16, which would be cut to 16 and look valid. The
    // length 4294967040 is 2^32 - 256 and wraps in the same way for offsets from 256 up.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"one byte more than the file holds",
         withJpeg(std::nullopt, static_cast<std::uint32_t>(JpegStream().size() + 1))},
        {"a length of nearly 4 GiB", withJpeg(std::nullopt, 4294967040u)},
        {"data beginning at the end of the file", withJpeg(fileSize, std::nullopt)},
        {"data far beyond the end", withJpeg(1u << 30, std::nullopt)},
        {"offset plus length wrapping to a small number", withJpeg(jpegAt, 0u - jpegAt + 16)},
        {"a Group 4 page running past the end", BuildTiff({longGroup4, Jpeg()}).bytes},
    };
    for (const auto& [name, bytes] : cases) {
        // False claims alter only directory values, so the file must keep its size; otherwise the
        // offsets and lengths worked out from the intact file would test something else.
        ASSERT_EQ(bytes.size(), fileSize) << name;
        CFileReader pages(Write(bytes).string(), 0);
        EXPECT_FALSE(pages.IsPageMode()) << name;
        EXPECT_EQ(pages.Size(), bytes.size()) << name;
        EXPECT_TRUE(ReadAll(pages) == bytes) << name;
    }
    CFileReader whole(Write(intact.bytes).string(), 0);
    ASSERT_TRUE(whole.IsPageMode()) << "data ending exactly at the end of the file is inside";
    EXPECT_EQ(Deliver(whole, 2).first, JpegStream());
}

TEST_F(TiffPagesTest, ManyPagesScanAndSplit) {
    std::vector<TiffPageDesc> pageDescs;
    for (int i = 0; i < 300; ++i) {
        // Every third page is JPEG, starting with page 2, which is the page sought again after the
        // loop.
        pageDescs.push_back(i % 3 == 1 ? Jpeg() : Group4());
    }
    const BuiltTiff tiff = BuildTiff(pageDescs);
    CFileReader pages(Write(tiff.bytes).string(), 0);
    ASSERT_TRUE(pages.IsPageMode());
    ASSERT_EQ(pages.PageCount(), 300u);
    std::uint64_t sum = 0;
    for (std::uint32_t n = 1; n <= 300; ++n) {
        sum += Deliver(pages, n).first.size();
    }
    EXPECT_EQ(sum, pages.Size());
    // Going back to an earlier page works as well.
    const auto again = Deliver(pages, 2);
    EXPECT_EQ(again.first, JpegStream());
}

TEST_F(TiffPagesTest, DirectoriesFarApartAndCloseTogetherScanAlike) {
    // Large pages put the next directory beyond any read-ahead; the small
    // pages between them put several directories close together.
    // A Group 4 page behind its data cannot be positioned, so data-first
    // files hold JPEG pages only.
    for (const Placement placement : {Placement::DirectoryFirst, Placement::DataFirst}) {
        std::vector<TiffPageDesc> pageDescs;
        for (int i = 0; i < 60; ++i) {
            const bool group4 = i % 2 == 0 && placement == Placement::DirectoryFirst;
            TiffPageDesc page = group4 ? Group4() : Jpeg();
            // Pages 4, 11, 18 and so on get 20000 bytes, the others 300 to 2446. The fill letter
            // changes from page to page, so delivering a neighbour's data fails the ends_with
            // check. The fill is neither real JPEG nor Group 4 data, which works because the
            // reader passes page data on without decoding it.
            page.data =
                std::string(i % 7 == 3 ? 20000 : 300 + 37 * i, static_cast<char>('a' + i % 26));
            pageDescs.push_back(page);
        }
        const BuiltTiff tiff = BuildTiff(pageDescs, TiffLayout{ByteOrder::Little, placement});
        CFileReader pages(Write(tiff.bytes).string(), 0);
        ASSERT_TRUE(pages.IsPageMode());
        ASSERT_EQ(pages.PageCount(), 60u);
        for (std::uint32_t n = 1; n <= 60; ++n) {
            const std::string& data = pageDescs[n - 1].data;
            const std::string bytes = Deliver(pages, n).first;
            ASSERT_GE(bytes.size(), data.size()) << "page " << n;
            // Comparing only the end covers both kinds of page: a JPEG piece is the data alone, a
            // Group 4 piece has a head in front.
            EXPECT_TRUE(bytes.ends_with(data)) << "page " << n;
        }
    }
}

TEST_F(TiffPagesTest, EightReadersShareTheFile) {
    const BuiltTiff tiff = BuildTiff({Group4(), Jpeg(), Group4()});
    const auto path = Write(tiff.bytes).string();
    CFileReader reference(path, 0);
    std::string expected;
    for (std::uint32_t n = 1; n <= reference.PageCount(); ++n) {
        expected += Deliver(reference, n).first;
    }
    std::array<std::string, 8> got;
    std::vector<std::thread> readers;
    for (auto& out : got) {
        // Each thread opens its own reader and appends to its own string, so no lock is needed.
        // The captured references stay valid because the array never moves and the threads are
        // joined before it is read.
        readers.emplace_back([&path, &out] {
            CFileReader pages(path, 0);
            for (std::uint32_t n = 1; n <= pages.PageCount(); ++n) {
                int language = 0;
                if (!pages.SeekPage(n, language)) {
                    // A failed seek ends the thread quietly, but its string then lacks bytes and
                    // the comparison after the join reports it.
                    return;
                }
                std::array<char, 100> buffer{};
                while (const std::size_t k = pages.Read(buffer.data(), buffer.size())) {
                    out.append(buffer.data(), k);
                }
            }
        });
    }
    for (auto& reader : readers) {
        reader.join();
    }
    for (const auto& out : got) {
        EXPECT_EQ(out, expected);
    }
}

} // namespace
} // namespace tsr
