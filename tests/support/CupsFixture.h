#pragma once
// The CUPS fixture every test of the spooler and the local-queue transport
// uses.
//
// PrivateCupsd: a private CUPS scheduler with its own configuration, spool
// and log folders under a fresh temp folder, listening on a UNIX socket there,
// with its own socket and usb backends. No system service is touched.
// Start() points this process at it through CUPS_SERVER (set before any
// worker thread asks libcups for its server) and the calling thread's
// cupsSetServer(); the scheduler is stopped by its PID.
// Given a loopback address, the scheduler plays another machine's CUPS
// server: it listens on that address too (on a free port, see server()), and
// Start() leaves the process's setting alone for the test to point at it.
//
// CupsTest: one scheduler and one virtual printer on loopback per test suite;
// the suite adds its queues in its own SetUpTestSuite. When any of it fails,
// every test of the suite skips, which fails it under CI.
//
// Status blocks: what a printer's status monitor publishes for a local queue
// (layout in spooler/LocalStatus.h).

#include "support/TestEnv.h"

#include "vprinter/RawPort.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tsr::test {

class PrivateCupsd {
public:
    explicit PrivateCupsd(std::string tcpAddress = {});
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    // Writes the configuration, starts `cupsd -f` and waits until it answers.
    // On failure `error()` says why.
    bool Start();
    void Stop();

    const std::string& socketPath() const { return socket_; }
    // As a user's CUPS_SERVER names it: ADDRESS:PORT, or the socket's path.
    const std::string& server() const { return server_; }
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

    // AddQueue with a driver that declares the status monitor `monitor`, and
    // the monitor chosen for the queue.
    bool AddMonitoredQueue(const std::string& name, const std::string& deviceUri,
                           const std::string& location, const std::string& monitor);

    // Runs one CUPS client program (lpadmin, lpstat, lp...) against this
    // scheduler, over its socket; the output (stdout and stderr) lands in `output` when given.
    bool RunClient(const std::vector<std::string>& argv, std::string* output = nullptr);

private:
    TempDir dir_;
    std::string tcpAddress_;
    std::string socket_;
    std::string server_;
    std::string error_;
    pid_t pid_ = -1;
};

class CupsTest : public ::testing::Test {
protected:
    // Starts the scheduler and the printer; a derived suite calls this first.
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // Queue set-up for SetUpTestSuite; a failure is kept as the suite's skip
    // reason, and nothing more is tried after one.
    static void AddQueue(const std::string& name, const std::string& deviceUri,
                         const std::string& location = {});
    static void AddMonitoredQueue(const std::string& name, const std::string& deviceUri,
                                  const std::string& location, const std::string& monitor);

    // False once any part of the set-up failed.
    static bool cupsReady() { return skip_.empty(); }
    static PrivateCupsd& cupsd() { return env_->cupsd; }
    static vprinter::RawPort& printer() { return env_->printer; }
    // The printer's device URI: socket://127.0.0.1:PORT.
    static const std::string& printerUri() { return env_->uri; }

private:
    struct Env {
        Env();
        PrivateCupsd cupsd;
        vprinter::RawPort printer;
        std::string uri;
    };
    static inline Env* env_ = nullptr;
    static inline std::string skip_;
};

// A USB printer's device URI whose serial carries this process's id. Status
// blocks are named after the URI and are seen by every process on the
// machine, so tests that run side by side each publish their own.
std::string UsbPrinterUri(std::string_view model, std::string_view serial);

using Bytes = std::vector<std::uint8_t>;

// A block as a status monitor writes it: the length header, the identifier
// `fields` ("MFG:..;MDL:..;"), then "VSTATUS:" and `status` when there is
// any. `declared` >= 0 overrides the length in the header.
Bytes MakeStatusBlock(std::string_view fields, const Bytes& status, int declared = -1);
// `count` (at least 169) status bytes: first flags 0x02, second flags 0x10
// (hard disk present), status code 40000, device status 3, printer status 4.
Bytes StatusBytes(std::size_t count = 170);

// A status block published under `name` (a POSIX shared-memory name) until
// the object goes away.
class PublishedStatus {
public:
    PublishedStatus(std::string name, const Bytes& block);
    ~PublishedStatus();
    PublishedStatus(const PublishedStatus&) = delete;
    PublishedStatus& operator=(const PublishedStatus&) = delete;

private:
    std::string name_;
};

} // namespace tsr::test
