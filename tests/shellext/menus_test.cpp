// The file managers' menu files: checked by their own validators, run by
// the programs that read them (GIO for desktop entries, sh for the Nautilus
// script), installed and removed by the launcher in a temporary home.

#include "shellext/FileManagerMenus.h"
#include "shellext/ShellFixture.h"
#include "shellext/ShellHost.h"
#include "shellext/ToolRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

namespace tsr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A selected file's name with a quote, blanks, a line feed and shell syntax.
constexpr const char* kOddName = "it's a \"report\"\n$HOME `x` \\y.pdf";

// Lists paths relative to the folder, with a slash after directories, so that comparing two
// listings also shows an empty folder left behind. A missing folder gives an empty set, because
// the iterator reports that through the error code instead of throwing.
std::set<std::string> FilesBelow(const fs::path& folder) {
    std::set<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        files.insert(fs::relative(entry.path(), folder).string() +
                     (entry.is_directory() ? "/" : ""));
    }
    return files;
}

// The validator's path, or a skip (a failure under CI) when it is missing.
#define TSR_NEED_TOOL(var, name, package)                                                          \
    const std::string var = test::FindTool(name);                                                  \
    if (var.empty()) {                                                                             \
        TSR_SKIP_WITHOUT_PEER(name " (package " package ") is not installed");                     \
    }

// The exit code alone would let warnings and hints pass, since the validator prints those and
// still exits with zero.
void ExpectValidDesktopEntry(const std::string& validator, const fs::path& file) {
    const test::ToolRun run = test::RunTool({validator, file.string()});
    EXPECT_EQ(run.exitCode, 0) << file << "\n" << run.output;
    EXPECT_EQ(run.output, "") << file; // no warnings or hints either
}

class ShellMenus : public test::ShellModuleTest {
public:
    // Home and the first entry of each search path lie below home_, so one listing of home_ covers
    // both the user's and the system-wide installation. The variables must be passed on every run:
    // without them the launcher would work on the real home and registry of whoever runs the
    // tests.
    std::vector<std::string> LauncherEnv() const {
        return {"TSR_REGISTRY_DIR=" + registryDir_.path().string(),
                "HOME=" + home_.path().string(),
                "XDG_DATA_HOME=" + (home_ / "data").string(),
                "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                "XDG_DATA_DIRS=" + (home_ / "system-data").string() + ":/usr/share",
                "XDG_CONFIG_DIRS=" + (home_ / "system-config").string() + ":/etc/xdg"};
    }
    // Runs the copy of tsr-shell in install_, which the test must have put there first. The
    // arguments are taken by value so that the program's path can go in front without changing the
    // caller's list. An empty locale adds no LC_ALL at all, instead of an empty one.
    test::ToolRun Launcher(std::vector<std::string> args, const std::string& locale = {}) {
        args.insert(args.begin(), (install_ / "tsr-shell").string());
        std::vector<std::string> env = LauncherEnv();
        if (!locale.empty()) {
            env.push_back("LC_ALL=" + locale);
        }
        return test::RunTool(args, env);
    }
};

