/*
 * Runs device searches and supply readings for a window and delivers what they find as posted
 * messages, from the network or from canned data. A real search lives in a Running pair of request
 * copy and search object, which passes from Start to the run and, when the run is dropped with
 * threads possibly still busy, on to the engine. The engine must therefore outlive its runs, and
 * its destructor is where the leftover threads are waited for. The canned engine keeps one owner
 * at a time and forgets it after answering or when the run is dropped.
 */
#include "discovery/SearchEngine.h"

namespace tsr {

class DeviceSearchRun final : public ISearchRun {
public:
    DeviceSearchRun(CDeviceSearchEngine& engine, CDeviceSearchEngine::Running running)
        : engine_(engine), running_(std::move(running)) {}
    ~DeviceSearchRun() override {
        // A wait of zero only polls. Both conditions must hold, since a thread that still runs
        // could read the request that is destroyed along with this run.
        if (reported_ && running_.search->WaitForWorkers(std::chrono::milliseconds(0))) {
            return; // the controller only has to leave its idle loop
        }
        running_.search->Abort();
        engine_.Retire(std::move(running_));
    }
    void Abort() override { running_.search->Abort(); }
    void Reported() override { reported_ = true; }

private:
    CDeviceSearchEngine& engine_;
    CDeviceSearchEngine::Running running_;
    bool reported_ = false;
};

CDeviceSearchEngine::CDeviceSearchEngine(EnvironmentFn environment)
    : environment_(std::move(environment)) {}

CDeviceSearchEngine::~CDeviceSearchEngine() {
    // The limit holds for each search, so three that do not end can take 15 seconds together.
    for (Running& running : retired_) {
        running.search->WaitForWorkers(std::chrono::seconds(5));
        running.search.reset(); // ends the controller once its search is over
    }
    // Their windows are gone, so their readings are told to stop: each ends
    // within one exchange.
    supplyReaders_.WaitAllEnded(std::chrono::seconds(5));
}

std::unique_ptr<ISearchRun> CDeviceSearchEngine::Start(TargetHandle owner,
                                                       const SearchRequest& request) {
    Running running;
    // The message below carries the raw address of this copy. It sits on the heap so that moving
    // the Running into the run, and later into retired_, leaves that address valid.
    running.request = std::make_unique<SearchRequest>(request);
    running.search = std::make_unique<CDeviceSearch>(owner, environment_());
    if (!running.search->Start() ||
        !running.search->handle().post(WM_SEARCH_START,
                                       reinterpret_cast<WParam>(running.request.get()))) {
        return nullptr;
    }
    return std::make_unique<DeviceSearchRun>(*this, std::move(running));
}

void CDeviceSearchEngine::Retire(Running running) {
    retired_.push_back(std::move(running));
}

std::unique_ptr<SupplyReading>
CDeviceSearchEngine::ReadSupplies(TargetHandle owner, std::vector<Ipv4Address> printers) {
    if (printers.empty()) {
        return nullptr;
    }
    const SearchEnvironment environment = environment_();
    SnmpSettings snmp = environment.snmp;
    snmp.timeout = environment.addressTimeout;
    // Shared by the reader thread and the SupplyReading, so either may end first and the flag
    // still exists for the other.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // The thread owns copies of all it uses: nobody waits for it but the
    // engine's end.
    const auto started = supplyReaders_.Start(
        [owner, printers = std::move(printers), snmp = std::move(snmp), stop](MessageLoop&) {
            SnmpClient client(snmp);
            for (const Ipv4Address& printer : printers) {
                if (*stop) {
                    return;
                }
                auto report = std::make_unique<SupplyReport>();
                report->address = printer;
                report->supplies = ReadPrinterSupplies(client, FormatIpv4(printer), {}, stop.get());
                // The flag is read again because it may have been set during the exchange; no
                // report goes out after that. A failed post also ends the reading, leaving the
                // remaining printers unasked.
                if (*stop || !PostOwned(owner, WM_SUPPLIES_READ, report)) {
                    return;
                }
            }
        });
    if (!started.valid()) {
        return nullptr;
    }
    return std::make_unique<SupplyReading>(std::move(stop));
}

class CannedRun final : public ISearchRun {
public:
    explicit CannedRun(CCannedSearchEngine& engine) : engine_(engine) {}
    // With the owner cleared, a later Answer returns false instead of posting for a run that is
    // gone.
    ~CannedRun() override { engine_.owner_ = TargetHandle(); }
    void Abort() override { ++engine_.aborts_; }
    void Reported() override {}

private:
    CCannedSearchEngine& engine_;
};

CCannedSearchEngine::CCannedSearchEngine(std::optional<SearchResult> result, bool answerAtOnce)
    : result_(std::move(result)), answerAtOnce_(answerAtOnce) {}

std::unique_ptr<ISearchRun> CCannedSearchEngine::Start(TargetHandle owner,
                                                       const SearchRequest& request) {
    ++starts_;
    lastRequest_ = request;
    owner_ = owner;
    auto run = std::make_unique<CannedRun>(*this);
    if (answerAtOnce_) {
        Answer();
    }
    return run;
}

std::unique_ptr<SupplyReading>
CCannedSearchEngine::ReadSupplies(TargetHandle owner, std::vector<Ipv4Address> printers) {
    for (const Ipv4Address& printer : printers) {
        suppliesAsked_.push_back(printer);
        const auto known = supplies_.find(Ipv4ToHost(printer));
        if (known == supplies_.end()) {
            continue;
        }
        auto report = std::make_unique<SupplyReport>();
        report->address = printer;
        report->supplies = known->second;
        PostOwned(owner, WM_SUPPLIES_READ, report);
    }
    // The reports are already posted and no thread holds this flag, so dropping the reading stops
    // nothing.
    return std::make_unique<SupplyReading>(std::make_shared<std::atomic<bool>>(false));
}

bool CCannedSearchEngine::Answer() {
    if (owner_.isNull() || !owner_.post(WM_SEARCH_STAGE)) {
        return false;
    }
    const TargetHandle owner = owner_;
    owner_ = TargetHandle(); // one report per search
    // No result posts a null array, whereas an empty result posts an array with count 0; the
    // receiver tells the two apart by the pointer, not the count.
    if (!result_) {
        return owner.post(WM_SEARCH_DONE, 0, 0);
    }
    auto result = std::make_unique<SearchResult>(*result_);
    // Read before PostOwned is given the array.
    const auto count = static_cast<LParam>(result->size());
    return PostOwned(owner, WM_SEARCH_DONE, result, count);
}

} // namespace tsr
