#pragma once
// Running outside tools and our own programs from the tests, bounded in time.

#include "support/TestEnv.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tsr::test {

// The tool's full path from PATH, or "" when it is not installed.
inline std::string FindTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view list = path != nullptr ? path : "/usr/bin:/bin";
    while (!list.empty()) {
        const std::string_view dir = list.substr(0, list.find(':'));
        const std::filesystem::path candidate = std::filesystem::path(dir) / name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        list.remove_prefix(std::min(list.size(), dir.size() + 1));
    }
    return {};
}

struct ToolRun {
    int exitCode = -1;  // -1: did not start or had to be killed
    std::string output; // standard output and error
};

// Runs argv (argv[0] a full path) with `env` added; kills it after `limit`.
inline ToolRun RunTool(const std::vector<std::string>& argv,
                       const std::vector<std::string>& env = {},
                       std::chrono::seconds limit = std::chrono::seconds(30)) {
    TempDir dir;
    const std::filesystem::path outFile = dir / "output";
    const int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int pid = SpawnProcess(argv.at(0), argv, fd, fd, env);
    if (fd >= 0) {
        close(fd);
    }
    ToolRun run;
    if (pid < 0) {
        return run;
    }
    run.exitCode = WaitBounded(pid, limit).value_or(-1);
    run.output = ReadFile(outFile);
    return run;
}

} // namespace tsr::test
