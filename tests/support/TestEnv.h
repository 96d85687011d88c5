#pragma once
// Small helpers shared by the tests: private temporary folders and files.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsr::test {

// A fresh folder under the system temp folder, removed with everything in it
// when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Writes `content` to `name` (sub-folders are created) and returns the full path.
    std::filesystem::path write(std::string_view name, std::string_view content) const;

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& file);

// Sets (or, with nullptr, removes) an environment variable and restores the
// old state when it goes away.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A TCP port that nothing listens on at `address` (dotted, on this machine)
// right now; 0 when none could be found.
std::uint16_t FreeTcpPort(const char* address = "127.0.0.1");

// Starts `program` with `argv` and standard input from /dev/null; standard
// output and error go to `outFd` and `errFd` (-1: kept). `extraEnv`
// ("NAME=value") comes before, and so wins over, this process's environment.
// Returns the child's PID, or -1.
int SpawnProcess(const std::string& program, const std::vector<std::string>& argv, int outFd,
                 int errFd, const std::vector<std::string>& extraEnv = {});

// Waits for the child `pid` at most `limit`, and kills it when it outlives
// that. Its exit code (128 + the signal when a signal ended it), or nothing
// when it had to be killed or could not be waited for.
std::optional<int> WaitBounded(int pid, std::chrono::milliseconds limit);

struct ProgramRun {
    bool ended = false; // false: it had to be killed (or did not start)
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `argv` (argv[0] a full path) as a script would: `env` added,
// standard input from /dev/null, standard output and error kept in files in
// `folder`; kills it when it outlives `limit`. `started` runs once it runs,
// with its process id.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::filesystem::path& folder, std::chrono::milliseconds limit,
                      const std::function<void(int pid)>& started = {});

// True when the suite runs under CI (CI=true), where every real peer a test
// needs is installed and started by the CI script.
bool UnderCi();

} // namespace tsr::test

// Skips a test whose real peer is missing, saying why; under CI the missing
// peer is a fault of the set-up and fails the test instead of hiding it.
#define TSR_SKIP_WITHOUT_PEER(reason)                                                              \
    do {                                                                                           \
        if (::tsr::test::UnderCi()) {                                                              \
            GTEST_FAIL() << "required under CI=true: " << reason;                                  \
        }                                                                                          \
        GTEST_SKIP() << reason;                                                                    \
    } while (false)
