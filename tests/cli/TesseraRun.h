#pragma once
// Runs an installed copy of tessera (beside its own TSR.ini, model and
// language files) as a script would: standard input from /dev/null, output
// and error kept, killed when it outlives its limit.

#include "support/InstallFixture.h"
#include "support/TestEnv.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace tsr::test {

struct ToolRun {
    bool ended = false; // false: it had to be killed
    int exitCode = -1;
    std::string out;
    std::string err;
};

// `started` runs once the program runs, with its process id.
inline ToolRun RunBounded(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::filesystem::path& folder, std::chrono::seconds limit,
                          const std::function<void(pid_t)>& started = {}) {
    const auto outFile = folder / "stdout.txt";
    const auto errFile = folder / "stderr.txt";
    const int outFd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = SpawnProcess(argv.at(0), argv, outFd, errFd, env);
    close(outFd);
    close(errFd);
    ToolRun run;
    if (pid < 0) {
        return run;
    }
    if (started) {
        started(pid);
    }
    const std::optional<int> code = WaitBounded(pid, limit);
    run.ended = code.has_value();
    run.exitCode = code.value_or(-1);
    run.out = ReadFile(outFile);
    run.err = ReadFile(errFile);
    return run;
}

// An installation of the shipped data with tessera (and TSR) copied in.
class TesseraInstall {
public:
    TesseraInstall() {
        for (const char* program : {"tessera", "TSR"}) {
            std::filesystem::copy_file(std::filesystem::path(TSR_BIN_DIR) / program,
                                       install / program);
        }
        // No local queue of this machine's scheduler takes part.
        env = {"CUPS_SERVER=" + (work / "no-cups.sock").string(),
               "DISPLAY=",
               "WAYLAND_DISPLAY=",
               "QT_QPA_PLATFORM=offscreen",
               "TSR_REGISTRY_DIR=" + registry.path().string(),
               "XDG_RUNTIME_DIR=" + work.path().string(),
               "TERM=dumb"};
    }

    // Replaces the variable `name` of the programs' environment.
    void SetEnv(const std::string& name, const std::string& value) {
        std::erase_if(env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
        env.push_back(name + "=" + value);
    }

    ToolRun Run(const char* program, std::vector<std::string> args,
                std::chrono::seconds limit = std::chrono::seconds(60)) const {
        args.insert(args.begin(), (install / program).string());
        return RunBounded(args, env, work.path(), limit);
    }
    ToolRun Tessera(std::vector<std::string> args,
                    std::chrono::seconds limit = std::chrono::seconds(60),
                    const std::function<void(pid_t)>& started = {}) const {
        args.insert(args.begin(), (install / "tessera").string());
        return RunBounded(args, env, work.path(), limit, started);
    }

    InstallFixture install;
    TempDir registry;
    TempDir work;
    std::vector<std::string> env;
};

} // namespace tsr::test
