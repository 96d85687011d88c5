#include "platform/InstanceLock.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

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
    EXPECT_FALSE(second.TryLock());
    InstanceLock other;
    ASSERT_TRUE(other.Create("another name"));
    EXPECT_TRUE(other.TryLock()) << "names are separate locks";
    first.Unlock();
    EXPECT_TRUE(second.TryLock());
    second.Destroy();
    EXPECT_TRUE(first.TryLock());
}

TEST_F(InstanceLockTest, NameBecomesOneFileInTheRuntimeFolder) {
    for (const char* name : {"../../escape", "a/b", "..", ""}) {
        const auto path = InstanceLock::LockFilePath(name);
        EXPECT_EQ(path.parent_path(), runtime_.path()) << name;
        EXPECT_NE(path.filename().string().front(), '.') << name;
    }
    EXPECT_EQ(InstanceLock::LockFilePath("My Lock!").filename(), "tsr-My_Lock_.lock");

    unsetenv("XDG_RUNTIME_DIR");
    const auto fallback = InstanceLock::LockFilePath("x").filename().string();
    EXPECT_NE(fallback.find(std::to_string(getuid())), std::string::npos)
        << "the shared temp folder keeps users apart";
}

TEST_F(InstanceLockTest, LinkInPlaceOfTheLockFileIsNotFollowed) {
    const auto target = runtime_.write("target", "keep");
    std::filesystem::create_symlink(target, InstanceLock::LockFilePath("linked"));
    InstanceLock lock;
    EXPECT_FALSE(lock.Create("linked"));
    EXPECT_EQ(test::ReadFile(target), "keep");
}

} // namespace
} // namespace tsr
