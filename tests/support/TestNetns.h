#pragma once
// Broadcast tests run in a private network namespace that the test makes
// itself, so nothing they send can reach a real network. The test binary
// runs itself again, limited to the one test, under `unshare -n` after
// setting up (root only):
//   loopback, up;
//   subnet A: tsra0 10.231.0.1/24, broadcast 10.231.0.255, printer
//             addresses 10.231.0.10 .. 10.231.0.(10+kPrinterAddressesA-1);
//   subnet B: tsrb0 10.232.0.1/24, broadcast 10.232.0.255, printer
//             addresses 10.232.0.10 .. 10.232.0.(10+kPrinterAddressesB-1);
//   a default route on tsra0, so the limited broadcast 255.255.255.255 has
//   a way out (and is looped back to local sockets).
// Each subnet is one end of a veth pair whose other end has no address.
//
// In a test:
//   TEST(Suite, Name) {
//       TSR_RUN_IN_TEST_NAMESPACE();
//       ... runs only inside the namespace ...
//   }

#include "support/TestEnv.h"
#include "vprinter/FakeSnmpAgent.h"

#include <string>
#include <unistd.h>

namespace tsr::test {

inline constexpr const char* kSubnetA = "10.231.0";
inline constexpr const char* kSubnetB = "10.232.0";
inline constexpr int kPrinterAddressesA = 50;
inline constexpr int kPrinterAddressesB = 30;

// True in the process that runs inside the test namespace.
bool InTestNamespace();

// True when this process may make network namespaces (root with the capability).
bool CanMakeNamespace();

// Runs `testName` ("Suite.Name") of this binary inside a fresh namespace and
// returns its exit status, or -1 when the namespace could not be made.
int RunTestInNamespace(const std::string& testName);

// "<subnet>.<10 + index>": the index-th printer address of a subnet.
std::string PrinterAddress(const char* subnet, int index);

// The SNMP side of a virtual printer at that address, describing itself as
// `description`, located in "Room <address>"; with `broadcast` it also
// answers its subnet's broadcast.
FakeSnmpDevice SubnetPrinter(const char* subnet, int index, const std::string& description,
                             bool broadcast = true);

} // namespace tsr::test

// Outside the namespace: skips without root, else runs the current test in a
// namespace, reports its outcome and returns.
#define TSR_RUN_IN_TEST_NAMESPACE()                                                                \
    do {                                                                                           \
        if (!::tsr::test::InTestNamespace()) {                                                     \
            if (::geteuid() != 0 || !::tsr::test::CanMakeNamespace()) {                            \
                TSR_SKIP_WITHOUT_PEER(                                                             \
                    "broadcast tests need root to make a private network namespace");              \
            }                                                                                      \
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();            \
            EXPECT_EQ(::tsr::test::RunTestInNamespace(std::string(info->test_suite_name()) + "." + \
                                                      info->name()),                               \
                      0)                                                                           \
                << "the test failed inside its network namespace (output above)";                  \
            return;                                                                                \
        }                                                                                          \
    } while (0)
