/*
 * Runs a D-Bus daemon, an Avahi daemon and avahi-publish processes for one test, and learns their
 * state from their logs. Spawn sends a program's output to a log in the temp folder, and
 * WaitForLine polls that log for the line that shows the program is ready. Start brings up the bus
 * before the daemon, publishing comes after that, and WaitForAnnouncements confirms the records.
 * When the bus or the daemon does not come up, error_ keeps the reason and Stop takes down what
 * was started.
 */
#include "support/PrivateAvahi.h"

#include "support/TestNetns.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Under the thread sanitizer: libdbus (below the Avahi client) takes two of
// a connection's own locks in both orders on the one thread that uses the
// connection; the sanitizer's lock-order graph calls that a possible
// deadlock. It is libdbus's affair and cannot deadlock a single thread.
#if defined(__SANITIZE_THREAD__)
#define TSR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TSR_THREAD_SANITIZER 1
#endif
#endif
#ifdef TSR_THREAD_SANITIZER
// The sanitizer's runtime looks this function up by its plain C name, so it must stay extern "C"
// and outside the namespace.
extern "C" const char* __tsan_default_suppressions() {
    return "deadlock:libdbus-1.so.3\n";
}
#endif

namespace tsr::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDbusDaemon = "/usr/bin/dbus-daemon";
constexpr const char* kAvahiDaemon = "/usr/sbin/avahi-daemon";
constexpr const char* kAvahiPublish = "/usr/bin/avahi-publish";
constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Anyone on this private bus may own and call anything: the test is its
// only user.
std::string BusConfig(const std::filesystem::path& socket) {
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)" +
           socket.string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
)";
}

// Only the namespace's test interfaces, IPv4, nothing published of the
// machine itself, no wide-area lookups.
constexpr const char* kAvahiConfig = R"([server]
host-name=tsr-test-host
use-ipv4=yes
use-ipv6=no
allow-interfaces=tsra0,tsrb0
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-addresses=yes
publish-hinfo=no
publish-workstation=no
publish-domain=no
[reflector]
enable-reflector=no
)";

bool Installed(const char* program) {
    return access(program, X_OK) == 0;
}

void StopProcess(int& pid) {
    // The guard matters: kill() with -1 would signal every process the test may reach, and with 0
    // its own process group. Setting -1 afterwards makes a second Stop harmless.
    if (pid > 0) {
        kill(pid, SIGTERM);
        WaitBounded(pid, 5000ms); // killed when it outlives that
        pid = -1;
    }
}

} // namespace

PrivateAvahi::~PrivateAvahi() {
    Stop();
}

bool PrivateAvahi::Available() {
    return Installed(kDbusDaemon) && Installed(kAvahiDaemon) && Installed(kAvahiPublish) &&
           Installed(kSetpriv);
}

std::string PrivateAvahi::busAddress() const {
    return "unix:path=" + (dir_ / "bus").string();
}

