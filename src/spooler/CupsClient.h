#pragma once
// The few CUPS scheduler operations the transports and the local status need,
// over libcups' IPP API. The scheduler is the one libcups finds for the
// calling thread (CUPS_SERVER, client.conf, or the local socket).
//
// A queue's "port name" is its device URI, its location `printer-location`,
// its driver name `printer-make-and-model`, its status monitor `port-monitor`.
// Nothing here throws; failures come back as empty results, 0 or false,
// and the connection's problem() says what went wrong with the server.
// One CupsConnection belongs to one thread at a time.
//
// Every exchange with the scheduler (connecting, one request and its whole
// answer, one block of a document) ends within RequestTimeout(): a server that
// accepts and then stays silent or trickles its answer cannot hold the caller.
// libcups' timeout callback ends waits past that time, and a watchdog shuts
// the socket down when an answer is still coming in at the deadline. A
// connection that ran out of time takes no further request. No exchange asks
// for a password on the terminal.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _http_s http_t; // NOLINT: libcups' own spelling

namespace tsr::cups {

// 30 s; TSR_CUPS_TIMEOUT_MS (1 to 600000) replaces it, for tests.
std::chrono::milliseconds RequestTimeout();

class CupsConnection {
public:
    CupsConnection(); // connects at once; check ok()
    ~CupsConnection();
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    // Connected, and no exchange has run out of time.
    bool ok() const { return http_ != nullptr && !expired_; }
    http_t* http() const { return http_; }

    // The server as the user set it: "HOST:PORT" or a socket's path.
    const std::string& server() const { return server_; }
    // Why the last exchange got no usable answer; empty when it got one.
    const std::string& problem() const { return problem_; }
    // "the CUPS server SERVER: PROBLEM".
    std::string Describe() const;

    class Exchange;
    class Watchdog;

private:
    http_t* http_ = nullptr;
    std::string server_;
    std::string problem_;
    std::chrono::milliseconds limit_;
    std::chrono::steady_clock::time_point deadline_{};
    bool expired_ = false;
    std::unique_ptr<Watchdog> watchdog_;
};

struct QueueInfo {
    std::string name;
    std::string deviceUri;
    std::string location;
    std::string makeAndModel;
    std::string portMonitor; // "none" or empty when the queue has none
};

// One queue by name; nothing when it does not exist or the scheduler fails.
std::optional<QueueInfo> GetQueue(CupsConnection& cups, std::string_view name);

// Every printer queue (classes left out) in the scheduler's order; nothing on failure.
std::optional<std::vector<QueueInfo>> ListQueues(CupsConnection& cups);

// Jobs of the queue not yet completed; -1 when the scheduler cannot say.
int PendingJobCount(CupsConnection& cups, std::string_view queue);

enum class JobAction { Release, Cancel };
bool ControlJob(CupsConnection& cups, std::string_view queue, int jobId, JobAction action);

// A new job held from its creation (nothing reaches the device before it is
// released), with one raw document opened for writing. Returns the job id,
// or 0 when the job could not be created; `documentOpen` tells whether the
// document was opened.
int CreateHeldRawJob(CupsConnection& cups, std::string_view queue, std::string_view title,
                     bool& documentOpen);
bool WriteDocument(CupsConnection& cups, const void* data, std::size_t length);
bool FinishDocument(CupsConnection& cups, std::string_view queue);

} // namespace tsr::cups
