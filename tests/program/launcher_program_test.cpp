// The whole road of the menu command: the launcher applies the handler's
// rules and starts the real program, headless, which prints on a virtual
// printer on loopback (its stored printer: nothing searches or broadcasts).

#include "shellext/ShellFixture.h"
#include "shellext/ToolRun.h"
#include "snmp/SnmpClient.h"
#include "support/LoopbackPrinters.h"
#include "support/PrintFixtures.h"
#include "vprinter/VirtualPrinter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/prctl.h>

namespace tsr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Our children as the kernel lists them (orphans of our children come here
// while this process is a subreaper).
std::set<int> Children() {
    // The tests run copies of the launcher as separate processes and judge them by exit code,
    // output and what reaches the virtual printer. In the printing test the launcher exits while
    // the program it started goes on, so the test process makes itself the adopter of orphans. It
    // then finds the program by comparing its list of children before and after the launch. The
    // second test stays with refusals, where the launcher explains itself and ends.
    std::set<int> pids;
    std::error_code ec;
    // The kernel keeps a list of children for each thread, so all threads of this process are
    // read. If the folder cannot be opened, the error code keeps this from throwing and the set
    // stays empty.
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(task.path() / "children");
        for (int pid = 0; in >> pid;) {
            pids.insert(pid);
        }
    }
    return pids;
}

// While this object lives, a descendant whose parent ends is handed to this process instead of to
// init, so it can be waited for. The setting belongs to the whole process, hence the reset at the
// end of the scope. A copy would switch it off early when destroyed.
class SubreaperScope {
public:
    SubreaperScope() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~SubreaperScope() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    SubreaperScope(const SubreaperScope&) = delete;
    SubreaperScope& operator=(const SubreaperScope&) = delete;
};

class LauncherProgram : public test::ShellModuleTest {};