// A test that dies (a sanitizer's abort, say) never runs Stop: each process
// is told to end when the thread that started it ends.
int PrivateAvahi::Spawn(const std::vector<std::string>& argv, const std::string& log) {
    // Truncating matters because log names are used again after Stop: WaitForLine must not find
    // the ready line of an earlier run.
    const int fd =
        open((dir_ / log).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    // setpriv sets the death signal and then executes the program in the same process, so the PID
    // returned here is the program's own and the signal setting stays with it.
    std::vector<std::string> guarded = {kSetpriv, "--pdeathsig", "TERM", "--"};
    guarded.insert(guarded.end(), argv.begin(), argv.end());
    // The C locale keeps messages untranslated, as WaitForLine compares them with English text.
    const int pid = SpawnProcess(kSetpriv, guarded, fd, fd,
                                 {"DBUS_SYSTEM_BUS_ADDRESS=" + busAddress(), "LC_ALL=C"});
    if (fd >= 0) {
        close(fd);
    }
    // This catches only a failure to start setpriv. If setpriv cannot execute the program, it ends
    // with a message in the log, which WaitForLine then reports.
    if (pid < 0) {
        error_ = "cannot start " + argv.at(0);
    }
    return pid;
}

bool PrivateAvahi::WaitForLine(int pid, const std::string& log, const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        // The log is read before the exit check, so a program that wrote the line and then ended
        // still counts as ready.
        if (ReadFile(dir_ / log).find(line) != std::string::npos) {
            return true;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            error_ = log + ": ended before \"" + line + "\": " + ReadFile(dir_ / log);
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    error_ = log + ": no \"" + line + "\" in time: " + ReadFile(dir_ / log);
    return false;
}

bool PrivateAvahi::StartBus() {
    if (bus_ > 0) {
        return true;
    }
    const auto config = dir_.write("bus.conf", BusConfig(dir_ / "bus"));
    // Without forking, the PID stays that of the running bus. The address printed to stdout lands
    // in the log and serves as the ready line.
    bus_ = Spawn({kDbusDaemon, "--config-file=" + config.string(), "--nofork", "--nopidfile",
                  "--nosyslog", "--print-address=1"},
                 "bus.log");
    if (bus_ < 0 || !WaitForLine(bus_, "bus.log", "unix:path=")) {
        Stop();
        return false;
    }
    return true;
}

bool PrivateAvahi::Start() {
    if (!InTestNamespace()) {
        error_ = "the Avahi daemon runs only inside a test network namespace";
        return false;
    }
    if (!StartBus()) {
        return false;
    }
    const auto config = dir_.write("avahi-daemon.conf", kAvahiConfig);
    // A private /run: the daemon's PID file and socket stay the test's.
    daemon_ = Spawn({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                     "mount -t tmpfs tsr-avahi-run /run && exec \"$@\"", "sh", kAvahiDaemon,
                     "--file=" + config.string(), "--no-drop-root", "--no-chroot", "--no-rlimits",
                     "--no-proc-title"},
                    "avahi-daemon.log");
    if (daemon_ < 0 || !WaitForLine(daemon_, "avahi-daemon.log", "Server startup complete")) {
        Stop();
        return false;
    }
    return true;
}

bool PrivateAvahi::Publish(const std::vector<std::string>& argv) {
    // The first publisher writes to publish-1.log, the second to publish-2.log, so each one's
    // ready line is looked for in its own log.
    const std::string log = "publish-" + std::to_string(publishers_.size() + 1) + ".log";
    const int pid = Spawn(argv, log);
    if (pid < 0) {
        return false;
    }
    // The process must keep running, since avahi-publish withdraws its record when it ends.
    // Success here means only that it was started.
    publishers_.push_back({pid, log});
    return true;
}

bool PrivateAvahi::WaitForAnnouncements() {
    for (const Publisher& publisher : publishers_) {
        // The 20 second limit applies to each publisher anew, not to the whole list.
        if (!WaitForLine(publisher.pid, publisher.log, "Established under name")) {
            return false;
        }
    }
    return true;
}

bool PrivateAvahi::PublishHost(const std::string& host, const std::string& address) {
    // Without a reverse record, several host names can share one address.
    return Publish({kAvahiPublish, "--address", "--no-reverse", host + ".local", address});
}

bool PrivateAvahi::PublishService(const std::string& name, const std::string& type,
                                  const std::string& host, std::uint16_t port) {
    return Publish({kAvahiPublish, "--service", "--host=" + host + ".local", name, type,
                    std::to_string(port)});
}

void PrivateAvahi::Stop() {
    // Publishers and daemon are clients of the bus, so it goes last.
    for (Publisher& publisher : publishers_) {
        StopProcess(publisher.pid);
    }
    publishers_.clear();
    StopProcess(daemon_);
    StopProcess(bus_);
}

} // namespace tsr::test
