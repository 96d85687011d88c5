/*
 * Runs outside programs as child processes for tests. RunProgram starts one, drains its output
 * through a pipe and waits for it to end; Available uses it to probe for snmpd. Start writes a
 * configuration into the temp folder, then in up to five attempts picks a port, spawns the agent
 * and polls its log until it reports ready. pid_ ties the methods together: above zero it names a
 * child that still has to be reaped, which Stop does.
 */
#include "support/PrivateSnmpd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tsr::test {
namespace {

// A UDP port that was free a moment ago on 127.0.0.1.
std::uint16_t FreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The zeroed sin_port makes the kernel choose a port, and getsockname reads back which one. If
    // a step fails, the function returns 0.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    std::uint16_t port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
        port = ntohs(sa.sin_port);
    }
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

// Builds the null-terminated array that posix_spawnp takes. The pointers lead into the strings'
// own buffers, so `strings` must outlive the result and stay unchanged while it is in use.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

// Debian keeps snmpd in /usr/sbin, which a user's PATH may lack.
std::string SnmpdProgram() {
    return std::filesystem::exists("/usr/sbin/snmpd") ? "/usr/sbin/snmpd" : "snmpd";
}

} // namespace

int RunProgram(const std::vector<std::string>& argv, std::string& output) {
    int pipeFds[2];
    // Close-on-exec drops both pipe ends in the child; only the copies that dup2 makes as
    // descriptors 1 and 2 survive there.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<std::string> args = argv;
    std::vector<char*> argp = Pointers(args);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go before the read loop: while it is open, read never reports
    // end of file. After a failed spawn it was the last one, so the loop ends at once.
    close(pipeFds[1]);
    output.clear();
    char buf[4096];
    ssize_t n = 0;
    // Drained before waitpid, since a child with more output than the pipe holds would block on
    // writing and never exit.
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            output.append(buf, static_cast<std::size_t>(n));
        }
    }
    close(pipeFds[0]);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1, the same as one that could not start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PrivateSnmpd::~PrivateSnmpd() {
    Stop();
}

bool PrivateSnmpd::Available() {
    std::string output;
    return RunProgram({SnmpdProgram(), "-v"}, output) == 0;
}

bool PrivateSnmpd::Start(const std::string& community, const std::string& location,
                         const std::vector<std::string>& overrides) {
    // Ends an agent from an earlier Start, whose PID would otherwise be overwritten and lost.
    Stop();
    std::string conf = "rocommunity " + community +
                       " 127.0.0.1\n"
                       "syslocation " +
                       location +
                       "\n"
                       "sysdescr Test agent\nsyscontact nobody\nsysname testagent\n";
    for (const std::string& line : overrides) {
        conf += "override " + line + "\n";
    }
    const auto confFile = dir_.write("snmpd.conf", conf);
    std::filesystem::create_directories(dir_ / "state");
    const auto log = dir_ / "snmpd.log";

    // A port free a moment ago may be taken by the time snmpd binds it: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreeUdpPort();
        // `-f` keeps snmpd from forking away, so pid_ stays the agent's own PID. `-Lo` logs to
        // standard output, which the file actions below send to the log file.
        std::vector<std::string> args = {SnmpdProgram(),
                                         "-f",
                                         "-Lo",
                                         "-C",
                                         "-c",
                                         confFile.string(),
                                         "-m",
                                         "",
                                         "-I",
                                         "override,pass,vacm_conf,system_mib",
                                         "udp:127.0.0.1:" + std::to_string(port_)};
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        env.push_back("SNMP_PERSISTENT_DIR=" + (dir_ / "state").string());
        env.push_back("SNMPCONFPATH=" + dir_.path().string());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // O_TRUNC empties the log for each attempt; a version line left by an earlier agent would
        // otherwise pass for this one being ready.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argp = Pointers(args);
        std::vector<char*> envp = Pointers(env);
        const int rc = posix_spawnp(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            // After a failed spawn the PID value is unspecified, so it is reset before Stop can
            // signal it.
            pid_ = -1;
            error_ = "cannot start snmpd";
            return false;
        }
        // snmpd prints its version once its ports are open.
        for (int wait = 0; wait < 100; ++wait) {
            if (ReadFile(log).find("NET-SNMP version") != std::string::npos) {
                return true;
            }
            int status = 0;
            // The agent ended early, for instance because its port was taken. This call has reaped
            // it, so pid_ is cleared to keep Stop from signalling a PID that may be in use again.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            // 100 rounds of 50 ms give each attempt about 5 seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The text stays even when a later attempt succeeds, so error() counts only after Start
        // returned false.
        error_ = "snmpd did not start: " + ReadFile(log);
        Stop();
    }
    return false;
}

// Waits without a time limit until the agent is reaped. A second call does nothing.
void PrivateSnmpd::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
}

} // namespace tsr::test
