#pragma once
// The worker threads of a device search: one per listed address (CIpSearch),
// one for the local queues (CLocalSearch) and, when it is on, one that
// browses DNS-SD (CDnsSdSearch).
//
// Each does its whole work as soon as it starts, keeps its entries, signals
// its done event and then waits in its message loop for WM_QUIT. The
// controller waits for the done event (bounded), takes the entries, and
// posts WM_QUIT. A worker it gave up on is told to quit all the same and
// ends by itself later: the thread owns a share of its state and a copy of
// everything it reads, so it never touches the controller's memory.
//
// Threads: the controller makes, waits for, reads and quits a worker; the
// worker's own thread only fills its state before signalling.

#include "app/Records.h"
#include "discovery/DnsSd.h"
#include "discovery/SearchRules.h"
#include "platform/runtime/AutoResetEvent.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/WorkerGroup.h"
#include "snmp/SnmpClient.h"

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace tsr {

namespace detail {
// Shared by a worker's thread and the controller.
struct SearchWorkerState {
    AutoResetEvent done;
    std::atomic<bool> finished{false};
    std::vector<PrinterEntry> entries; // written before `done`, read after it
};
} // namespace detail

// What a worker thread's controller holds of it.
class CSearchWorker {
public:
    bool started() const { return thread_.valid(); }
    bool finished() const { return state_->finished; }
    // True when the worker signalled within `timeout` on `clock`.
    bool WaitDone(Clock::Duration timeout, Clock& clock);
    // Only after WaitDone returned true.
    std::vector<PrinterEntry> TakeResults();
    // Tells the thread to leave its loop; nothing of it is touched afterwards.
    void Quit();

protected:
    CSearchWorker();
    // Starts `work` on a thread of `group`; it fills the entries, then the
    // worker signals and serves its loop until WM_QUIT.
    void Start(WorkerGroup& group, std::function<std::vector<PrinterEntry>()> work);

private:
    std::shared_ptr<detail::SearchWorkerState> state_;
    std::shared_future<TargetHandle> thread_;
    bool resultsTaken_ = false;
};

// Finds the supported printers answering at one address: each answer that
// comes from the address itself and whose description contains a model name.
class CIpSearch : public CSearchWorker {
public:
    // `snmp` keeps its own time-out (3 seconds in the program, not the
    // search's). The address text is cut to 15 characters. The thread waits
    // for `go` before it asks: hundreds of threads are made in a row, and
    // the ones already asking would slow the making of the rest.
    CIpSearch(WorkerGroup& group, std::string_view address,
              std::shared_ptr<const SearchModels> models, SnmpSettings snmp,
              std::shared_future<void> go);

    static std::vector<PrinterEntry> Search(std::string_view address, const SearchModels& models,
                                            SnmpSettings snmp);
};

// Finds the supported printers on local queues, with the status their
// monitors publish.
class CLocalSearch : public CSearchWorker {
public:
    // `statusService`: socket of the local status service (its refresh).
    CLocalSearch(WorkerGroup& group, std::shared_ptr<const SearchModels> models,
                 std::string statusService);

    static std::vector<PrinterEntry> Search(const SearchModels& models,
                                            const std::string& statusService);
};

// Browses a DNS-SD source for announced printer addresses. Quit also tells
// the browse to stop; the thread owns a share of the source.
class CDnsSdSearch {
public:
    CDnsSdSearch(WorkerGroup& group, std::shared_ptr<const IDnsSdSource> source,
                 DnsSdLimits limits);

    bool started() const { return thread_.valid(); }
    // True when the browse ended within `timeout` on `clock`.
    bool WaitDone(Clock::Duration timeout, Clock& clock);
    // Only after WaitDone returned true.
    DnsSdBrowse TakeResults();
    void Quit();

private:
    struct State {
        AutoResetEvent done;
        std::atomic<bool> stop{false};
        DnsSdBrowse result; // written before `done`, read after it
    };
    std::shared_ptr<State> state_;
    std::shared_future<TargetHandle> thread_;
};

} // namespace tsr
