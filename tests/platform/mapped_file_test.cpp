#include "platform/MappedFile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tsr {
namespace {

constexpr std::size_t kPage = 4096;

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('a' + i % 26);
    }
    return bytes;
}

struct OpenFile {
    explicit OpenFile(const std::filesystem::path& path) : fd(open(path.c_str(), O_RDWR)) {}
    ~OpenFile() { close(fd); }
    int fd;
};

TEST(MappedFile, CopiesOutWhatTheFileHoldsAndNothingPastItsEnd) {
    test::TempDir dir;
    const std::string bytes = Pattern(3 * kPage + 100);
    OpenFile file(dir.write("scan.tif", bytes));
    const MappedFile map(file.fd, bytes.size());
    ASSERT_TRUE(map.mapped());
    char out[16] = {};
    EXPECT_EQ(map.CopyOut(2 * kPage + 10, out, 16), 16u);
    EXPECT_EQ(std::string(out, 16), bytes.substr(2 * kPage + 10, 16));
    EXPECT_EQ(map.CopyOut(bytes.size() - 4, out, 16), 4u);
    EXPECT_EQ(std::string(out, 4), bytes.substr(bytes.size() - 4));
    EXPECT_EQ(map.CopyOut(bytes.size(), out, 16), 0u);

    EXPECT_FALSE(MappedFile(file.fd, 0).mapped());
    EXPECT_FALSE(MappedFile(-1, 100).mapped());
    EXPECT_FALSE(MappedFile(-1, 100).CopyOut(0, out, 1).has_value());
}

// The pages past the new end fault when touched: the copy reports it, and the
// part still in the file reads as before.
TEST(MappedFile, AFileThatShrankUnderTheMapGivesAFailedReadNotACrash) {
    test::TempDir dir;
    const std::string bytes = Pattern(4 * kPage);
    OpenFile file(dir.write("scan.tif", bytes));
    const MappedFile map(file.fd, bytes.size());
    ASSERT_TRUE(map.mapped());
    ASSERT_EQ(ftruncate(file.fd, 100), 0);
    char out[16] = {};
    for (const std::size_t at : {2 * kPage, 3 * kPage + 8, kPage}) {
        EXPECT_FALSE(map.CopyOut(at, out, sizeof out).has_value()) << at;
    }
    EXPECT_EQ(map.CopyOut(0, out, sizeof out), sizeof out);
    EXPECT_EQ(std::string(out, sizeof out), bytes.substr(0, sizeof out));
}

// A bus error that is not a guarded copy's goes to the handler that was there
// before (a sanitizer's reports and exits) or, without one, ends the process
// by the signal, as before.
TEST(MappedFileDeathTest, AnyOtherBusErrorStillEndsTheProcess) {
    test::TempDir dir;
    OpenFile file(dir.write("scan.tif", Pattern(kPage)));
    const MappedFile map(file.fd, kPage);
    ASSERT_TRUE(map.mapped());
    EXPECT_DEATH(raise(SIGBUS), "");
}

} // namespace
} // namespace tsr
