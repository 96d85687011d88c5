// Registering and unregistering the handler: the class keys, the approval,
// the installation key's class identifier and the file managers' menu files,
// with the results installers see.

#include "shellext/ShellFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace tsr {
namespace {

namespace fs = std::filesystem;

// Every file below `folder` with its contents.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    // Given to the iterator, the error code makes a missing folder an empty map instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        // Folders are recorded too, so an empty one left behind makes two snapshots differ. The
        // regular file test follows links, so a link to a file is recorded with the contents of
        // its target.
        files[fs::relative(entry.path(), folder).string()] =
            entry.is_regular_file() ? test::ReadFile(entry.path()) : std::string("<folder>");
    }
    return files;
}

class ShellRegistration : public test::ShellModuleTest {
public:
    // An empty name reads the key's default value. The optional result keeps a missing value apart
    // from one that is there but empty, which the checks after unregistering depend on.
    std::optional<std::string> ClassesValue(const std::string& key, const char* name = "") {
        return registry().ReadString(Hive::ClassesRoot, key, name);
    }
    // An unreadable hive gives false as well, just like a missing key.
    bool HasClassesKey(const std::string& key) {
        RegHive hive;
        return registry().Load(Hive::ClassesRoot, hive) && hive.HasKey(key);
    }
    std::optional<std::string> Approved() {
        return registry().ReadString(Hive::LocalMachine, kApprovedKey, test::kClassIdText);
    }
};

TEST_F(ShellRegistration, RegisterTwiceThenUnregisterTwice) {
    // The installer wrote only Program.
    registry().DeleteValue(Hive::LocalMachine, InstallationKey("Corvane"), "GUID bin");
    const std::string classKey = std::string("CLSID\\") + test::kClassIdText;
    const auto emptyHome = Snapshot(home_.path());
    // The second round registers over the first one's result and must succeed with the same
    // values, as when a package is installed again.
    for (int round = 0; round < 2; ++round) {
        std::string why;
        EXPECT_EQ(Module().RegisterFileMenu(&why), S_OK) << why;
        EXPECT_EQ(ClassesValue(classKey), "TsrCMenu");
        EXPECT_EQ(ClassesValue(classKey + "\\InProcServer32"), (install_ / "tsr-shell").string());
        EXPECT_EQ(ClassesValue(classKey + "\\InProcServer32", "ThreadingModel"), "Apartment");
        EXPECT_EQ(ClassesValue("*\\shellex\\ContextMenuHandlers\\TsrCMenu"), test::kClassIdText);
        EXPECT_EQ(Approved(), "TsrCMenu");
        const ClassId id = *ClassIdFromString(test::kClassIdText);
        // The identifier is recorded twice, as raw bytes and as text, and both must describe the
        // same class.
        EXPECT_EQ(registry().ReadBinary(Hive::LocalMachine, InstallationKey("Corvane"), "GUID bin"),
                  std::vector<std::uint8_t>(id.begin(), id.end()));
        EXPECT_EQ(registry().ReadString(Hive::LocalMachine, InstallationKey("Corvane"), "GUID str"),
                  test::kClassIdText);
        EXPECT_TRUE(fs::exists(home_ / "data/applications/TsrCMenu.desktop"));
    }
    // The module loaded now recognises its class through the recorded identifier.
    EXPECT_TRUE(Module().config().ready);
    EXPECT_EQ(Module().config().classIdText, test::kClassIdText);

    std::string why;
    EXPECT_EQ(Module().UnregisterFileMenu(&why), S_OK) << why;
    // From here on each value written by registering must be gone, while Program, which belongs to
    // the installer, must remain.
    EXPECT_FALSE(HasClassesKey(classKey));
    EXPECT_FALSE(HasClassesKey("*\\shellex\\ContextMenuHandlers\\TsrCMenu"));
    EXPECT_FALSE(Approved());
    EXPECT_FALSE(registry().ReadBinary(Hive::LocalMachine, InstallationKey("Corvane"), "GUID bin"));
    EXPECT_FALSE(registry().ReadString(Hive::LocalMachine, InstallationKey("Corvane"), "GUID str"));
    EXPECT_EQ(registry().ReadString(Hive::LocalMachine, InstallationKey("Corvane"), "Program"),
              Program());
    EXPECT_EQ(Snapshot(home_.path()), emptyHome);

    // The second time the first class key is already gone.
    EXPECT_EQ(Module().UnregisterFileMenu(&why), SELFREG_E_CLASS);
    // The InProcServer32 key lies below the class key and is removed before it, so it is the one
    // named when nothing is registered any more.
    EXPECT_THAT(why, ::testing::HasSubstr("InProcServer32"));
}

