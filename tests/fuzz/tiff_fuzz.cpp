// Feeds arbitrary files to the TIFF page reader: create, position every page,
// read each to its end. Beyond memory errors it checks that a page never
// claims more bytes than the file holds, that every positioned page gives
// exactly its size (its header announces that many), and that whole-file
// mode gives exactly the file.

#include "print/job/FileReader.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string& InputPath() {
    static const std::string path = [] {
        char name[] = "/tmp/tiff_fuzz_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            close(fd);
        }
        std::atexit([] { unlink(InputPath().c_str()); });
        return std::string(name);
    }();
    return path;
}

std::uint64_t ReadToEnd(tsr::CFileReader& pages) {
    std::array<char, 700> buffer{};
    std::uint64_t total = 0;
    while (const std::size_t got = pages.Read(buffer.data(), buffer.size())) {
        total += got;
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    tsr::CFileReader pages(InputPath(), 0);
    int language = 0;
    if (!pages.IsPageMode()) {
        if (ReadToEnd(pages) != pages.Size() || pages.Size() != size) {
            __builtin_trap();
        }
        return 0;
    }
    if (pages.SeekPage(0, language) || pages.SeekPage(pages.PageCount() + 1, language)) {
        __builtin_trap();
    }
    for (std::uint32_t n = 1; n <= pages.PageCount(); ++n) {
        if (!pages.SeekPage(n, language)) {
            continue;
        }
        if (pages.PageSize() > size || ReadToEnd(pages) != pages.PageSize()) {
            __builtin_trap();
        }
    }
    pages.Close();
    return 0;
}
