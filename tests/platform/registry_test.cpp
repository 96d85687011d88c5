/*
 * Exercises a registry kept in text files, first as the in-memory tree RegHive and then as
 * RegistryStore, which puts one file per hive into a folder. RegHive turns its keys and values
 * into .reg text with Serialize and back with Parse, which leaves the tree alone when it fails.
 * The store loads that text for reads and rewrites it for changes, so its tests cover missing,
 * damaged and unreachable files as well as the modes of what it creates. Several processes and
 * threads then write to one hive, and the last test checks how the environment picks the folders.
 */
#include "platform/RegistryStore.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tsr {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Key paths are relative to the hive root and split at backslashes; the HKEY_ name appears in the
// serialized text, not here.
constexpr std::string_view kProfile = "Software\\Corvane\\TSR";

// The mask keeps the permission, set-id and sticky bits and drops the file type, so the result
// compares directly with 0700. The struct starts zeroed, so a failed stat reports the failure and
// gives mode 0.
mode_t ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(RegHive, RoundTripsEveryTypeAndKeyTree) {
    RegHive hive;
    ASSERT_EQ(hive.SetValue(kProfile, "Copies", 1u), RegStatus::Ok);
    ASSERT_EQ(hive.SetValue(kProfile, "Paper Size", std::string("A4")), RegStatus::Ok);
    ASSERT_EQ(hive.SetValue(kProfile, "EncPassword", Bytes{0x01, 0x00, 0xff}), RegStatus::Ok);
    ASSERT_EQ(hive.SetValue(kProfile, "Empty", Bytes{}), RegStatus::Ok);
    ASSERT_EQ(hive.SetValue(kProfile, "", std::string("default")), RegStatus::Ok);
    // The literal is split after \x7f because a hex escape takes as many hex digits as follow, and
    // "caf" would be read as part of it. The text mixes quotes, backslashes, line breaks and
    // characters with a meaning in the file format, which must survive escaping and parsing.
    const std::string awkward = "say \"hi\"\\ to C:\\x\n\r\t\x7f"
                                "caf\xC3\xA9 ] = ;";
    ASSERT_EQ(hive.SetValue(std::string(kProfile) + "\\Printer00", "Model \"Name\"", awkward),
              RegStatus::Ok);
    ASSERT_EQ(hive.SetValue(std::string(kProfile) + "\\Printer01", "Max", 0xFFFFFFFFu),
              RegStatus::Ok);
    // Creating a nested key also creates its parents: "Settings" shows up among the subkeys below
    // without having been made itself.
    ASSERT_EQ(hive.CreateKey(std::string(kProfile) + "\\Settings\\ResultDlg"), RegStatus::Ok);
    ASSERT_EQ(hive.SetValue("", "AtRoot", 7u), RegStatus::Ok);

    const std::string text = hive.Serialize();
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Corvane\\TSR]\n"), std::string::npos);
    EXPECT_NE(text.find("\"Copies\"=dword:00000001\n"), std::string::npos);
    EXPECT_NE(text.find("\"Paper Size\"=\"A4\"\n"), std::string::npos);
    // Binary data is written as two-digit lower-case bytes with commas, so {0x01, 0x00, 0xff}
    // becomes 01,00,ff and a zero byte does not end it.
    EXPECT_NE(text.find("\"EncPassword\"=hex:01,00,ff\n"), std::string::npos);
    EXPECT_NE(text.find("@=\"default\"\n"), std::string::npos);

    RegHive back;
    std::string error;
    ASSERT_TRUE(back.Parse(text, &error)) << error << "\n" << text;
    // Equality covers the whole tree, including the empty binary value and the key without values,
    // which the lookups below touch just in part.
    EXPECT_EQ(back, hive);
    EXPECT_EQ(back.GetString("software\\CORVANE\\tsr\\printer00", "model \"NAME\""), awkward);
    EXPECT_EQ(back.GetDword(kProfile, "copies"), 1u);
    EXPECT_EQ(back.GetBinary(kProfile, "Empty"), Bytes{});
    EXPECT_EQ(back.GetString(kProfile, ""), "default");
    EXPECT_EQ(back.GetDword("", "AtRoot"), 7u);
    // A read through the wrong type gives nothing; the dword 1 is not turned into the text "1".
    EXPECT_EQ(back.GetString(kProfile, "Copies"), std::nullopt); // another type
    // Lookups ignore case, but listings return the names as they were first spelled. They hold
    // direct children, so ResultDlg is not in this list.
    EXPECT_EQ(back.SubKeys(kProfile),
              (std::vector<std::string>{"Printer00", "Printer01", "Settings"}));
    EXPECT_EQ(back.SubKeys(""), std::vector<std::string>{"Software"});
    // Value names come back in the order they were set, not sorted, and the default value is
    // listed under its empty name.
    EXPECT_EQ(back.ValueNames(kProfile),
              (std::vector<std::string>{"Copies", "Paper Size", "EncPassword", "Empty", ""}));
    EXPECT_TRUE(back.HasKey("Software\\Corvane")); // parents exist

    EXPECT_EQ(back.DeleteValue(kProfile, "PAPER SIZE"), RegStatus::Ok);
    EXPECT_EQ(back.DeleteValue(kProfile, "Paper Size"), RegStatus::NotFound);
    // Deleting a key takes its subtree along, so ResultDlg goes with Settings, while the sibling
    // Printer00 stays.
    EXPECT_EQ(back.DeleteKey("software\\corvane\\tsr\\settings"), RegStatus::Ok);
    EXPECT_FALSE(back.HasKey(std::string(kProfile) + "\\Settings\\ResultDlg"));
    EXPECT_TRUE(back.HasKey(std::string(kProfile) + "\\Printer00"));
    EXPECT_EQ(back.DeleteKey("Software\\Nothing"), RegStatus::NotFound);
    // The empty path names the root, which can hold values but cannot be deleted.
    EXPECT_EQ(back.DeleteKey(""), RegStatus::InvalidName);

    // Rejected paths have an empty part in the middle, at the start or at the end, a part of 256
    // characters, or a line break, which would split the key line in the file.
    for (const std::string& bad :
         std::vector<std::string>{"a\\\\b", "\\a", "a\\", std::string(256, 'k'), "a\nb"}) {
        EXPECT_EQ(hive.SetValue(bad, "v", 1u), RegStatus::InvalidName) << bad;
    }
}

