/*
 * Exercises a named lock that one object at a time can hold, and the file behind it. Create has to
 * succeed before TryLock, and Unlock or Destroy lets the next object in. The fixture points
 * XDG_RUNTIME_DIR at its own folder, so the lock files stay apart from those of a running program.
 */
#include "platform/InstanceLock.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace tsr {
namespace {

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }
    test::TempDir runtime_;
};

TEST_F(InstanceLockTest, OneHolderAtATime) {
    InstanceLock first;
    InstanceLock second;
    ASSERT_TRUE(first.Create("Corvane.Tessera.TSR"));
    ASSERT_TRUE(second.Create("Corvane.Tessera.TSR"));
    EXPECT_TRUE(first.TryLock());
    // Both objects live in one process, so the lock has to conflict between objects; fcntl record
    // locks, which belong to the process, would let this succeed.
    EXPECT_FALSE(second.TryLock());
    InstanceLock other;
    ASSERT_TRUE(other.Create("another name"));
    EXPECT_TRUE(other.TryLock()) << "names are separate locks";
    first.Unlock();
    EXPECT_TRUE(second.TryLock());
    // Destroy is called while the lock is held, so it has to release it without an Unlock first.
    second.Destroy();
    EXPECT_TRUE(first.TryLock());
}

TEST_F(InstanceLockTest, NameBecomesOneFileInTheRuntimeFolder) {
    for (const char* name : {"../../escape", "a/b", "..", ""}) {
        const auto path = InstanceLock::LockFilePath(name);
        EXPECT_EQ(path.parent_path(), runtime_.path()) << name;
        EXPECT_NE(path.filename().string().front(), '.') << name;
    }
    // The space and the "!" each become "_".
    EXPECT_EQ(InstanceLock::LockFilePath("My Lock!").filename(), "tsr-My_Lock_.lock");
}

// Without a runtime folder the lock lives in a 0700 folder of the user's own
// inside the temp folder; a folder someone else prepared there is refused.
TEST_F(InstanceLockTest, SharedTempFolderGetsAPrivateFolder) {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", runtime_.path().c_str(), 1);
    const auto folder = runtime_.path() / ("tessera-" + std::to_string(getuid()));
    EXPECT_EQ(InstanceLock::LockFilePath("x").parent_path(), folder);
    {
        InstanceLock lock;
        ASSERT_TRUE(lock.Create("x")) << lock.error();
        struct stat st {};
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // The folder outlives the lock made above, so Create now meets an existing folder with the
    // wrong mode.
    chmod(folder.c_str(), 0777); // opened up: anyone could have planted the file
    InstanceLock open;
    EXPECT_FALSE(open.Create("x"));
    EXPECT_NE(open.error().find(folder.string()), std::string::npos) << open.error();

    std::filesystem::remove_all(folder);
    // The link leads to a real folder, so a check that followed it would find a directory there.
    std::filesystem::create_symlink(runtime_.path(), folder); // a link in its place
    InstanceLock linked;
    EXPECT_FALSE(linked.Create("x"));
    // TearDown clears only XDG_RUNTIME_DIR; TMPDIR left set would carry over into later tests.
    unsetenv("TMPDIR");
}

TEST_F(InstanceLockTest, LinkInPlaceOfTheLockFileIsNotFollowed) {
    const auto target = runtime_.write("target", "keep");
    std::filesystem::create_symlink(target, InstanceLock::LockFilePath("linked"));
    InstanceLock lock;
    EXPECT_FALSE(lock.Create("linked"));
    // Unchanged content shows that the refused Create did not truncate or write through the link.
    EXPECT_EQ(test::ReadFile(target), "keep");
}

} // namespace
} // namespace tsr