// Two conventions meet here: the installer exports give 1 for success and 0 for failure, while the
// Dll functions give an HRESULT, where S_OK is itself 0. The order of the calls matters: repeated,
// OpenAfterInstall gives 0, and DllUnregisterServer then fails just as a second unregistration
// does.
TEST_F(ShellRegistration, InstallerExportsGiveOneForSuccess) {
    CTsrCMenuApp& module = Module();
    EXPECT_EQ(module.OpenBeforeInstall(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(module.DllRegisterServer(), S_OK);
    EXPECT_EQ(module.OpenAfterInstall(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(module.OpenAfterInstall(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(module.DllUnregisterServer(), SELFREG_E_CLASS);
}

TEST_F(ShellRegistration, MissingOrMalformedClassIdFailsBothAndTouchesNothing) {
    // A complete registration comes first, so that there is something to lose if a call with a bad
    // identifier went ahead anyway.
    ASSERT_EQ(Module().RegisterFileMenu(), S_OK);
    const auto registered = Snapshot(registryDir_.path());
    const auto menus = Snapshot(home_.path());
    // In turn: no entry at all, a last group of 11 digits instead of 12, text that is no
    // identifier, and one without its closing brace.
    for (const char* guid : {"", "{7C5E1618-7A8B-4AC2-9E2A-0D982B1206D}", "TsrCMenu",
                             "{7C5E1618-7A8B-4AC2-9E2A-0D982B1206D2"}) {
        // The empty string stands for a missing entry, so the GUID line is taken out of the file
        // instead of being set to nothing.
        if (guid[0] == '\0') {
            install_.erase_value("TSR.ini", "Main", "GUID");
        } else {
            install_.set_value("TSR.ini", "Main", "GUID", guid);
        }
        // The module is fetched again after each edit of TSR.ini, so that it works with the
        // identifier just written.
        CTsrCMenuApp& module = Module();
        std::string why;
        EXPECT_EQ(module.RegisterFileMenu(&why), SELFREG_E_CLASS) << guid;
        EXPECT_THAT(why, ::testing::HasSubstr("GUID"));
        EXPECT_EQ(module.UnregisterFileMenu(), SELFREG_E_CLASS) << guid;
        EXPECT_EQ(Snapshot(registryDir_.path()), registered) << guid;
        EXPECT_EQ(Snapshot(home_.path()), menus) << guid;
    }
}

TEST_F(ShellRegistration, WithoutTheInstallationKeyNothingIsRecordedThere) {
    // Deleting the company's key takes the installation key below it along, Program included.
    registry().DeleteKey(Hive::LocalMachine, "SOFTWARE\\Corvane");
    CTsrCMenuApp& module = Module();
    EXPECT_FALSE(module.config().ready);
    EXPECT_EQ(module.RegisterFileMenu(), S_OK); // not reported, as the installer expects
    RegHive machine;
    ASSERT_TRUE(registry().Load(Hive::LocalMachine, machine));
    // Registering must not create the installation key itself: uninstalling would otherwise meet a
    // key that no installer wrote.
    EXPECT_FALSE(machine.HasKey(InstallationKey("Corvane")));
    EXPECT_EQ(Approved(), "TsrCMenu");
    // Without the language file's title the menu files carry the handler's name.
    EXPECT_THAT(test::ReadFile(home_ / "data/applications/TsrCMenu.desktop"),
                ::testing::HasSubstr("Name=TsrCMenu\n"));
    // Identifier values missing from the installation key are no failure, unlike a missing class
    // key, which makes unregistering fail.
    EXPECT_EQ(module.UnregisterFileMenu(), S_OK);
}

// Thunar's list is a link the program will not edit: unregistering still
// removes every other part, says what it left, and fails.
TEST_F(ShellRegistration, UnregisterRemovesWhatItCanAndNamesWhatItLeft) {
    ASSERT_EQ(Module().RegisterFileMenu(), S_OK);
    const fs::path list = home_ / "config/Thunar/uca.xml";
    // The list is copied before it is removed, so the link leads to a file that really holds the
    // registered action.
    const fs::path target = home_.write("elsewhere/uca.xml", test::ReadFile(list));
    fs::remove(list);
    fs::create_symlink(target, list);

    std::string why;
    EXPECT_EQ(Module().UnregisterFileMenu(&why), SELFREG_E_CLASS);
    // The message has to carry the full path, since the user must take the action out of that file
    // by hand.
    EXPECT_THAT(why, ::testing::HasSubstr(list.string()));
    EXPECT_FALSE(HasClassesKey(std::string("CLSID\\") + test::kClassIdText));
    EXPECT_FALSE(Approved());
    for (const char* file :
         {"data/applications/TsrCMenu.desktop", "data/nemo/actions/TsrCMenu.nemo_action",
          "data/kio/servicemenus/TsrCMenu.desktop", "data/nautilus"}) {
        EXPECT_FALSE(fs::exists(home_ / file)) << file;
    }
    // Neither the link nor the file behind it was changed: the action naming tsr-shell is still in
    // the target.
    EXPECT_TRUE(fs::is_symlink(list));
    EXPECT_THAT(test::ReadFile(target), ::testing::HasSubstr("tsr-shell"));
}

// A registration that fails half-way takes back what it wrote: the registry
// and the menu folders are as they were.
TEST_F(ShellRegistration, FailedRegisterTakesBackWhatItWrote) {
    // Another program's handler under the same parent key. Taking back the registration must
    // remove only our own key there, not the parent that both share.
    registry().WriteString(Hive::ClassesRoot, "*\\shellex\\ContextMenuHandlers\\Other", "", "x");
    // Nemo's folder is a file: the second menu file cannot be written.
    home_.write("data/nemo", "not a folder");
    // The hives are loaded into objects before and after and compared in serialized form, so the
    // check is on the keys and values they hold.
    RegHive classes(HiveRootName(Hive::ClassesRoot));
    RegHive machine(HiveRootName(Hive::LocalMachine));
    ASSERT_TRUE(registry().Load(Hive::ClassesRoot, classes));
    ASSERT_TRUE(registry().Load(Hive::LocalMachine, machine));
    const auto menus = Snapshot(home_.path());

    std::string why;
    EXPECT_EQ(Module().RegisterFileMenu(&why), SELFREG_E_CLASS);
    // The message naming nemo shows that registering got as far as the menu files, so there was
    // something to take back.
    EXPECT_THAT(why, ::testing::HasSubstr("nemo"));
    RegHive classesAfter(HiveRootName(Hive::ClassesRoot));
    RegHive machineAfter(HiveRootName(Hive::LocalMachine));
    ASSERT_TRUE(registry().Load(Hive::ClassesRoot, classesAfter));
    ASSERT_TRUE(registry().Load(Hive::LocalMachine, machineAfter));
    EXPECT_EQ(classesAfter.Serialize(), classes.Serialize());
    EXPECT_EQ(machineAfter.Serialize(), machine.Serialize());
    // The applications folder did not exist before, so the first menu file and the folder made for
    // it must both be gone again.
    EXPECT_EQ(Snapshot(home_.path()), menus);
}

} // namespace
} // namespace tsr