TEST(RegHive, ReadsEditorExports) {
    RegHive hive;
    std::string error;
    // Input may differ from what Serialize writes: the older REGEDIT4 header, a byte order mark,
    // CRLF line ends, comments, blanks around the equals sign and hex data continued after a
    // backslash.
    ASSERT_TRUE(hive.Parse("\xEF\xBB\xBFREGEDIT4\r\n"
                           "\r\n"
                           "; exported by hand\r\n"
                           "[HKEY_CURRENT_USER\\Software\\A]\r\n"
                           "\"Bin\"=hex:01,02,\\\r\n"
                           "  03,04\r\n"
                           "\"Same\"=\"first\"\r\n"
                           "\"same\" = \"second\"  \r\n"
                           "[hkey_current_user\\software\\a\\B]\r\n",
                           &error))
        << error;
    EXPECT_EQ(hive.GetBinary("Software\\A", "Bin"), (Bytes{1, 2, 3, 4}));
    // For a repeated value the last line wins, the reverse of the rule for INI keys, where the
    // first one counts.
    EXPECT_EQ(hive.GetString("Software\\A", "Same"), "second");
    EXPECT_EQ(hive.SubKeys("Software\\A"), std::vector<std::string>{"B"});
}

TEST(RegHive, RejectsMalformedFilesWithTheLine) {
    const std::string head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n";
    // The first two dword cases differ in the final newline alone. Without it the text counts as
    // truncated; with it the line is complete and its four digits are a bad dword.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "empty file"},
        {"REGEDIT5\n", "line 1: not a registry file"},
        {head + "\"A\"=dword:0000", "truncated"},
        {head + "\"A\"=dword:0000\n", "line 4: bad dword"},
        {head + "\"A\"=dword:0000000g\n", "line 4: bad dword"},
        {head + "\"A\"=\"open\n", "line 4: bad string"},
        {head + "\"A\"=\"bad \\q escape\"\n", "line 4: bad string"},
        {head + "\"A\"=\"x\" trailing\n", "line 4: bad string"},
        {head + "\"A\"=hex:1,02\n", "line 4: bad hex"},
        {head + "\"A\"=hex:01,\n", "line 4: bad hex"},
        {head + "\"A\"=hex:01,\\\n", "line 4: truncated hex"},
        {head + "\"A\"=hex(2):41,00\n", "line 4: unsupported value type"},
        {head + "\"A\"=-\n", "line 4: value deletions"},
        {head + "\"A\"\n", "line 4: missing '='"},
        {head + "\"A=\"x\"\n", "line 4: missing '='"},
        {head + "[-HKEY_CURRENT_USER\\K]\n", "line 4: key deletions"},
        {head + "[HKEY_CURRENT_USER\\K\n", "line 4: key line without"},
        {head + "[HKEY_LOCAL_MACHINE\\K]\n", "line 4: key outside"},
        {head + "[HKEY_CURRENT_USERX]\n", "line 4: key outside"},
        {head + "[HKEY_CURRENT_USER\\a\\\\b]\n", "line 4: invalid key name"},
        {head + "garbage\n", "line 4: unexpected text"},
        {"REGEDIT4\n\"A\"=\"v\"\n", "line 2: value before the first key"},
    };
    for (const auto& c : cases) {
        RegHive hive;
        hive.SetValue("Keep", "Me", 1u);
        std::string error;
        EXPECT_FALSE(hive.Parse(c.text, &error)) << c.text;
        // The expected text is searched for, not compared, so messages may go on after the quoted
        // part.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
        EXPECT_EQ(hive.GetDword("Keep", "Me"), 1u); // unchanged on failure
    }
}

