#pragma once
// A private net-snmp agent for tests: `snmpd -f` on 127.0.0.1 at a free UDP
// port, with its own configuration and state folder under a fresh temp
// folder. It serves only what the test gives it (`override` lines) plus the
// system group with fixed texts, so the host's own data stays out. Stopped by
// its PID.
//
// Also runs net-snmp's command-line tools (snmpget, snmpwalk) for checking
// our own agent. Tests skip themselves when the programs are missing.

#include "support/TestEnv.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tsr::test {

class PrivateSnmpd {
public:
    PrivateSnmpd() = default;
    ~PrivateSnmpd();
    PrivateSnmpd(const PrivateSnmpd&) = delete;
    PrivateSnmpd& operator=(const PrivateSnmpd&) = delete;

    static bool Available(); // snmpd is installed

    // `overrides`: "OID TYPE VALUE" as snmpd's `override` takes them (TYPE
    // integer, uinteger, octet_str, object_id, ipaddress, counter, null...).
    // `location` becomes sysLocation. Waits until the agent listens.
    bool Start(const std::string& community, const std::string& location,
               const std::vector<std::string>& overrides);
    void Stop();

    std::uint16_t port() const { return port_; }
    const std::string& error() const { return error_; }

private:
    TempDir dir_;
    std::uint16_t port_ = 0;
    std::string error_;
    pid_t pid_ = -1;
};

// Runs a program (searched on PATH) with `argv` and collects its standard
// output and error. Returns its exit status, -1 when it could not run.
int RunProgram(const std::vector<std::string>& argv, std::string& output);

} // namespace tsr::test
