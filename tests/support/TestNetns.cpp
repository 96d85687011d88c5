/*
 * Reruns a single test of the running binary inside a private network namespace.
 * RunTestInNamespace hands a generated script to a shell under unshare; the script builds the
 * interfaces and addresses, then replaces itself with this same binary, filtered to the test. A
 * variable set in that child's environment makes InTestNamespace true there, so the rerun does not
 * start another. PrinterAddress serves both the script and SubnetPrinter, which keeps their
 * addresses in step.
 */
#include "support/TestNetns.h"

#include "snmp/SnmpClient.h"
#include "vprinter/VirtualPrinter.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tsr::test {
namespace {

constexpr const char* kInsideVariable = "TSR_TEST_NETNS";

// With set -e a failing ip ends the script, so the test never starts on a half-built network. The
// quoted END stops the shell from expanding the batch.
std::string SetupScript() {
    std::string batch = "link set lo up\n"
                        "link add tsra0 type veth peer name tsra1\n"
                        "link add tsrb0 type veth peer name tsrb1\n";
    for (const char* d : {"tsra0", "tsra1", "tsrb0", "tsrb1"}) {
        batch += std::string("link set ") + d + " up\n";
    }
    const auto subnet = [&](const char* prefix, const char* device, int printers) {
        batch +=
            std::string("addr add ") + prefix + ".1/24 brd " + prefix + ".255 dev " + device + "\n";
        for (int i = 0; i < printers; ++i) {
            batch += "addr add " + PrinterAddress(prefix, i) + "/24 dev " + device + "\n";
        }
    };
    subnet(kSubnetA, "tsra0", kPrinterAddressesA);
    subnet(kSubnetB, "tsrb0", kPrinterAddressesB);
    batch += "route add default dev tsra0\n";
    // The batch goes to `ip` on its standard input; then the test runs.
    return "set -e\nip -batch - <<'END'\n" + batch + "END\nexec \"$@\"\n";
}

} // namespace

bool InTestNamespace() {
    const char* v = std::getenv(kInsideVariable);
    return v != nullptr && std::strcmp(v, "1") == 0;
}

bool CanMakeNamespace() {
    // unshare moves the process that calls it, so a forked child tries it and the parent keeps its
    // network. _exit skips the exit handlers and unflushed output copied from the parent.
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(unshare(CLONE_NEWNET) == 0 ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::string PrinterAddress(const char* subnet, int index) {
    // Index 0 gives .10 and index 49 gives .59.
    return std::string(subnet) + "." + std::to_string(10 + index);
}

FakeSnmpDevice SubnetPrinter(const char* subnet, int index, const std::string& description,
                             bool broadcast) {
    vprinter::PrinterConfig config;
    config.address = PrinterAddress(subnet, index);
    config.profile.description = description;
    config.profile.location = "Room " + config.address;
    FakeSnmpDevice device = vprinter::MakeSnmpDevice(config, kDefaultVendorEnterprise);
    if (broadcast) {
        device.broadcast = std::string(subnet) + ".255";
    }
    return device;
}

int RunTestInNamespace(const std::string& testName) {
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return -1;
    }
    const std::string script = SetupScript();
    const std::string filter = "--gtest_filter=" + testName;
    // tsr-netns becomes the script's $0, which leaves "$@" as the binary and its filter.
    std::vector<const char*> argv = {"unshare",      "-n",        "--", "/bin/sh",      "-c",
                                     script.c_str(), "tsr-netns", self, filter.c_str(), nullptr};

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, kInsideVariable, std::strlen(kInsideVariable)) != 0) {
            env.emplace_back(*e);
        }
    }
    env.push_back(std::string(kInsideVariable) + "=1");
    std::vector<char*> envp;
    // Pointers are taken only once env is complete, because growing it could move the strings.
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawnp(&pid, "unshare", nullptr, nullptr, const_cast<char* const*>(argv.data()),
                     envp.data()) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // A child ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace tsr::test