class RegistryStoreTest : public ::testing::Test {
protected:
    // The members depend on each other in this order: folder is built from dir, and store from
    // folder. Neither "sub" nor "registry" is made here, so the first write has to create both
    // levels.
    test::TempDir dir;
    std::filesystem::path folder = dir / "sub" / "registry";
    RegistryStore store{folder};
};

TEST_F(RegistryStoreTest, MissingHiveIsEmptyAndWritesRoundTrip) {
    RegHive hive;
    // A hive without a file loads successfully as an empty tree; it is not an error, and a first
    // write can start from it.
    ASSERT_TRUE(store.Load(Hive::CurrentUser, hive));
    EXPECT_EQ(hive.SubKeys(""), std::vector<std::string>{});
    EXPECT_EQ(store.ReadString(Hive::CurrentUser, kProfile, "Paper Size"), std::nullopt);

    ASSERT_TRUE(store.WriteString(Hive::CurrentUser, kProfile, "Paper Size", "A4"));
    ASSERT_TRUE(store.WriteDword(Hive::CurrentUser, kProfile, "Copies", 3));
    ASSERT_TRUE(store.WriteBinary(Hive::CurrentUser, kProfile, "EncPassword", {9, 0, 8}));
    ASSERT_TRUE(store.WriteString(Hive::CurrentUser, std::string(kProfile) + "\\Printer00",
                                  "Model Name", "ZR520"));
    // This goes to another hive and so to another file, which is why the text compared at the end
    // holds nothing of the user's values.
    ASSERT_TRUE(store.WriteString(Hive::LocalMachine, "SOFTWARE\\Corvane\\Tessera Suite", "Program",
                                  "/opt/tessera/TSR"));
    EXPECT_EQ(store.ReadString(Hive::CurrentUser, kProfile, "Paper Size"), "A4");
    EXPECT_EQ(store.ReadDword(Hive::CurrentUser, kProfile, "Copies"), 3u);
    EXPECT_EQ(store.ReadBinary(Hive::CurrentUser, kProfile, "EncPassword"), (Bytes{9, 0, 8}));
    EXPECT_EQ(store.ReadString(Hive::LocalMachine, "software\\corvane\\tessera suite", "program"),
              "/opt/tessera/TSR");
    EXPECT_EQ(store.ReadString(Hive::ClassesRoot, "x", "y"), std::nullopt);

    // Deleting a missing value is told apart by its status, whereas a RegResult used as a
    // condition says just whether the call succeeded.
    EXPECT_EQ(store.DeleteValue(Hive::CurrentUser, kProfile, "Nope").status, RegStatus::NotFound);
    ASSERT_TRUE(store.DeleteValue(Hive::CurrentUser, kProfile, "Copies"));
    EXPECT_EQ(store.ReadDword(Hive::CurrentUser, kProfile, "Copies"), std::nullopt);
    // The key deleted is the parent of kProfile, so the values below it must vanish as well.
    ASSERT_TRUE(store.DeleteKey(Hive::CurrentUser, "Software\\Corvane"));
    EXPECT_EQ(store.ReadString(Hive::CurrentUser, kProfile, "Paper Size"), std::nullopt);

    const auto file = store.HiveFile(Hive::CurrentUser);
    EXPECT_EQ(file, folder / "HKEY_CURRENT_USER.reg");
    // Folder and file belong to their owner alone, since values such as EncPassword are stored
    // there.
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(file), 0600u);
    // The layout is fixed to the byte: parent keys get a section of their own even without values,
    // a blank line separates sections, and the file ends after the last value line.
    EXPECT_EQ(test::ReadFile(store.HiveFile(Hive::LocalMachine)),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane]\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Tessera Suite]\n"
              "\"Program\"=\"/opt/tessera/TSR\"\n");
}

