#pragma once
// The few CUPS scheduler operations the transports and the local status need,
// over libcups' IPP API. The scheduler is the one libcups finds for the
// calling thread (CUPS_SERVER, client.conf, or the local socket).
//
// A queue's "port name" is its device URI, its location `printer-location`,
// its driver name `printer-make-and-model`, its status monitor `port-monitor`.
// Nothing here throws; failures come back as empty results, 0 or false.
// One CupsConnection belongs to one thread at a time.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _http_s http_t; // NOLINT: libcups' own spelling

namespace tsr::cups {

class CupsConnection {
public:
    CupsConnection(); // connects at once; check ok()
    ~CupsConnection();
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    bool ok() const { return http_ != nullptr; }
    http_t* http() const { return http_; }

private:
    http_t* http_ = nullptr;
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
