// The page reader's two costs: scanning a long multi-page TIFF (one 1 KB
// window per page) in process, side by side with libtiff on the same file
// when libtiff is at hand, and passing a large file through Read in the
// sender's 8192-byte blocks, side by side with a plain read() loop over the
// same file. Files are made in the temp folder when the benchmark starts and
// removed after.
//
// The scan's peers (BM_ScanRatio; the arg is the data behind each page, so
// 3000 puts the directories close together and 40000 far apart):
//   ours     CFileReader: every directory parsed, each page's data checked to
//            lie inside the file, the page count and print mode decided;
//   count    TIFFOpen + TIFFNumberOfDirectories: the first directory read, the
//            chain walked for the count only (goal: ours at most 1.2x);
//   readdir  TIFFOpen + TIFFReadDirectory to the end: every directory read.

#include "print/job/FileReader.h"
#include "support/TiffBuilder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>

#ifdef TSR_HAVE_LIBTIFF
#include <tiffio.h>
#endif

namespace {

namespace fs = std::filesystem;
constexpr int kPages = 500;
constexpr std::int64_t kSmallPage = 3000;
constexpr std::int64_t kLetterPage = 40000;
constexpr std::size_t kBigFile = 100u << 20;
constexpr std::size_t kBlock = 8192;

class TempFile {
public:
    explicit TempFile(const std::string& contents) : path_(Make()) {
        std::ofstream(path_, std::ios::binary) << contents;
    }
    TempFile(std::size_t size, char fill) : path_(Make()) {
        std::ofstream out(path_, std::ios::binary);
        const std::string chunk(1 << 20, fill);
        for (std::size_t done = 0; done < size; done += chunk.size()) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
    }
    ~TempFile() { fs::remove(path_); }
    const std::string& path() const { return path_; }

private:
    static std::string Make() {
        char name[] = "/tmp/tiff_bench_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            close(fd);
        }
        return name;
    }
    std::string path_;
};

// 500 pages, Group 4 and JPEG by turns, each with `dataSize` bytes of data
// behind its directory: small pages put the directories close together,
// pages the size of a scanned letter put them far apart.
const TempFile& ManyPages(std::size_t dataSize) {
    static std::map<std::size_t, std::unique_ptr<TempFile>> files;
    auto& file = files[dataSize];
    if (!file) {
        using namespace tsr::test;
        TiffPageDesc g4;
        g4.data = std::string(dataSize, 'G');
        TiffPageDesc jpeg = g4;
        jpeg.compression = 7;
        std::vector<TiffPageDesc> pages;
        for (int i = 0; i < kPages; ++i) {
            pages.push_back(i % 2 == 0 ? g4 : jpeg);
        }
        file = std::make_unique<TempFile>(BuildTiff(pages).bytes);
    }
    return *file;
}

// The file for a benchmark whose argument is the page data size.
const std::string& ManyPagesFor(const benchmark::State& state) {
    return ManyPages(static_cast<std::size_t>(state.range(0))).path();
}

const TempFile& BigFile() {
    static const TempFile file(kBigFile, 'x');
    return file;
}

void BM_ScanPages(benchmark::State& state) {
    const std::string& path = ManyPagesFor(state);
    for (auto _ : state) {
        tsr::CFileReader pages(path, 0);
        if (pages.PageCount() != kPages) {
            state.SkipWithError("scan did not find every page");
            break;
        }
        benchmark::DoNotOptimize(pages.Size());
    }
    state.counters["per_page"] = benchmark::Counter(
        kPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScanPages)->Arg(kSmallPage)->Arg(kLetterPage)->Unit(benchmark::kMicrosecond);

#ifdef TSR_HAVE_LIBTIFF
// What libtiff needs to know the page count: open (which reads the first
// directory) and a walk along the chain.
int LibtiffPageCount(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) {
        return 0;
    }
    const int count = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    return count;
}

int OurPageCount(const std::string& path) {
    const tsr::CFileReader pages(path, 0);
    return static_cast<int>(pages.PageCount());
}

void QuietLibtiff() {
    // The bench pages hold no real image data; libtiff's warnings and errors
    // about them are noise.
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
}