TEST_F(LauncherProgram, ProgramGetsAnOddFileNameAsOneArgumentAndRejectsTheTextFile) {
    const fs::path bin(TSR_BIN_DIR);
    if (!fs::exists(bin / "TSR")) {
        TSR_SKIP_WITHOUT_PEER("the program is not built (TSR_GUI=OFF)");
    }
    fs::copy_file(bin / "TSR", install_ / "TSR");
    fs::copy_file(bin / "tsr-shell", install_ / "tsr-shell");
    ASSERT_EQ(Module().RegisterFileMenu(), S_OK);

    const auto printers = test::StartOnePrinter(registryDir_ / "jobs");
    ASSERT_TRUE(printers);
    install_.set_value("TSR.ini", "SNMP", "AgentPort", std::to_string(printers->snmpPort()));
    install_.set_value("TSR.ini", "Transport", "RawPort", std::to_string(printers->raw(0).port()));
    install_.set_value("TSR.ini", "Main", "RetryTime", "1");
    ASSERT_TRUE(test::StoreLoopbackPrinter(registryDir_.path()));
    const std::string pdfData = "%PDF-1.4\none argument\n";
    // The name holds a double quote, a space and a line break, each of which would split or end
    // the argument if the launcher built a command line as text.
    const std::string pdf = install_.write("docs/re\"port one\nx.pdf", pdfData).string();
    const std::string text = install_.write("docs/notes.txt", "plain\n").string();

    test::TempDir runtime;
    const std::vector<std::string> env = {
        "QT_QPA_PLATFORM=offscreen",
        "DISPLAY=", "WAYLAND_DISPLAY=", "TSR_REGISTRY_DIR=" + registryDir_.path().string(),
        "XDG_RUNTIME_DIR=" + runtime.path().string()};
    // This has to be in force before the launcher exits, or the program would be handed to another
    // process and never show up among our children.
    SubreaperScope reaper;
    // Taken before the launch, so that children left by anything earlier are not mistaken for the
    // program.
    const std::set<int> before = Children();
    // The program inherits the launcher's standard error.
    const fs::path errFile = registryDir_ / "stderr.txt";
    // Close-on-exec keeps this extra descriptor out of started processes. They get the file
    // through the output descriptors passed to SpawnProcess.
    const int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string launcherPath = (install_ / "tsr-shell").string();
    const int launcher = test::SpawnProcess(launcherPath, {launcherPath, "open", "--", pdf, text},
                                            errFd, errFd, env);
    close(errFd);
    ASSERT_GT(launcher, 0);
    // This wait also reaps the launcher, so its own process id no longer appears in the lists read
    // below.
    ASSERT_EQ(test::WaitBounded(launcher, 30s), 0) << test::ReadFile(errFile);

    // The launcher does not wait for the program: it is left to us.
    std::set<int> started;
    // Adoption may not be visible at once, so the list is read up to 100 times with 20 ms between,
    // about two seconds in all.
    for (int i = 0; i < 100 && started.empty(); ++i) {
        for (const int pid : Children()) {
            if (before.count(pid) == 0) {
                started.insert(pid);
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    // Exactly one new process means that both files went to a single run of the program.
    ASSERT_EQ(started.size(), 1u);
    // A file refused for its type does not make the run fail: the exit code is still 0. The error
    // file is read after this wait, when the program has written all it will.
    EXPECT_EQ(test::WaitBounded(*started.begin(), 90s), 0);
    const std::string err = test::ReadFile(errFile);
    EXPECT_THAT(err, ::testing::HasSubstr("File type not supported by the printer."));
    EXPECT_THAT(err, ::testing::HasSubstr("notes.txt"));

    ASSERT_TRUE(printers->raw(0).WaitForJobs(1, 10s));
    const auto jobs = printers->raw(0).jobs();
    ASSERT_EQ(jobs.size(), 1u); // the text file is not sent
    const test::JobParts job = test::SplitJob(test::ReadFile(jobs[0].file));
    ASSERT_TRUE(job.ok);
    EXPECT_EQ(job.data, pdfData);
    // This part of the name comes after the quote, so its presence in the header shows that the
    // name was not cut there.
    EXPECT_THAT(job.header, ::testing::HasSubstr("port one"));
}

// Nothing is started when the menu would show no item; the launcher says why.
TEST_F(LauncherProgram, SaysWhyWhenTheMenuOffersNothing) {
    // Only the launcher is copied here, since the cases below are to end before any program is
    // started.
    const fs::path launcher = install_ / "tsr-shell";
    fs::copy_file(fs::path(TSR_BIN_DIR) / "tsr-shell", launcher);
    const std::vector<std::string> env = {"TSR_REGISTRY_DIR=" + registryDir_.path().string()};
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), launcher.string());
        return test::RunTool(args, env);
    };
    EXPECT_THAT(run({"open", "/d/a.pdf"}).output, ::testing::HasSubstr("not registered"));
    ASSERT_EQ(Module().RegisterFileMenu(), S_OK);

    // The eleven names are acceptable by type, so it is their number that gets them refused.
    std::vector<std::string> eleven = {"open", "--"};
    for (int i = 0; i < 11; ++i) {
        eleven.push_back("/d/" + std::to_string(i) + ".pdf");
    }
    const std::vector<std::string> cases[] = {
        eleven,
        {"open", "/d/notes.txt"},
        {"open-uris", "file:///d/notes.txt"},
        {"open-uris", "sftp://host/d/a.pdf"},
    };
    for (const auto& args : cases) {
        const test::ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 1) << args[2];
        EXPECT_THAT(r.output, ::testing::StartsWith("tsr-shell: ")) << args[2];
    }
    // A rejected URI reaches the terminal escaped.
    const test::ToolRun odd = run({"open-uris", "sftp://h/\x1b]0;x\a\x1b[2J.pdf"});
    EXPECT_EQ(odd.exitCode, 1);
    EXPECT_THAT(odd.output, ::testing::HasSubstr("sftp://h/\\x1B]0;x\\x07\\x1B[2J.pdf\n"));
    EXPECT_EQ(odd.output.find('\x1b'), std::string::npos);
    // Exit code 2 stands for a command line the launcher cannot use, as opposed to 1 for files it
    // refuses.
    EXPECT_EQ(run({"open"}).exitCode, 2);
    EXPECT_EQ(run({"register", "--everyone"}).exitCode, 2);
}

} // namespace
} // namespace tsr
