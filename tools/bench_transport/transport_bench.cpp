// Throughput and CPU time of the raw TCP transport against a plain copy and
// nc into the same sink (the virtual printer's raw port on loopback). Prints
// figures, never fails on them.
//
//   tsr_transport_bench FILE [DEFAULT_PAUSE_BYTES]
//
// Each fast run is made three times (the best counts):
// 1. FILE through a plain blocking socket (64 KB writes), and through `nc`
//    when it is installed;
// 2. FILE through CRawSocket in 8192-byte blocks with the pause set to 0,
//    handled the way the sender does, one block a round and as many as the
//    sender hands over in a round while the socket takes them;
// 3. DEFAULT_PAUSE_BYTES (default 4 MB) of FILE with the default pause, against
//    the ceiling of one 8192-byte block per pause.

#include "platform/runtime/MessageLoop.h"
#include "platform/runtime/WorkerThread.h"
#include "print/PrintMessages.h"
#include "print/engine/SenderEngine.h"
#include "print/link/RawSocket.h"
#include "vprinter/RawPort.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr std::size_t kBlock = 8192;
constexpr int kSenderRound = tsr::CSenderEngine::kBlocksPerRound;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Time and CPU time of one run. The CPU time is the sending side's alone:
// the sending thread, or the nc process; the sink's thread is not counted.
struct Run {
    double seconds = -1;
    double cpu = -1;
};

double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double RusageCpu(const rusage& usage) {
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Sends with blocking writes; the time runs until the sink holds every byte.
Run PlainCopy(tsr::vprinter::RawPort& sink, const std::vector<char>& data) {
    const std::uint64_t before = sink.bytesReceived();
    const auto start = Clock::now();
    const double cpuStart = ThreadCpu();
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(sink.port());
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return {};
    }
    for (std::size_t at = 0; at < data.size();) {
        const ssize_t n =
            write(fd, data.data() + at, std::min<std::size_t>(65536, data.size() - at));
        if (n <= 0) {
            close(fd);
            return {};
        }
        at += static_cast<std::size_t>(n);
    }
    close(fd);
    const double cpu = ThreadCpu() - cpuStart;
    sink.WaitForBytes(before + data.size(), 600s);
    return {Seconds(start), cpu};
}

Run Netcat(tsr::vprinter::RawPort& sink, const std::string& file, std::size_t size) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string port = std::to_string(sink.port());
    const char* argv[] = {"nc", "-N", "127.0.0.1", port.c_str(), nullptr};
    const std::uint64_t before = sink.bytesReceived();
    const auto start = Clock::now();
    pid_t pid = -1;
    const bool started =
        posix_spawnp(&pid, "nc", &actions, nullptr, const_cast<char**>(argv), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (!started || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return {}; // no nc on this machine
    }
    sink.WaitForBytes(before + size, 600s);
    return {Seconds(start), RusageCpu(usage)};
}