TEST_F(ShellMenus, LauncherInstallsValidMenusAndRemovesEveryTrace) {
    TSR_NEED_TOOL(desktopValidator, "desktop-file-validate", "desktop-file-utils");
    TSR_NEED_TOOL(xmllint, "xmllint", "libxml2-utils");
    fs::copy_file(fs::path(TSR_BIN_DIR) / "tsr-shell", install_ / "tsr-shell");
    // The system folders are made before the listing is taken, so they count as there already and
    // must outlive unregistering. The user's data and config folders are not made, so
    // unregistering must take those away again.
    fs::create_directories(home_ / "system-data");
    fs::create_directories(home_ / "system-config");
    const auto before = FilesBelow(home_.path());

    const struct {
        std::vector<std::string> scope;
        fs::path data;
        fs::path config;
        bool nautilusAndThunar; // system-wide neither has a folder of its own
    } scopes[] = {{{}, home_ / "data", home_ / "config", true},
                  {{"--system"}, home_ / "system-data", home_ / "system-config", false}};
    // Both scopes are measured against the same first listing, so anything the user's round leaves
    // behind would also fail the system-wide round.
    for (const auto& s : scopes) {
        std::vector<std::string> on{"register"}, off{"unregister"};
        on.insert(on.end(), s.scope.begin(), s.scope.end());
        off.insert(off.end(), s.scope.begin(), s.scope.end());
        const test::ToolRun registered = Launcher(on);
        ASSERT_EQ(registered.exitCode, 0) << registered.output;

        ExpectValidDesktopEntry(desktopValidator, s.data / "applications/TsrCMenu.desktop");
        ExpectValidDesktopEntry(desktopValidator, s.data / "kio/servicemenus/TsrCMenu.desktop");
        // The key in front and the line feed at the end pin the whole list, its order and its
        // closing semicolon: one more type or a missing one fails. The tsw extension that Nemo
        // gets below has no matching type in this list.
        EXPECT_THAT(test::ReadFile(s.data / "applications/TsrCMenu.desktop"),
                    ::testing::HasSubstr("MimeType=application/pdf;image/jpeg;image/tiff;\n"));
        EXPECT_THAT(test::ReadFile(s.data / "nemo/actions/TsrCMenu.nemo_action"),
                    ::testing::HasSubstr("Extensions=jpeg;jpg;pdf;tif;tiff;tsw;\n"));
        const fs::path thunar = s.config / "Thunar/uca.xml";
        // The comparison works in both directions: the list must exist for the user's scope and
        // must not appear for the system-wide one.
        EXPECT_EQ(fs::exists(thunar), s.nautilusAndThunar);
        if (s.nautilusAndThunar) {
            const test::ToolRun xml = test::RunTool({xmllint, "--noout", thunar.string()});
            EXPECT_EQ(xml.exitCode, 0) << xml.output;
        }
        const fs::path script = s.data / "nautilus/scripts/Tessera Direct Print";
        EXPECT_EQ(fs::exists(script), s.nautilusAndThunar);
        if (s.nautilusAndThunar) {
            // With -n the shell only parses the script, so a quoting mistake shows up without the
            // launcher being started.
            const test::ToolRun syntax = test::RunTool({"/bin/sh", "-n", script.string()});
            EXPECT_EQ(syntax.exitCode, 0) << syntax.output;
            // Nautilus offers only executable files as scripts, so without this bit the entry
            // would not show in its menu.
            EXPECT_EQ(fs::status(script).permissions() & fs::perms::owner_exec,
                      fs::perms::owner_exec);
        }

        const test::ToolRun unregistered = Launcher(off);
        EXPECT_EQ(unregistered.exitCode, 0) << unregistered.output;
        EXPECT_EQ(FilesBelow(home_.path()), before);
    }
}

// Menu files serve every user of the machine: each holds every language,
// and the file managers pick the user's. Only a Nautilus script, named
// after its menu text, speaks the registering user's language.
TEST_F(ShellMenus, MenuFilesHoldEveryLanguageAndTheScriptTheRegisteringUsers) {
    TSR_NEED_TOOL(desktopValidator, "desktop-file-validate", "desktop-file-utils");
    TSR_NEED_TOOL(xmllint, "xmllint", "libxml2-utils");
    fs::copy_file(fs::path(TSR_BIN_DIR) / "tsr-shell", install_ / "tsr-shell");
    const auto before = FilesBelow(home_.path());
    const test::ToolRun registered = Launcher({"register"}, "ja_JP.UTF-8");
    ASSERT_EQ(registered.exitCode, 0) << registered.output;

    const fs::path data = home_ / "data";
    for (const char* entry : {"applications/TsrCMenu.desktop", "kio/servicemenus/TsrCMenu.desktop",
                              "nemo/actions/TsrCMenu.nemo_action"}) {
        const std::string text = test::ReadFile(data / entry);
        // The line without a language must stay English although a Japanese user registers: it is
        // the fallback for every language not listed. The line feed in each expected text makes
        // the match cover the whole value, not just its beginning.
        for (const char* line :
             {"Name=Tessera Direct Print\n", "Name[de]=Tessera Direktdruck\n",
              "Name[fr]=Tessera Impression directe\n", "Name[ja]=Tessera ダイレクトプリント\n"}) {
            EXPECT_THAT(text, ::testing::HasSubstr(line)) << entry;
        }
    }
    EXPECT_THAT(test::ReadFile(data / "applications/TsrCMenu.desktop"),
                ::testing::HasSubstr("Comment[de]=Ausgewählte Dateien direkt auf einem "
                                     "Corvane-Drucker drucken\n"));
    ExpectValidDesktopEntry(desktopValidator, data / "applications/TsrCMenu.desktop");
    ExpectValidDesktopEntry(desktopValidator, data / "kio/servicemenus/TsrCMenu.desktop");
    const fs::path thunar = home_ / "config/Thunar/uca.xml";
    const std::string actions = test::ReadFile(thunar);
    // The two names are expected next to each other, the one without a language first, so this
    // checks the order of the elements as well as their text.
    EXPECT_THAT(actions,
                ::testing::HasSubstr("\t<name>Tessera Direct Print</name>\n"
                                     "\t<name xml:lang=\"de\">Tessera Direktdruck</name>\n"));
    EXPECT_THAT(actions, ::testing::HasSubstr("<description xml:lang=\"ja\">"));
    const test::ToolRun xml = test::RunTool({xmllint, "--noout", thunar.string()});
    EXPECT_EQ(xml.exitCode, 0) << xml.output;
    // The language shows in the file's name here, not in its contents, so removal must find the
    // script by a name that depends on who registered.
    EXPECT_TRUE(fs::exists(data / "nautilus/scripts/Tessera ダイレクトプリント"));

    // Taken away by a user of another language all the same.
    const test::ToolRun unregistered = Launcher({"unregister"}, "de_DE.UTF-8");
    EXPECT_EQ(unregistered.exitCode, 0) << unregistered.output;
    // Under the German locale the script would be called Tessera Direktdruck. A removal that
    // looked only for its own language's name would leave the Japanese script behind, and this
    // listing would show it.
    EXPECT_EQ(FilesBelow(home_.path()), before);
}

