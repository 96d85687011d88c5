#pragma once
// A private CUPS scheduler for tests: its own configuration, spool and log
// folders under a fresh temp folder, listening only on a UNIX socket there.
// No system service is touched. Start() points this process at it through
// CUPS_SERVER (set before any worker thread asks libcups for its server) and
// the calling thread's cupsSetServer(); the scheduler is stopped by its PID.
//
// Tests skip themselves when Start() fails (no cupsd on the machine).

#include "support/TestEnv.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace tsr::test {

class PrivateCupsd {
public:
    PrivateCupsd();
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    // Writes the configuration, starts `cupsd -f` and waits until it answers.
    // On failure `error()` says why.
    bool Start();
    void Stop();

    const std::string& socketPath() const { return socket_; }
    const std::string& error() const { return error_; }
    const std::filesystem::path& folder() const { return dir_.path(); }

    // lpadmin -p NAME -E -v URI [-m raw | -P PPD] [-L LOCATION] [extra...]
    // With an empty `ppd` the queue is raw. Returns lpadmin's success.
    bool AddQueue(const std::string& name, const std::string& deviceUri,
                  const std::string& location = {}, const std::string& ppd = {},
                  const std::vector<std::string>& extra = {});

    // Installs a pass-through port monitor program named `monitor` and writes
    // a driver file (PPD) for a Corvane printer that declares it for USB and
    // socket device URIs; returns the PPD's path. After AddQueue with it,
    // `lpadmin -p Q -o port-monitor=MONITOR` selects the monitor.
    std::filesystem::path InstallStatusMonitor(const std::string& monitor);

    // Runs one CUPS client program (lpadmin, lpstat, lp...) against this
    // scheduler; the output (stdout and stderr) lands in `output` when given.
    bool RunClient(const std::vector<std::string>& argv, std::string* output = nullptr);

private:
    TempDir dir_;
    std::string socket_;
    std::string error_;
    pid_t pid_ = -1;
};

} // namespace tsr::test
