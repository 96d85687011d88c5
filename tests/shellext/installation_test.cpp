// The installer's share of the installation key: Program written on install,
// the key and the parents it leaves empty removed on uninstall, and the
// tsr-setup program that the package's maintainer scripts run.

#include "shellext/Installation.h"
#include "shellext/ShellFixture.h"
#include "shellext/ToolRun.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

namespace fs = std::filesystem;

// Each call of registry() makes a new store over the same temporary directory, so the tests and
// the tsr-setup process share state only through the files there.
class Installation : public ::testing::Test {
public:
    RegistryStore registry() const { return RegistryStore(registryDir_.path()); }
    // A hive that fails to load counts as holding no key, so false alone does not tell an absent
    // key from an unreadable hive.
    bool HasMachineKey(const std::string& key) const {
        RegHive hive;
        return registry().Load(Hive::LocalMachine, hive) && hive.HasKey(key);
    }

    test::TempDir registryDir_;
};

TEST_F(Installation, UninstallRemovesTheKeyAndEmptyParentsButKeepsNeighbours) {
    ASSERT_TRUE(WriteInstallationKey(registry(), "Corvane", "/usr/lib/tessera/TSR"));
    // A second value that WriteInstallationKey did not write: removal has to take the whole key,
    // not just Program.
    ASSERT_TRUE(registry().WriteString(Hive::LocalMachine, InstallationKey("Corvane"), "GUID str",
                                       test::kClassIdText));
    EXPECT_EQ(registry().ReadString(Hive::LocalMachine, InstallationKey("Corvane"), "Program"),
              "/usr/lib/tessera/TSR");

    ASSERT_TRUE(RemoveInstallationKey(registry(), "Corvane"));
    // The topmost parent being gone shows that the climb went all the way up through the emptied
    // keys.
    EXPECT_FALSE(HasMachineKey("SOFTWARE"));

    // What is not ours stays: another product of the company, the approval.
    ASSERT_TRUE(WriteInstallationKey(registry(), "Corvane", "/opt/TSR"));
    // This sibling keeps SOFTWARE\Corvane from being empty, so the removal of parents must stop
    // below it.
    ASSERT_TRUE(registry().WriteString(Hive::LocalMachine, "SOFTWARE\\Corvane\\Other", "x", "1"));
    ASSERT_TRUE(registry().WriteString(Hive::LocalMachine, kApprovedKey, "{0}", "y"));
    ASSERT_TRUE(RemoveInstallationKey(registry(), "Corvane"));
    EXPECT_FALSE(HasMachineKey(InstallationKey("Corvane")));
    EXPECT_TRUE(HasMachineKey("SOFTWARE\\Corvane\\Other"));
    EXPECT_TRUE(HasMachineKey(kApprovedKey));
}

// Having nothing to remove is a success, and finding that out must not create the hive as a side
// effect.
TEST_F(Installation, UninstallWithoutAKeyMakesNoHiveFile) {
    EXPECT_TRUE(RemoveInstallationKey(registry(), "Corvane"));
    EXPECT_FALSE(fs::exists(registry().HiveFile(Hive::LocalMachine)));
}

TEST_F(Installation, SetupProgramWritesProgramBesideItAndRemovesIt) {
    const fs::path tool = fs::path(TSR_BIN_DIR) / "tsr-setup";
    test::InstallFixture install;
    // The program is copied because it records the path of the TSR beside itself; the copy also
    // finds the fixture's TSR.ini there.
    fs::copy_file(tool, install / "tsr-setup");
    const std::vector<std::string> env = {"TSR_REGISTRY_DIR=" + registryDir_.path().string()};

    EXPECT_EQ(test::RunTool({(install / "tsr-setup").string(), "install"}, env).exitCode, 0);
    EXPECT_EQ(registry().ReadString(Hive::LocalMachine, InstallationKey("Corvane"), "Program"),
              (install / "TSR").string());
    EXPECT_EQ(test::RunTool({(install / "tsr-setup").string(), "uninstall"}, env).exitCode, 0);
    EXPECT_FALSE(HasMachineKey(InstallationKey("Corvane")));

    // An unknown verb gives 2, which keeps a wrong call apart from an install that failed, which
    // gives 1.
    EXPECT_EQ(test::RunTool({(install / "tsr-setup").string(), "remove"}, env).exitCode, 2);
    install.erase_value("TSR.ini", "Main", "Company");
    const test::ToolRun run = test::RunTool({(install / "tsr-setup").string(), "install"}, env);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("no Company"), std::string::npos) << run.output;
    // The uninstall above had already cleared the key, so a SOFTWARE key here could only come from
    // the failed install.
    EXPECT_FALSE(HasMachineKey("SOFTWARE"));
}

} // namespace
} // namespace tsr