// AddThunarAction and RemoveThunarAction turn one list's text into another, so this test needs no
// files and can compare the results byte for byte.
TEST_F(ShellMenus, ThunarActionJoinsTheUsersListAndLeavesItAsItWas) {
    MenuCommand command;
    command.id = "TsrCMenu";
    // The angle brackets and the ampersand must be escaped in the XML, or the name would break the
    // user's whole list and not only this action.
    command.name = "Print <here> & now";
    command.launcher = "/opt/tessera/tsr-shell";
    command.classId = test::kClassIdText;
    command.extensions = {"pdf"};
    // Another program's action, in its own layout. Removal has to give back exactly this text,
    // including the line feeds and tabs.
    const std::string users = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n"
                              "\t<name>Open Terminal Here</name>\n\t<unique-id>1-1</unique-id>\n"
                              "\t<command>exo-open --launch TerminalEmulator</command>\n"
                              "</action>\n</actions>\n";
    std::string once, twice, removed;
    ASSERT_TRUE(AddThunarAction(users, command, once));
    ASSERT_TRUE(AddThunarAction(once, command, twice));
    // Adding an action that the list already holds changes nothing, so registering again does not
    // put a second entry in the menu.
    EXPECT_EQ(twice, once);
    EXPECT_THAT(once, ::testing::HasSubstr("<name>Print &lt;here&gt; &amp; now</name>"));
    EXPECT_THAT(once, ::testing::HasSubstr("<name>Open Terminal Here</name>"));
    ASSERT_TRUE(RemoveThunarAction(once, command, removed));
    EXPECT_EQ(removed, users);

    std::string fresh;
    // Empty text is accepted as a list without actions. Taking the action out again gives the
    // empty list's XML, not the empty text that went in.
    ASSERT_TRUE(AddThunarAction("", command, fresh));
    ASSERT_TRUE(RemoveThunarAction(fresh, command, removed));
    EXPECT_EQ(removed, EmptyThunarActions());
    // A list that cannot be parsed is refused, so the user's own actions are not replaced by a
    // guess at what they were.
    EXPECT_FALSE(AddThunarAction("<actions>\n<action>", command, fresh)); // cut short
}

// A launcher in a folder whose name needs quoting, standing in for the real
// one: it records the arguments the file manager's runner gave it.
class RecordingLauncher {
public:
    // The folder's name holds both kinds of quote, blanks, a dollar sign, backquotes and a
    // backslash, so each menu file has to quote the launcher's path correctly before anything is
    // recorded at all.
    RecordingLauncher() {
        const fs::path folder = dir_ / "it's \"odd\" $HOME `x` \\dir";
        fs::create_directories(folder);
        path_ = folder / "tsr-shell";
        // Each argument is closed by a NUL, the one character an argument cannot hold; a line feed
        // would not do, as the file name has one. The script writes to a .part file and renames
        // it, so whoever waits for the final name never reads half a record.
        dir_.write(fs::relative(path_, dir_.path()).string(),
                   "#!/bin/sh\nfor a do printf '%s\\0' \"$a\"; done >\"$OUT.part\"\n"
                   "mv \"$OUT.part\" \"$OUT\"\n");
        // The menu entries run this file directly as a program, so it needs the execute bit.
        chmod(path_.c_str(), 0755);
    }
    const fs::path& path() const { return path_; }
    fs::path out() const { return dir_ / "args"; }
    std::string env() const { return "OUT=" + out().string(); }

