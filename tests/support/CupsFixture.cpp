/*
 * Gives the spooler tests a private CUPS scheduler, ready-made queues and published status blocks.
 * PrivateCupsd builds a folder tree with its own configuration, backends and monitors, runs cupsd
 * on it as a child process and manages queues through the CUPS command-line tools. CupsTest shares
 * one such scheduler and a virtual printer across a suite and turns setup failures into skips. The
 * free functions at the end make status blocks and put them into shared memory, where the code
 * under test looks for them.
 */
#include "support/CupsFixture.h"

#include <cups/cups.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tsr::test {
namespace {

// CUPS programs live in sbin, which a normal user's PATH may lack.
std::string FindProgram(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    size_t start = 0;
    // Uses <= so that the part after the last colon is handled by the same loop; start then moves
    // past the end and stops it.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string candidate = path.substr(start, end - start) + "/" + name;
        // Empty PATH entries are passed over, so "/a::/b" searches /a and /b but not the root
        // folder.
        if (end > start && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

// Starts argv[0] (looked up) with stdout and stderr going to `outFd`.
pid_t Spawn(const std::vector<std::string>& argv, int outFd,
            const std::vector<std::string>& extraEnv = {}) {
    const std::string program = FindProgram(argv.at(0));
    return program.empty() ? -1 : SpawnProcess(program, argv, outFd, outFd, extraEnv);
}

// Only connects and sends nothing: a connection that is accepted shows that the scheduler is
// listening.
bool SocketAnswers(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
}

// Backends for the two device schemes the tests use, so that the scheduler
// needs nothing beyond cups-daemon. Like CUPS's own: with no arguments they
// list no device; otherwise they send the job (the file argument, else
// standard input) and finish once the device has closed its side.
//   socket://HOST:PORT  the job goes to a raw TCP port (netcat, half-closed
//                       after the data so the printer sees the end of it)
//   usb://...           there is no device: the job is read and dropped
bool InstallTestBackends(const std::filesystem::path& folder) {
    const std::pair<const char*, const char*> backends[] = {
        {"socket", R"SH(#!/bin/sh
[ $# -eq 0 ] && exit 0
if [ $# -lt 5 ] || [ $# -gt 6 ]; then
  echo "Usage: socket job-id user title copies options [file]" >&2; exit 1
fi
hostport=${DEVICE_URI#socket://}
hostport=${hostport%%/*}
hostport=${hostport%%\?*}
host=${hostport%:*}
port=${hostport##*:}
[ "$port" = "$hostport" ] && port=9100
echo "INFO: sending to $host port $port" >&2
if [ -n "$6" ]; then exec nc -N "$host" "$port" <"$6" >/dev/null; fi
exec nc -N "$host" "$port" >/dev/null
)SH"},
        {"usb", R"SH(#!/bin/sh
[ $# -eq 0 ] && exit 0
if [ -n "$6" ]; then exec cat "$6" >/dev/null; fi
exec cat >/dev/null
)SH"},
    };
    for (const auto& [name, script] : backends) {
        const auto program = folder / name;
        std::ofstream(program) << script;
        // Not private to root: the scheduler runs them as its unprivileged user.
        if (chmod(program.c_str(), 0755) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

// Members are initialised in the order the class declares them, so dir_ has to be declared before
// socket_, and socket_ before server_.
PrivateCupsd::PrivateCupsd(std::string tcpAddress)
    : tcpAddress_(std::move(tcpAddress)), socket_((dir_.path() / "cups.sock").string()),
      server_(socket_) {}

PrivateCupsd::~PrivateCupsd() {
    Stop();
}

// Lays out the folders, writes the configuration, starts cupsd and waits until its socket accepts
// connections. On failure it returns false with the reason in error_.
bool PrivateCupsd::Start() {
    namespace fs = std::filesystem;
    const fs::path d = dir_.path();
    // The scheduler drops to the lp user for backends; they must reach the spool.
    chmod(d.c_str(), 0755);
    for (const char* sub :
         {"cache", "state", "spool", "tmp", "log", "ppd", "bin/monitor", "bin/backend"}) {
        // Also creates the parent folder bin, which the links below need.
        fs::create_directories(d / sub);
    }
    // The scheduler's programs are the system's, but port monitors and
    // backends go into folders of our own: tests install their monitors, and
    // Debian's cups-daemon ships no socket or usb backend.
    std::error_code ec;
    for (const char* sub : {"filter", "cgi-bin", "daemon", "driver", "notifier"}) {
        // The overloads with an error code do not throw, so a folder or link that cannot be made
        // is passed over. In the same way a missing monitor folder gives an empty loop below.
        fs::create_directory_symlink(fs::path("/usr/lib/cups") / sub, d / "bin" / sub, ec);
    }
    for (const auto& monitor : fs::directory_iterator("/usr/lib/cups/monitor", ec)) {
        fs::create_symlink(monitor.path(), d / "bin/monitor" / monitor.path().filename(), ec);
    }
    if (!InstallTestBackends(d / "bin/backend")) {
        error_ = "the test backends could not be written";
        return false;
    }
    // The equal case is refused too, because sun_path needs a byte for the terminating zero.
    if (socket_.size() >= sizeof(sockaddr_un{}.sun_path)) {
        error_ = "socket path too long: " + socket_;
        return false;
    }
    if (!tcpAddress_.empty()) {
        const std::uint16_t port = FreeTcpPort(tcpAddress_.c_str());
        if (port == 0) {
            error_ = "no free TCP port on " + tcpAddress_;
            return false;
        }
        server_ = tcpAddress_ + ":" + std::to_string(port);
    }
    {
        // The streams live in a block of their own so that both files are flushed and closed
        // before cupsd reads them.
        std::ofstream files(d / "cups-files.conf");
        files << "ServerRoot " << d.string() << "\n"
              << "ServerBin " << (d / "bin").string() << "\nDataDir /usr/share/cups\n"
              << "CacheDir " << (d / "cache").string() << "\n"
              << "StateDir " << (d / "state").string() << "\n"
              << "RequestRoot " << (d / "spool").string() << "\n"
              << "TempDir " << (d / "tmp").string() << "\n"
              << "AccessLog " << (d / "log/access_log").string() << "\n"
              << "ErrorLog " << (d / "log/error_log").string() << "\n"
              << "PageLog " << (d / "log/page_log").string() << "\n"
              << "FatalErrors none\n";
        // Only root can switch to another user; otherwise the scheduler keeps running as the user
        // who runs the tests.
        if (geteuid() == 0) {
            files << "User lp\nGroup lp\nSystemGroup root\n";
        }
        std::ofstream conf(d / "cupsd.conf");
        conf << "Listen " << socket_ << "\n";
        // Without a TCP address server_ is still the socket path, which has its Listen line
        // already.
        if (server_ != socket_) {
            conf << "Listen " << server_ << "\n";
        }
        // No operation asks for a login, so lpadmin and cancel run without a password prompt.
        conf << "LogLevel info\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
             << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
             << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    }
    const int out =
        open((d / "log/cupsd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The -f keeps cupsd in the foreground, so pid_ is the scheduler itself and waitpid() can see
    // it end.
    pid_ = Spawn(
        {"cupsd", "-f", "-c", (d / "cupsd.conf").string(), "-s", (d / "cups-files.conf").string()},
        out);
    // The child has its own copy of the descriptor, so the parent's is closed whether or not the
    // start worked.
    close(out);
    if (pid_ < 0) {
        error_ = "cupsd could not be started (is cups-daemon installed?)";
        return false;
    }
    // Points this whole process at the private server: the variable serves threads that have yet
    // to read the setting, cupsSetServer() the current one. With a TCP address neither is touched
    // and the test chooses the server.
    if (tcpAddress_.empty()) {
        setenv("CUPS_SERVER", socket_.c_str(), 1);
        cupsSetServer(socket_.c_str());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Checked before the socket, so a scheduler that rejects its configuration is reported at
        // once and not after 15 seconds.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child has been reaped, so its number must not be signalled later by Stop().
            pid_ = -1;
            error_ = "cupsd ended at start; see " + (d / "log").string();
            return false;
        }
        if (SocketAnswers(socket_)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_ = "cupsd did not answer in time";
    Stop();
    return false;
}

// Asks cupsd to end and kills it if it is still there after 5 seconds. Either way the child is
// reaped and pid_ reset, so calling it again, as the destructor does, has no effect.
void PrivateCupsd::Stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
}

// Runs one CUPS command to its end and is true only for exit status 0. The server is set in the
// child's environment alone, always to the domain socket, so it works whatever the test has done
// to CUPS_SERVER. Output and errors share one file that each call overwrites.
bool PrivateCupsd::RunClient(const std::vector<std::string>& argv, std::string* output) {
    const auto outFile = dir_.path() / "log/client.out";
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = Spawn(argv, out, {"CUPS_SERVER=" + socket_});
    close(out);
    if (pid < 0) {
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait; without the retry, status would be read before the command
    // has ended.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (output != nullptr) {
        *output = ReadFile(outFile);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes a pass-through monitor script and a driver file that declares it, and returns the
// driver's path for AddQueue(). The driver names the monitor for both the usb and the socket
// scheme, which is why the text is split around the name twice. Its cupsFilter line lets raw data
// through without a conversion program.
std::filesystem::path PrivateCupsd::InstallStatusMonitor(const std::string& monitor) {
    // A port monitor passes the job through; a vendor's would also keep the
    // printer's status block up to date.
    const auto program = dir_.path() / "bin/monitor" / monitor;
    // As for a backend, the sixth argument is the job file, and without it the job comes on
    // standard input.
    std::ofstream(program) << "#!/bin/sh\nif [ -n \"$6\" ]; then exec cat \"$6\"; fi\nexec cat\n";
    chmod(program.c_str(), 0755);
    const auto path = dir_.path() / (monitor + ".ppd");
    std::ofstream(path) << R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "ZR520.PPD"
*Manufacturer: "Corvane"
*Product: "(ZR520)"
*ModelName: "Corvane ZR520"
*ShortNickName: "Corvane ZR520"
*NickName: "Corvane ZR520"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/vnd.cups-raw 0 -"
*cupsSNMPSupplies: False
*cupsPortMonitor usb/USB Status Monitor: ")PPD"
                        << monitor << R"PPD("
*cupsPortMonitor socket/Network Status Monitor: ")PPD"
                        << monitor << R"PPD("
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4: ""
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
)PPD";
    return path;
}

bool PrivateCupsd::AddQueue(const std::string& name, const std::string& deviceUri,
                            const std::string& location, const std::string& ppd,
                            const std::vector<std::string>& extra) {
    // The position of -E matters to lpadmin: after -p it enables the queue and makes it accept
    // jobs, before it would ask for encryption.
    std::vector<std::string> argv = {"lpadmin", "-p", name, "-E", "-v", deviceUri};
    if (ppd.empty()) {
        argv.insert(argv.end(), {"-m", "raw"});
    } else {
        argv.insert(argv.end(), {"-P", ppd});
    }
    if (!location.empty()) {
        argv.insert(argv.end(), {"-L", location});
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::string out;
    const bool ok = RunClient(argv, &out);
    if (!ok) {
        error_ = "lpadmin failed: " + out;
    }
    return ok;
}

bool PrivateCupsd::AddMonitoredQueue(const std::string& name, const std::string& deviceUri,
                                     const std::string& location, const std::string& monitor) {
    // The monitor can only be chosen once the driver has declared it.
    if (!AddQueue(name, deviceUri, location, InstallStatusMonitor(monitor).string())) {
        return false;
    }
    std::string out;
    if (!RunClient({"lpadmin", "-p", name, "-o", "port-monitor=" + monitor}, &out)) {
        error_ = "lpadmin could not choose the monitor: " + out;
        // The first call has already created the queue, so on this path it exists without a
        // monitor.
        return false;
    }
    return true;
}

// The printer's output folder lies inside the scheduler's, so cupsd must be declared before
// printer. Destruction runs the other way round: the printer goes first, then the folder.
CupsTest::Env::Env() : printer({.outputDir = cupsd.folder() / "jobs", .name = "zr"}) {}

void CupsTest::SetUpTestSuite() {
    env_ = new Env;
    // The reason is static, so one left by an earlier suite in the same program would skip this
    // suite too.
    skip_.clear();
    std::string error;
    if (!env_->cupsd.Start()) {
        skip_ = env_->cupsd.error();
    } else if (!env_->printer.Start(&error)) {
        skip_ = "the virtual printer did not start: " + error;
    } else {
        // Set only when scheduler and printer both run; the raw queues use it to reach the virtual
        // printer.
        env_->uri = "socket://127.0.0.1:" + std::to_string(env_->printer.port());
    }
}

void CupsTest::TearDownTestSuite() {
    // Destroying the environment also stops the scheduler, through PrivateCupsd's destructor.
    delete env_;
    env_ = nullptr;
}

void CupsTest::SetUp() {
    if (!skip_.empty()) {
        TSR_SKIP_WITHOUT_PEER(skip_);
    }
}

void CupsTest::AddQueue(const std::string& name, const std::string& deviceUri,
                        const std::string& location) {
    // After a failure further calls do nothing, so skip_ keeps the first reason, and env_ is not
    // used once setup has failed.
    if (skip_.empty() && !env_->cupsd.AddQueue(name, deviceUri, location)) {
        skip_ = env_->cupsd.error();
    }
}

void CupsTest::AddMonitoredQueue(const std::string& name, const std::string& deviceUri,
                                 const std::string& location, const std::string& monitor) {
    if (skip_.empty() && !env_->cupsd.AddMonitoredQueue(name, deviceUri, location, monitor)) {
        skip_ = env_->cupsd.error();
    }
}

// Builds a two-byte length, high byte first, then the fields and, unless the status is empty,
// "VSTATUS:" with the status bytes. The length counts itself: "MDL:ZR5" without status makes 9
// bytes, stored as 0x00 0x09. A declared value of 0 or more replaces the real length, so tests can
// make the two disagree.
Bytes MakeStatusBlock(std::string_view fields, const Bytes& status, int declared) {
    std::string text(2, '\0');
    text += fields;
    if (!status.empty()) {
        text += "VSTATUS:";
        text.append(status.begin(), status.end());
    }
    Bytes block(text.begin(), text.end());
    const int length = declared >= 0 ? declared : static_cast<int>(block.size());
    block[0] = static_cast<std::uint8_t>(length >> 8);
    block[1] = static_cast<std::uint8_t>(length & 0xFF);
    return block;
}

// The process id keeps runs apart that share the machine's shared memory: serial "T1" in process
// 1234 ends in "serial=T1-1234".
std::string UsbPrinterUri(std::string_view model, std::string_view serial) {
    return "usb://Corvane/" + std::string(model) + "?serial=" + std::string(serial) + "-" +
           std::to_string(getpid());
}

// The count must be at least 169, because offset 168 is written unconditionally.
Bytes StatusBytes(std::size_t count) {
    Bytes status(count, 0);
    status[0] = 0x02;
    status[1] = 0x10;
    status[43] = 0x9C; // 40000 = 0x9C40
    status[44] = 0x40;
    status[167] = 3;
    status[168] = 4;
    return status;
}

// On Linux the shared-memory object behaves like a file, so write() gives it its size without
// ftruncate(). It remains after close(), until the destructor unlinks it. EXPECT is used because
// ASSERT cannot return from a constructor.
PublishedStatus::PublishedStatus(std::string name, const Bytes& block) : name_(std::move(name)) {
    const int fd = shm_open(name_.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
    EXPECT_GE(fd, 0) << name_;
    if (fd >= 0) {
        EXPECT_EQ(write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
        close(fd);
    }
}

PublishedStatus::~PublishedStatus() {
    shm_unlink(name_.c_str());
}

} // namespace tsr::test