// The sender's way: every round is a posted message and hands over up to
// `perRound` blocks while the socket takes them at once, each followed by a
// progress message to a window on its own thread; a refused block (the last
// one until the printer closes) is offered again on the next ready message.
Run Transport(tsr::vprinter::RawPort& sink, const char* data, std::size_t size,
              std::chrono::milliseconds pause, int perRound) {
    tsr::WorkerThread window;
    window.start([](tsr::MessageLoop& windowLoop) { windowLoop.run(); });
    tsr::MessageLoop loop;
    tsr::TransportSettings settings;
    settings.blockPause = pause;
    std::size_t at = 0;
    bool connected = false, waiting = false, failed = false;
    std::unique_ptr<tsr::CRawSocket> socket;
    std::function<void()> round;
    tsr::MessageTarget sender(loop, [&](const tsr::Message& m) {
        if (m.id == tsr::WM_PRN_NEXT_BLOCK ||
            (m.id == tsr::WM_PRN_READY && (waiting || !connected))) {
            connected = true;
            waiting = false;
            round();
        }
    });
    round = [&] {
        for (int i = 0; i < perRound && at < size; ++i) {
            const std::size_t n = std::min(kBlock, size - at);
            const auto block = at + n == size ? tsr::JobBlock::Last : tsr::JobBlock::Part;
            if (!socket->SendBlock(data + at, n, block)) {
                failed = socket->error();
                waiting = !failed;
                return;
            }
            at += n;
            window.post(tsr::WM_PRN_PROGRESS, static_cast<tsr::WParam>(size),
                        static_cast<tsr::LParam>(at));
        }
        if (at < size) {
            sender.handle().post(tsr::WM_PRN_NEXT_BLOCK);
        }
    };
    const std::uint64_t before = sink.bytesReceived();
    const auto start = Clock::now();
    const double cpuStart = ThreadCpu();
    socket = std::make_unique<tsr::CRawSocket>(loop, sender.handle(), 0, settings);
    if (!socket->Connect(sink.port(), "127.0.0.1") ||
        !loop.runUntil([&] { return at == size || failed; }, 600s) || failed) {
        return {};
    }
    socket.reset();
    const double cpu = ThreadCpu() - cpuStart;
    sink.WaitForBytes(before + size, 600s);
    return {Seconds(start), cpu};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: tsr_transport_bench FILE [DEFAULT_PAUSE_BYTES]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty()) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 2;
    }
    const std::size_t slowBytes = std::min<std::size_t>(
        data.size(), argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 4u * 1024 * 1024);
    char dir[] = "/tmp/tsr-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        return 1;
    }
    // The sink saves the jobs in a throwaway folder, the same for every run.
    tsr::vprinter::RawPort sink({.outputDir = dir, .name = "bench"});
    std::string error;
    if (!sink.Start(&error)) {
        std::cerr << error << "\n";
        return 1;
    }
    const double mb = static_cast<double>(data.size()) / (1024 * 1024);
    // Best of three runs each (time and CPU apart), alternated, so that
    // warm-up favours none.
    Run plain, nc, single, sender;
    const auto best = [](Run& current, Run run) {
        if (run.seconds > 0 && (current.seconds < 0 || run.seconds < current.seconds)) {
            current.seconds = run.seconds;
        }
        if (run.cpu > 0 && (current.cpu < 0 || run.cpu < current.cpu)) {
            current.cpu = run.cpu;
        }
    };
    for (int round = 0; round < 3; ++round) {
        best(plain, PlainCopy(sink, data));
        best(nc, Netcat(sink, argv[1], data.size()));
        best(single, Transport(sink, data.data(), data.size(), 0ms, 1));
        best(sender, Transport(sink, data.data(), data.size(), 0ms, kSenderRound));
    }
    const Run slow = Transport(sink, data.data(), slowBytes, tsr::kDefaultBlockPause, 1);
    sink.Stop();
    std::filesystem::remove_all(dir);

    std::printf("payload %.1f MB                  time     rate        CPU\n", mb);
    const auto row = [mb](const std::string& name, const Run& run) {
        std::printf("%-32s %.3f s  %6.1f MB/s  %.3f s\n", name.c_str(), run.seconds,
                    mb / run.seconds, run.cpu);
    };
    row("plain socket copy", plain);
    if (nc.seconds > 0) {
        row("nc", nc);
    }
    row("CRawSocket, 1 block a round", single);
    row("CRawSocket, up to " + std::to_string(kSenderRound) + " blocks a round", sender);
    const Run& baseline = nc.seconds > 0 ? nc : plain;
    std::printf("ratio to %s: time %.2f (goal: at most 1.10), CPU %.2f (goal: at most 1.50)\n",
                nc.seconds > 0 ? "nc" : "the plain copy", sender.seconds / baseline.seconds,
                sender.cpu / baseline.cpu);
    const double ceiling = kBlock / (tsr::kDefaultBlockPause.count() / 1000.0);
    const double rate = static_cast<double>(slowBytes) / slow.seconds;
    std::printf(
        "CRawSocket, pause %lld ms     %.0f KB/s over %.1f MB; ceiling %.0f KB/s (%.0f%%)\n",
        static_cast<long long>(tsr::kDefaultBlockPause.count()), rate / 1024,
        static_cast<double>(slowBytes) / (1024 * 1024), ceiling / 1024, 100 * rate / ceiling);
    return plain.seconds > 0 && sender.seconds > 0 && slow.seconds > 0 ? 0 : 1;
}