TEST_F(RegistryStoreTest, CorruptHiveIsReportedKeptAndNeverOverwritten) {
    ASSERT_TRUE(store.WriteDword(Hive::CurrentUser, kProfile, "Copies", 3));
    const auto file = store.HiveFile(Hive::CurrentUser);
    std::string text = test::ReadFile(file);
    // The file ends in dword:00000003 and a newline. Dropping 4 bytes leaves dword:00000 with no
    // newline, which the parser takes for a truncated file.
    text.resize(text.size() - 4); // cut inside the last line
    dir.write(std::filesystem::relative(file, dir.path()).string(), text);

    RegHive hive;
    const RegResult loaded = store.Load(Hive::CurrentUser, hive);
    EXPECT_EQ(loaded.status, RegStatus::Corrupt);
    EXPECT_NE(loaded.message.find("truncated"), std::string::npos) << loaded.message;
    EXPECT_NE(loaded.message.find(".bad"), std::string::npos) << loaded.message;
    // The damaged text is copied to a file with ".bad" added to its name, so it is still there
    // after a reset.
    EXPECT_EQ(test::ReadFile(file.string() + ".bad"), text);

    // A write has to load the hive first and stops when that fails. Starting from an empty tree
    // instead would replace the damaged file and lose what could still be read from it.
    const RegResult written = store.WriteDword(Hive::CurrentUser, kProfile, "Copies", 4);
    EXPECT_EQ(written.status, RegStatus::Corrupt);
    EXPECT_EQ(test::ReadFile(file), text); // untouched
    // A read gives the same empty answer for a damaged hive as for a missing value; a caller who
    // must know the difference needs Load.
    EXPECT_EQ(store.ReadDword(Hive::CurrentUser, kProfile, "Copies"), std::nullopt);

    // Reset is the explicit way out: after it writes work again, and the .bad copy is kept.
    ASSERT_TRUE(store.Reset(Hive::CurrentUser));
    EXPECT_EQ(test::ReadFile(file.string() + ".bad"), text);
    ASSERT_TRUE(store.WriteDword(Hive::CurrentUser, kProfile, "Copies", 4));
    EXPECT_EQ(store.ReadDword(Hive::CurrentUser, kProfile, "Copies"), 4u);
}

TEST_F(RegistryStoreTest, OversizedAndUnreadableFiles) {
    std::filesystem::create_directories(folder);
    const auto file = store.HiveFile(Hive::CurrentUser);
    {
        std::string big = "REGEDIT4\n";
        // Apart from its size the file is harmless, a valid header followed by newlines, so it is
        // the limit that makes it Corrupt.
        big.resize(kMaxHiveBytes + 10, '\n');
        dir.write(std::filesystem::relative(file, dir.path()).string(), big);
    }
    RegHive hive;
    EXPECT_EQ(store.Load(Hive::CurrentUser, hive).status, RegStatus::Corrupt);
    EXPECT_EQ(store.WriteDword(Hive::CurrentUser, "K", "V", 1).status, RegStatus::Corrupt);
    std::filesystem::remove(file);
    // A directory cannot be read as a file, and this must come out as IoError: there are no
    // contents that could be called corrupt.
    std::filesystem::create_directory(file); // a folder where the file should be
    EXPECT_EQ(store.Load(Hive::CurrentUser, hive).status, RegStatus::IoError);

    const auto plain = dir.write("plain", "x");
    // The path leads through a regular file, so the folder cannot be created. Load must fail too
    // and not pass this off as a missing, empty hive.
    RegistryStore blocked(plain / "registry");
    EXPECT_EQ(blocked.WriteDword(Hive::CurrentUser, "K", "V", 1).status, RegStatus::IoError);
    EXPECT_EQ(blocked.Load(Hive::CurrentUser, hive).status, RegStatus::IoError);

    if (geteuid() != 0) { // root ignores permissions
        const auto locked = dir / "locked";
        std::filesystem::create_directory(locked);
        // Mode 0500 lets the owner list and enter the folder but not create anything in it, so
        // making "registry" fails for lack of permission.
        chmod(locked.c_str(), 0500);
        RegistryStore readOnly(locked / "registry");
        EXPECT_EQ(readOnly.WriteDword(Hive::LocalMachine, "K", "V", 1).status, RegStatus::NoAccess);
        chmod(locked.c_str(), 0700);
    }
}

