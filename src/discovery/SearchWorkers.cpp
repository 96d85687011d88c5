/*
 * Runs each kind of printer search on its own thread: one listed address, the local queues, or a
 * DNS-SD browse. Each thread stores its outcome in a state shared with its owner, signals done,
 * then stays in a message loop until told to quit. The owner is expected to call WaitDone, then
 * TakeResults, and Quit to let the thread end. Because the thread holds its own reference to the
 * state, a worker can be given up on while its search still runs.
 */
#include "discovery/SearchWorkers.h"

#include "snmp/DeviceQueries.h"
#include "spooler/LocalQueues.h"
#include "spooler/LocalStatus.h"

#include <utility>

namespace tsr {

CSearchWorker::CSearchWorker() : state_(std::make_shared<detail::SearchWorkerState>()) {}

void CSearchWorker::Start(WorkerGroup& group, std::function<std::vector<PrinterEntry>()> work) {
    thread_ = group.Start([state = state_, work = std::move(work)](MessageLoop& loop) {
        // The order matters: done comes last, so whoever it wakes finds the entries complete and
        // finished set.
        state->entries = work();
        state->finished = true;
        state->done.set();
        loop.run();
    });
}

bool CSearchWorker::WaitDone(Clock::Duration timeout, Clock& clock) {
    return started() && state_->done.wait(timeout, clock);
}

std::vector<PrinterEntry> CSearchWorker::TakeResults() {
    // Before the work is finished the thread may still write the entries, so they are left alone;
    // that call does not count as taking them, and a later one can still succeed.
    if (resultsTaken_ || !state_->finished) {
        return {};
    }
    resultsTaken_ = true;
    return std::move(state_->entries);
}

// Does not interrupt the work: the message is acted on only when the thread reaches its loop.
void CSearchWorker::Quit() {
    if (started()) {
        thread_.get().post(WM_QUIT); // the handle exists once the thread runs
    }
}

CIpSearch::CIpSearch(WorkerGroup& group, std::string_view address,
                     std::shared_ptr<const SearchModels> models, SnmpSettings snmp,
                     std::shared_future<void> go) {
    // 15 characters hold the longest dotted address, 255.255.255.255. The text is copied because
    // the caller's view may be gone when the thread reads it.
    Start(group, [address = std::string(address.substr(0, 15)), models = std::move(models),
                  snmp = std::move(snmp), go = std::move(go)] {
        // Holds the query back until the shared signal is given. Until then the thread is blocked
        // here and does not see WM_QUIT.
        go.wait();
        return Search(address, *models, snmp);
    });
}

std::vector<PrinterEntry> CIpSearch::Search(std::string_view address, const SearchModels& models,
                                            SnmpSettings snmp) {
    DeviceQueries queries(std::move(snmp));
    // If the text is no address this stays empty, no device compares equal to it, and the result
    // is empty.
    const std::optional<Ipv4Address> asked = ParseIpv4(address);
    std::vector<PrinterEntry> entries;
    for (const DiscoveredDevice& device : queries.DiscoverAt(address)) {
        // Another host cannot speak for the address: it would put a printer
        // into the list that nobody asked and nobody checked.
        const std::optional<std::uint16_t> model = ModelInside(device.description, models);
        if (!model || device.address != asked) {
            continue;
        }
        PrinterEntry& entry = entries.emplace_back();
        // The entry shows the device's full description, which may be longer than the model name
        // found inside it; modelIndex holds the match.
        entry.modelName = device.description;
        entry.ipAddress = device.address;
        entry.modelIndex = *model;
    }
    return entries;
}

CLocalSearch::CLocalSearch(WorkerGroup& group, std::shared_ptr<const SearchModels> models,
                           std::string statusService) {
    Start(group, [models = std::move(models), service = std::move(statusService)] {
        return Search(*models, service);
    });
}

std::vector<PrinterEntry> CLocalSearch::Search(const SearchModels& models,
                                               const std::string& statusService) {
    std::vector<PrinterEntry> kept;
    for (PrinterEntry& queue : EnumLocalQueues()) {
        if (!PortIsSearched(queue.portName, models)) {
            continue;
        }
        CLocalStatus status(queue.queueName, statusService);
        // Refresh is tried once, only when no valid status is there yet; a queue that still gives
        // none is left out.
        if (!status.valid() && !status.Refresh()) {
            continue;
        }
        if (auto entry = LocalPrinter(std::move(queue), status.data(), models)) {
            kept.push_back(*entry);
        }
    }
    return kept;
}

CDnsSdSearch::CDnsSdSearch(WorkerGroup& group, std::shared_ptr<const IDnsSdSource> source,
                           DnsSdLimits limits)
    : state_(std::make_shared<State>()) {
    thread_ = group.Start([state = state_, source = std::move(source), limits](MessageLoop& loop) {
        state->result = source->Browse(limits, state->stop);
        state->done.set();
        loop.run();
    });
}

bool CDnsSdSearch::WaitDone(Clock::Duration timeout, Clock& clock) {
    return started() && state_->done.wait(timeout, clock);
}

DnsSdBrowse CDnsSdSearch::TakeResults() {
    // Leaves an empty browse behind, so a second call returns nothing. Unlike CSearchWorker there
    // is no check for completion here: call it only after WaitDone returned true.
    return std::exchange(state_->result, DnsSdBrowse{});
}

void CDnsSdSearch::Quit() {
    // The flag reaches a browse in progress, the message only the loop after it, so both are
    // needed.
    state_->stop = true;
    if (started()) {
        thread_.get().post(WM_QUIT);
    }
}

} // namespace tsr
