/*
 * Checks what the program reports about itself and its surroundings: its path, the help file
 * beside it, its version, the user and the machine. Folder and help path derive from the program
 * path, so one override for tests moves them together and must be taken back afterwards.
 */
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace tsr {
namespace {

TEST(SystemInfo, ProgramPathAndOverride) {
    EXPECT_EQ(ProgramPath().filename(), "tsr_platform_tests");
    EXPECT_EQ(ProgramFolder(), ProgramPath().parent_path());
    SetProgramPathForTesting("/tmp/x/TSR");
    EXPECT_EQ(ProgramFolder(), "/tmp/x");
    // An empty path ends the override, and the real path of the test binary is reported again.
    SetProgramPathForTesting({});
    EXPECT_EQ(ProgramPath().filename(), "tsr_platform_tests");
}

TEST(SystemInfo, HelpLiesBesideTheProgramAndTheVersionComesFromTheBuild) {
    SetProgramPathForTesting("/opt/tessera/TSR");
    EXPECT_EQ(HelpFilePath(), "/opt/tessera/help/index.html");
    SetProgramPathForTesting({});
    EXPECT_EQ(HelpFilePath().parent_path().filename(), "help");

    std::string version;
    EXPECT_TRUE(GetFileVersionText(version));
    EXPECT_EQ(version, TSR_VERSION_TEXT);
}

TEST(SystemInfo, IdentityOfUserAndMachine) {
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(UserName(), pw->pw_name);

    const std::string computer = ComputerName();
    EXPECT_FALSE(computer.empty());
    EXPECT_LE(computer.size(), kMaxComputerName);
    // The name is the short one: a domain part after a dot must have been cut off.
    EXPECT_EQ(computer.find('.'), std::string::npos);

    // Depends on the machine's resolver set-up; it must only not fail badly.
    if (const auto address = HostIPv4Address()) {
        EXPECT_NE((*address)[0], 0);
    }
}

} // namespace
} // namespace tsr
