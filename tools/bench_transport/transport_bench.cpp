// Throughput of the raw TCP transport against a plain copy into the same
// sink (the virtual printer's raw port on loopback). Prints figures, never
// fails on them.
//
//   tsr_transport_bench FILE [DEFAULT_PAUSE_BYTES]
//
// Each fast run is made three times (the best counts):
// 1. FILE through a plain blocking socket (64 KB writes), and through `nc`
//    when it is installed;
// 2. FILE through CRawSocket in 8192-byte blocks with the pause set to 0,
//    handled the way the sender does (wait for the ready message when busy);
// 3. DEFAULT_PAUSE_BYTES (default 4 MB) of FILE with the default pause, against
//    the ceiling of one 8192-byte block per pause.

#include "platform/MessageLoop.h"
#include "print/PrintMessages.h"
#include "print/RawSocket.h"
#include "vprinter/RawPort.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr std::size_t kBlock = 8192;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sends with blocking writes; the time runs until the sink holds every byte.
double PlainCopy(tsr::vprinter::RawPort& sink, const std::vector<char>& data) {
    const std::uint64_t before = sink.bytesReceived();
    const auto start = Clock::now();
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(sink.port());
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    for (std::size_t at = 0; at < data.size();) {
        const ssize_t n =
            write(fd, data.data() + at, std::min<std::size_t>(65536, data.size() - at));
        if (n <= 0) {
            close(fd);
            return -1;
        }
        at += static_cast<std::size_t>(n);
    }
    close(fd);
    sink.WaitForBytes(before + data.size(), 600s);
    return Seconds(start);
}

double Netcat(tsr::vprinter::RawPort& sink, const std::string& file, std::size_t size) {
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
    if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1; // no nc on this machine
    }
    sink.WaitForBytes(before + size, 600s);
    return Seconds(start);
}

// The sender's way: one block per step, a refused block (the last one until
// the printer closes) offered again on the next ready message.
double Transport(tsr::vprinter::RawPort& sink, const char* data, std::size_t size,
                 std::chrono::milliseconds pause) {
    tsr::MessageLoop loop;
    std::size_t ready = 0;
    tsr::MessageTarget sender(loop, [&](const tsr::Message& m) {
        if (m.id == tsr::WM_PRN_READY) {
            ++ready;
        }
    });
    tsr::TransportSettings settings;
    settings.blockPause = pause;
    const std::uint64_t before = sink.bytesReceived();
    const auto start = Clock::now();
    {
        tsr::CRawSocket socket(loop, sender.handle(), 0, settings);
        if (!socket.Connect(sink.port(), "127.0.0.1") ||
            !loop.runUntil([&] { return ready > 0; }, 10s)) {
            return -1;
        }
        for (std::size_t at = 0; at < size;) {
            const std::size_t n = std::min(kBlock, size - at);
            const std::size_t seen = ready;
            const auto block = at + n == size ? tsr::JobBlock::Last : tsr::JobBlock::Part;
            if (socket.SendBlock(data + at, n, block)) {
                at += n;
            } else if (socket.error() || !loop.runUntil([&] { return ready > seen; }, 30s)) {
                return -1;
            }
        }
    }
    sink.WaitForBytes(before + size, 600s);
    return Seconds(start);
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
    // Best of three runs each, alternated, so that warm-up favours neither.
    double plain = -1, nc = -1, fast = -1;
    const auto best = [](double& current, double run) {
        if (run > 0 && (current < 0 || run < current)) {
            current = run;
        }
    };
    for (int round = 0; round < 3; ++round) {
        best(plain, PlainCopy(sink, data));
        best(nc, Netcat(sink, argv[1], data.size()));
        best(fast, Transport(sink, data.data(), data.size(), 0ms));
    }
    const double slow = Transport(sink, data.data(), slowBytes, tsr::kDefaultBlockPause);
    sink.Stop();
    std::filesystem::remove_all(dir);

    std::printf("payload                      %.1f MB\n", mb);
    std::printf("plain socket copy            %.3f s  %.1f MB/s\n", plain, mb / plain);
    if (nc > 0) {
        std::printf("nc                           %.3f s  %.1f MB/s\n", nc, mb / nc);
    }
    std::printf("CRawSocket, pause 0          %.3f s  %.1f MB/s\n", fast, mb / fast);
    const double baseline = nc > 0 ? std::min(plain, nc) : plain;
    std::printf("ratio to the plain copy      %.2f  (goal: at most 1.10)\n", fast / baseline);
    const double ceiling = kBlock / (tsr::kDefaultBlockPause.count() / 1000.0);
    const double rate = static_cast<double>(slowBytes) / slow;
    std::printf(
        "CRawSocket, pause %lld ms     %.0f KB/s over %.1f MB; ceiling %.0f KB/s (%.0f%%)\n",
        static_cast<long long>(tsr::kDefaultBlockPause.count()), rate / 1024,
        static_cast<double>(slowBytes) / (1024 * 1024), ceiling / 1024, 100 * rate / ceiling);
    return plain > 0 && fast > 0 && slow > 0 ? 0 : 1;
}
