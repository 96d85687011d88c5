/*
 * Gives tests temp folders, scoped environment variables, free TCP ports and child processes with
 * a time limit. TempDir and ScopedEnv undo their work in their destructors. RunProgram combines
 * the process helpers: SpawnProcess starts the child with its output going to two files,
 * WaitBounded reaps or kills it, and ReadFile then fetches the text.
 */
#include "support/TestEnv.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tsr::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tsr-test-XXXXXX").string();
    // mkdtemp replaces the X's inside `pattern` itself, so path_ can be set only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view content) const {
    const auto file = path_ / name;
    // `name` may contain folders: "a/b.txt" creates `a` first.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return file;
}

// A file that cannot be opened gives an empty string, so a log can be polled before it exists.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        // Copied before the change below, which may invalidate the pointer from getenv.
        old_ = old;
    }
    value ? setenv(name, value, 1) : unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    // A variable that was not set before is removed again, not left empty.
    old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_);
}

// Returns 0 on failure, also when `address` is not a numeric IPv4 address. The port is released
// before returning, so another process may take it first.
std::uint16_t FreeTcpPort(const char* address) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    socklen_t length = sizeof addr;
    std::uint16_t port = 0;
    if (fd >= 0 && inet_pton(AF_INET, address, &addr.sin_addr) == 1 &&
        bind(fd, reinterpret_cast<sockaddr*>(&addr), length) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
        port = ntohs(addr.sin_port);
    }
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

int SpawnProcess(const std::string& program, const std::vector<std::string>& argv, int outFd,
                 int errFd, const std::vector<std::string>& extraEnv) {
    // The extra entries come first because duplicates are not removed and getenv returns the first
    // match, so they win over inherited ones.
    std::vector<std::string> envStrings = extraEnv;
    for (char** e = environ; *e != nullptr; ++e) {
        envStrings.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : envStrings) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its input gets end of file at once and cannot hang on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    }
    if (errFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    }
    pid_t pid = -1;
    // `program` has to be a path, as posix_spawn does not search PATH.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::optional<int> WaitBounded(int pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // An exit status of 3 gives 3; a death by SIGKILL, signal 9, gives 128 + 9 = 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (done < 0) {
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child, which would otherwise remain as a zombie.
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::filesystem::path& folder, std::chrono::milliseconds limit,
                      const std::function<void(int pid)>& started) {
    const auto outFile = folder / "stdout.txt";
    const auto errFile = folder / "stderr.txt";
    const int outFd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int pid = SpawnProcess(argv.at(0), argv, outFd, errFd, env);
    for (const int fd : {outFd, errFd}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    ProgramRun run;
    if (pid < 0) {
        return run;
    }
    if (started) {
        // Runs before WaitBounded sets its deadline, so time spent in the callback does not count
        // towards `limit`.
        started(pid);
    }
    const std::optional<int> code = WaitBounded(pid, limit);
    run.ended = code.has_value();
    // After a timeout `ended` is false and the code -1, but the output written so far is still
    // read.
    run.exitCode = code.value_or(-1);
    run.out = ReadFile(outFile);
    run.err = ReadFile(errFile);
    return run;
}

bool UnderCi() {
    const char* ci = std::getenv("CI");
    // Only the exact text "true" counts; "1" does not.
    return ci != nullptr && std::string_view(ci) == "true";
}

} // namespace tsr::test