void BM_LibtiffPageCount(benchmark::State& state) {
    QuietLibtiff();
    const std::string& path = ManyPagesFor(state);
    for (auto _ : state) {
        if (LibtiffPageCount(path) != kPages) {
            state.SkipWithError("libtiff did not count every page");
            break;
        }
    }
    state.counters["per_page"] = benchmark::Counter(
        kPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LibtiffPageCount)->Arg(kSmallPage)->Arg(kLetterPage)->Unit(benchmark::kMicrosecond);

// The other peer: libtiff reading every directory in turn (TIFFReadDirectory
// parses each whole, as a program that looks at every page does).
int LibtiffReadEveryDirectory(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) {
        return 0;
    }
    int count = 1;
    while (TIFFReadDirectory(tif)) {
        ++count;
    }
    TIFFClose(tif);
    return count;
}

// CPU time of this thread, kernel time included: on a shared machine it
// keeps other programs' load out of the ratio.
std::chrono::nanoseconds ThreadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The three counts in every iteration, each going first in turn, so the
// ratios see the same cache state; each side's CPU time per page and our
// time over each peer's.
void BM_ScanRatio(benchmark::State& state) {
    QuietLibtiff();
    const std::string& path = ManyPagesFor(state);
    using Count = int (*)(const std::string&);
    const Count sides[] = {OurPageCount, LibtiffPageCount, LibtiffReadEveryDirectory};
    std::chrono::nanoseconds spent[3]{};
    int first = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 3; ++turn) {
            const int side = (first + turn) % 3;
            const auto t0 = ThreadCpuTime();
            const int count = sides[side](path);
            spent[side] += ThreadCpuTime() - t0;
            if (count != kPages) {
                state.SkipWithError("a page count is wrong");
                return;
            }
        }
        first = (first + 1) % 3;
    }
    const auto perPage = [&](int side) {
        return static_cast<double>(spent[side].count()) / 1e3 /
               static_cast<double>(state.iterations()) / kPages;
    };
    state.counters["ours_us_page"] = perPage(0);
    state.counters["count_us_page"] = perPage(1);
    state.counters["readdir_us_page"] = perPage(2);
    state.counters["vs_count"] =
        static_cast<double>(spent[0].count()) / static_cast<double>(spent[1].count());
    state.counters["vs_readdir"] =
        static_cast<double>(spent[0].count()) / static_cast<double>(spent[2].count());
}
BENCHMARK(BM_ScanRatio)->Arg(kSmallPage)->Arg(kLetterPage)->Unit(benchmark::kMicrosecond);
#endif

std::size_t ThroughPages(const std::string& path) {
    tsr::CFileReader pages(path, 0);
    std::array<char, kBlock> buffer{};
    std::size_t total = 0;
    while (const std::size_t got = pages.Read(buffer.data(), buffer.size())) {
        total += got;
    }
    return total;
}

std::size_t ThroughPlainRead(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    std::array<char, kBlock> buffer{};
    std::size_t total = 0;
    for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;) {
        total += static_cast<std::size_t>(got);
    }
    close(fd);
    return total;
}

template <std::size_t (*Deliver)(const std::string&)> void BM_Deliver(benchmark::State& state) {
    const std::string& path = BigFile().path();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Deliver(path));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBigFile));
}
BENCHMARK_TEMPLATE(BM_Deliver, ThroughPlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Deliver, ThroughPages)->Unit(benchmark::kMillisecond);

// Both loops in every iteration, so the ratio sees the same cache state.
void BM_DeliverRatio(benchmark::State& state) {
    const std::string& path = BigFile().path();
    using Clock = std::chrono::steady_clock;
    Clock::duration plain{}, pages{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(ThroughPlainRead(path));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(ThroughPages(path));
        pages += Clock::now() - t1;
        plain += t1 - t0;
    }
    state.counters["pages_vs_read"] =
        static_cast<double>(pages.count()) / static_cast<double>(plain.count());
}
BENCHMARK(BM_DeliverRatio)->Unit(benchmark::kMillisecond);

} // namespace
