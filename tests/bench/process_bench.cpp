// What a user pays for a whole process: two commands run in turn (A B A B
// ...), each from exec to exit, with the CPU time the kernel accounts to it
// (user + system, its threads and children included) and its wall time;
// then each once under strace for its system calls. Prints the medians of
// both sides and the median of the pairwise ratios A/B (pairs keep the ratio
// fair when the machine's speed drifts during the run), and the spread.
//
//   process_bench [--runs N] [--warmup N] [--in-a FILE] [--in-b FILE]
//                 [--name-a TEXT] [--name-b TEXT] --a CMD [ARG]... --b CMD [ARG]...
//
// --in-a/--in-b: the command's standard input (default /dev/null); output
// goes to /dev/null. A command that exits non-zero is reported and counts.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Side {
    std::string name;
    std::vector<std::string> argv;
    std::string input = "/dev/null";
    std::vector<double> cpuMs;
    std::vector<double> wallMs;
    int failures = 0;
};

struct Sample {
    double cpuMs = -1;
    double wallMs = -1;
    int status = 0;
};

// Runs `argv` with stdin from `input`, output thrown away; waits for it.
Sample RunOnce(const std::vector<std::string>& argv, const std::string& input) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        return {};
    }
    if (child == 0) {
        const int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) {
            _exit(126);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            return {};
        }
    }
    const auto end = std::chrono::steady_clock::now();
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    Sample sample;
    sample.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    sample.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    sample.status = status;
    return sample;
}

// System calls of one run under strace (threads and children followed);
// -1 when strace is not at hand or says nothing.
long CountSyscalls(const Side& side) {
    char path[] = "/tmp/process_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return -1;
    }
    close(fd);
    std::vector<std::string> argv = {"strace", "-f", "-c", "-o", path};
    argv.insert(argv.end(), side.argv.begin(), side.argv.end());
    const Sample run = RunOnce(argv, side.input);
    long calls = -1;
    std::ifstream report(path);
    for (std::string line; std::getline(report, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            w.push_back(word);
        }
        // "100.00  0.001234  USECS/CALL  CALLS  [ERRORS]  total"
        if (w.size() >= 5 && w.back() == "total") {
            calls = std::strtol(w[3].c_str(), nullptr, 10);
        }
    }
    std::remove(path);
    return run.status == 0 || calls > 0 ? calls : -1;
}

double Median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Min(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double Max(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

void Usage() {
    std::fprintf(stderr, "usage: process_bench [--runs N] [--warmup N] [--in-a FILE] [--in-b FILE] "
                         "[--name-a TEXT] [--name-b TEXT] --a CMD [ARG]... --b CMD [ARG]...\n");
}

} // namespace

int main(int argc, char** argv) {
    int runs = 20;
    int warmup = 2;
    Side a, b;
    a.name = "A";
    b.name = "B";
    Side* filling = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (filling == nullptr && hasValue && arg == "--runs") {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (filling == nullptr && hasValue && arg == "--warmup") {
            warmup = std::max(0, std::atoi(argv[++i]));
        } else if (filling == nullptr && hasValue && arg == "--in-a") {
            a.input = argv[++i];
        } else if (filling == nullptr && hasValue && arg == "--in-b") {
            b.input = argv[++i];
        } else if (filling == nullptr && hasValue && arg == "--name-a") {
            a.name = argv[++i];
        } else if (filling == nullptr && hasValue && arg == "--name-b") {
            b.name = argv[++i];
        } else if (arg == "--a") {
            filling = &a;
        } else if (arg == "--b") {
            filling = &b;
        } else if (filling != nullptr) {
            filling->argv.push_back(arg);
        } else {
            Usage();
            return 2;
        }
    }
    if (a.argv.empty() || b.argv.empty()) {
        Usage();
        return 2;
    }

    for (int i = 0; i < warmup; ++i) {
        RunOnce(a.argv, a.input);
        RunOnce(b.argv, b.input);
    }
    std::vector<double> cpuRatios, wallRatios;
    for (int i = 0; i < runs; ++i) {
        // Which side goes first alternates, so neither always follows the other.
        Side& first = i % 2 ? b : a;
        Side& second = i % 2 ? a : b;
        for (Side* side : {&first, &second}) {
            const Sample s = RunOnce(side->argv, side->input);
            side->cpuMs.push_back(s.cpuMs);
            side->wallMs.push_back(s.wallMs);
            side->failures += s.status != 0 ? 1 : 0;
        }
        cpuRatios.push_back(a.cpuMs.back() / b.cpuMs.back());
        wallRatios.push_back(a.wallMs.back() / b.wallMs.back());
    }
    const long callsA = CountSyscalls(a);
    const long callsB = CountSyscalls(b);

    std::printf("%-28s %10s %10s %10s %10s   (medians of %d runs each)\n", "", "cpu_ms", "min",
                "max", "wall_ms", runs);
    for (const Side* side : {&a, &b}) {
        std::printf("%-28s %10.2f %10.2f %10.2f %10.2f", side->name.c_str(), Median(side->cpuMs),
                    Min(side->cpuMs), Max(side->cpuMs), Median(side->wallMs));
        if (side->failures > 0) {
            std::printf("   (%d runs exited non-zero)", side->failures);
        }
        std::printf("\n");
    }
    std::printf("%-28s %10.2f %10.2f %10.2f %10.2f   (median of the pairs' ratios)\n",
                (a.name + " / " + b.name).c_str(), Median(cpuRatios), Min(cpuRatios),
                Max(cpuRatios), Median(wallRatios));
    if (callsA > 0 && callsB > 0) {
        std::printf("%-28s %10ld %10ld %10.2f   (one run each under strace -f)\n",
                    "system calls A, B, A/B", callsA, callsB,
                    static_cast<double>(callsA) / static_cast<double>(callsB));
    } else {
        std::printf("system calls: strace not at hand\n");
    }
    return a.failures + b.failures > 0 ? 1 : 0;
}