    // The recorded arguments, waiting for the runner's child to finish.
    std::vector<std::string> Args() const {
        // The runner may return before the launcher it started has finished, so this waits in
        // steps of 20 ms, 500 at most, which makes about ten seconds before giving up.
        for (int i = 0; i < 500 && !fs::exists(out()); ++i) {
            std::this_thread::sleep_for(20ms);
        }
        std::vector<std::string> args;
        const std::string text = test::ReadFile(out());
        // With "open", "--" and a file recorded, the first NUL is at 4, so the second argument
        // starts at 5, ends at 7, and the file starts at 8. Two NULs in a row give an empty
        // argument. The loop relies on the NUL that the script puts after each argument, the last
        // one included.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\0', at);
            args.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        // The record is deleted once read, so the next call waits for a new run instead of
        // returning this one's arguments again.
        fs::remove(out());
        return args;
    }

private:
    test::TempDir dir_;
    fs::path path_;
};

// The menus are installed by a direct call of InstallMenus, not through tsr-shell, so that the
// command can name the recording launcher.
TEST_F(ShellMenus, FileManagersPassAnOddFileNameAsOneArgument) {
    TSR_NEED_TOOL(gio, "gio", "libglib2.0-bin");
    TSR_NEED_TOOL(desktopValidator, "desktop-file-validate", "desktop-file-utils");
    RecordingLauncher launcher;
    MenuCommand command;
    command.id = "TsrCMenu";
    command.name = "Tessera";
    command.launcher = launcher.path().string();
    command.classId = test::kClassIdText;
    command.extensions = {"pdf"};
    const MenuFolders folders{home_ / "data", home_ / "config", true};
    std::string why;
    ASSERT_TRUE(InstallMenus(folders, command, &why)) << why;
    const std::string file = home_.write(kOddName, "%PDF-1.4\n").string();
    // The file must arrive as one argument, its line feed, quotes and blanks untouched. The "--"
    // in front ends the options, so a file name starting with a dash is not taken for one.
    const std::vector<std::string> expected = {"open", "--", file};

    for (const char* entry :
         {"applications/TsrCMenu.desktop", "kio/servicemenus/TsrCMenu.desktop"}) {
        const fs::path path = folders.data / entry;
        ExpectValidDesktopEntry(desktopValidator, path);
        // gio expands the entry's command line by its own rules, so this tests the quoting against
        // a real reader of desktop entries and not against the code that wrote them.
        const test::ToolRun run =
            test::RunTool({gio, "launch", path.string(), file}, {launcher.env()});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(launcher.Args(), expected) << entry;
    }
    // Here the shell does the parsing, so the same path and file name pass through a second,
    // different set of quoting rules.
    const test::ToolRun script = test::RunTool(
        {"/bin/sh", (folders.data / "nautilus/scripts/Tessera").string(), file}, {launcher.env()});
    EXPECT_EQ(script.exitCode, 0) << script.output;
    EXPECT_EQ(launcher.Args(), expected);
}

TEST(ShellUris, LocalFileUrisGiveTheirPaths) {
    // The escapes %20, %22 and %0A become a blank, a double quote and a line feed.
    EXPECT_EQ(PathFromFileUri("file:///home/u/a%20%22b%22%0Ac.pdf"), "/home/u/a \"b\"\nc.pdf");
    // The scheme is matched without regard to case, localhost counts as this machine, and hex
    // digits may be lower case, so %2f becomes a slash.
    EXPECT_EQ(PathFromFileUri("FILE://localhost/x%2fy"), "/x/y");
    // In turn: a remote host, another scheme, a plain path, an encoded NUL, which would end the
    // path early in C calls, an escape cut short, one that is not hexadecimal, and a URI without a
    // path.
    for (const char* bad : {"file://server/x.pdf", "http:///x.pdf", "/x.pdf", "file:///a%00b",
                            "file:///a%2", "file:///a%zz", "file://"}) {
        EXPECT_FALSE(PathFromFileUri(bad)) << bad;
    }
}

} // namespace
} // namespace tsr