TEST_F(RegistryStoreTest, ConcurrentWritersLoseNothing) {
    constexpr int kProcesses = 3;
    constexpr int kThreads = 2;
    constexpr int kWrites = 25;
    auto writeMany = [&](const std::string& who) {
        bool ok = true;
        for (int i = 0; i < kWrites; ++i) {
            // The write stands before "&& ok" so that it still runs after an earlier failure. Each
            // name joins writer and index, as in "p2-24", so no two writes meet on one value and a
            // missing name means a lost update.
            ok = store.WriteDword(Hive::CurrentUser, kProfile, who + "-" + std::to_string(i),
                                  static_cast<std::uint32_t>(i)) &&
                 ok;
        }
        return ok;
    };
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // The children are forked before the threads start. A fork copies just the calling thread,
        // and a lock held by another one at that moment would stay locked in the child.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child leaves through _exit so that it does not return into the test framework,
            // run the fixture's teardown or flush buffers copied from the parent. Its exit code
            // carries the result.
            _exit(writeMany("p" + std::to_string(p)) ? 0 : 1);
        }
        children.push_back(pid);
    }
    std::vector<std::thread> threads;
    // One char per thread, not vector<bool>, which packs its elements into shared words and would
    // make the threads' writes a data race.
    std::vector<char> threadOk(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // The index t is captured by value because the loop variable changes while the thread
        // runs.
        threads.emplace_back([&, t] { threadOk[t] = writeMany("t" + std::to_string(t)); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(threadOk, std::vector<char>(kThreads, 1));

    RegHive hive;
    ASSERT_TRUE(store.Load(Hive::CurrentUser, hive));
    // Five writers with 25 names each make 125. If two of them loaded the same state and both
    // saved, the later save would drop the other's value and the count would fall short.
    EXPECT_EQ(hive.ValueNames(kProfile).size(), std::size_t{(kProcesses + kThreads) * kWrites});
    EXPECT_EQ(hive.GetDword(kProfile, "p2-24"), 24u);
    EXPECT_EQ(hive.GetDword(kProfile, "t1-7"), 7u);
    // No temporary files are left behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The lock file may stay beside the hive; a leftover under another name fails the test.
        const auto name = entry.path().filename().string();
        EXPECT_TRUE(name == "HKEY_CURRENT_USER.reg" || name == "HKEY_CURRENT_USER.reg.lock")
            << name;
    }
}

TEST(RegistryStoreFolders, EnvironmentChoosesTheFolders) {
    {
        // TSR_REGISTRY_DIR comes first and is used as it is, with nothing appended. It also moves
        // hives that otherwise live outside the user's configuration folder.
        test::ScopedEnv reg("TSR_REGISTRY_DIR", "/tmp/tsr-reg");
        RegistryStore store;
        EXPECT_EQ(store.HiveFile(Hive::CurrentUser), "/tmp/tsr-reg/HKEY_CURRENT_USER.reg");
        EXPECT_EQ(store.HiveFile(Hive::ClassesRoot), "/tmp/tsr-reg/HKEY_CLASSES_ROOT.reg");
    }
    test::ScopedEnv reg("TSR_REGISTRY_DIR", nullptr);
    {
        test::ScopedEnv xdg("XDG_CONFIG_HOME", "/home/x/cfg");
        RegistryStore store;
        EXPECT_EQ(store.HiveFile(Hive::CurrentUser),
                  "/home/x/cfg/tessera/registry/HKEY_CURRENT_USER.reg");
        // The machine hive keeps its fixed folder under /var/lib; XDG_CONFIG_HOME moves the user's
        // hive.
        EXPECT_EQ(store.HiveFile(Hive::LocalMachine),
                  "/var/lib/tessera/registry/HKEY_LOCAL_MACHINE.reg");
    }
    // A relative XDG_CONFIG_HOME is ignored, so the folder falls back to .config under HOME.
    test::ScopedEnv xdg("XDG_CONFIG_HOME", "relative/ignored");
    test::ScopedEnv home("HOME", "/home/y");
    EXPECT_EQ(RegistryStore().HiveFile(Hive::CurrentUser),
              "/home/y/.config/tessera/registry/HKEY_CURRENT_USER.reg");
}

} // namespace
} // namespace tsr
