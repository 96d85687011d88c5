/*
 * Runs a printer search on a controller thread and reports to the owner by messages. The
 * local-queue and DNS-SD workers start first and run beside the blocking broadcast; then the
 * listed and announced addresses are asked by one worker each, the network printers are asked
 * their status one by one, and the local queues are appended. results_ belongs to the controller
 * thread, which copies entries out of the workers after a successful wait. Abort is a flag read
 * between phases, and Finish posts the closing message once on whichever path ends the search.
 */
#include "discovery/DeviceSearch.h"

#include "discovery/SearchRules.h"
#include "discovery/SearchWorkers.h"
#include "snmp/DeviceQueries.h"

#include <algorithm>
#include <deque>
#include <future>
#include <new>
#include <optional>

namespace tsr {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The state of one search, living for one RunSearch call. The request, environment, abort flag and
// worker group are held by reference and must outlive that call.
class SearchRun {
public:
    SearchRun(const SearchRequest& request, const SearchEnvironment& environment,
              TargetHandle owner, const std::atomic<int>& abort, WorkerGroup& workers)
        : request_(request), environment_(environment), owner_(owner), abort_(abort),
          workers_(workers),
          models_(std::make_shared<const SearchModels>(SearchModels::From(request.models))),
          queries_(WithTimeout(environment.snmp, seconds(request.timeout))) {}

    void Run() {
        try {
            RunPhases();
        } catch (const std::bad_alloc&) {
            // The count tells the window how far the search got.
            QuitWorkers();
            Finish(nullptr, results_.size());
        }
    }

private:
    // Takes the settings by value, so the environment's own copy keeps its time-out for the
    // address searches and later runs.
    static SnmpSettings WithTimeout(SnmpSettings settings, milliseconds timeout) {
        settings.timeout = timeout;
        return settings;
    }

    bool Aborted() const { return abort_.load() != 0; }
    Clock& clock() const { return *environment_.clock; }
    // The wait for a worker that is about to be dropped: one millisecond per
    // second of the search's time-out.
    Clock::Duration ShortWait() const { return milliseconds(request_.timeout); }

    void RunPhases() {
        local_.emplace(workers_, models_, environment_.statusService);
        if (environment_.dnsSd) {
            dnsSd_.emplace(workers_, environment_.dnsSd,
                           DnsSdLimits{seconds(request_.timeout), kMaxDnsSdServices});
        }
        const Discovery broadcast = queries_.DiscoverBroadcast();
        // Posted before the abort check, so an aborted search also reports its stage before it is
        // done.
        owner_.post(WM_SEARCH_STAGE);
        if (Aborted()) {
            DropLocal();
            Finish(nullptr, 0);
            return;
        }
        results_.reserve(InitialRoom(broadcast.devices.size()));
        for (const DiscoveredDevice& device : broadcast.devices) {
            AddBroadcastAnswer(device);
        }
        std::vector<Ipv4Address> asked;
        if (request_.useIpOption == 1) {
            asked = ListedAddresses(request_.addressList);
        }
        // Announced addresses go behind the listed ones. An address in both is therefore asked at
        // its place in the list, as StartAddressSearches keeps the first occurrence.
        for (const Ipv4Address& address : CollectAnnounced()) {
            asked.push_back(address);
        }
        if (!asked.empty()) {
            if (!StartAddressSearches(asked)) {
                QuitWorkers();
                Finish(nullptr, results_.size());
                return;
            }
            CollectAddressSearches();
        }
        if (Aborted()) {
            DropLocal();
            Finish(nullptr, 0);
            return;
        }
        // Must come before the local queues are appended: AskStatus treats every entry in results_
        // as a network printer and overwrites its port name with the IP address.
        AskStatus();
        // If the local worker is late, its queues are left out and the network printers are still
        // delivered.
        if (local_->WaitDone(environment_.workerWait, clock())) {
            for (const PrinterEntry& entry : local_->TakeResults()) {
                AppendEntry(results_, entry);
            }
        }
        local_->Quit();
        auto result = std::make_unique<SearchResult>(std::move(results_));
        // Read from the new vector, since results_ has just been moved from.
        const auto count = static_cast<LParam>(result->size());
        Finish(std::move(result), count);
    }

    // A device that answers a broadcast more than once is listed once.
    void AddBroadcastAnswer(const DiscoveredDevice& device) {
        const std::optional<std::uint16_t> model = ExactModel(device.description, *models_);
        // A device whose description matches no model of the request is dropped here and does not
        // block its address: the list or DNS-SD may still have it asked again.
        if (!model || HasAddress(results_, device.address)) {
            return;
        }
        PrinterEntry entry;
        entry.modelName = device.description;
        entry.ipAddress = device.address;
        entry.modelIndex = *model;
        AppendEntry(results_, entry);
    }

    // The addresses the DNS-SD browse found, once it is over; a browse that
    // cannot be had is told to the window, and the search goes on without it.
    std::vector<Ipv4Address> CollectAnnounced() {
        if (!dnsSd_) {
            return {};
        }
        DnsSdBrowse browse;
        // The browse limits itself to the search time-out, so the extra second leaves it room to
        // hand over its result: with a time-out of 3 it browses for up to 3 seconds and is waited
        // for up to 4.
        if (dnsSd_->WaitDone(seconds(request_.timeout) + seconds(1), clock())) {
            browse = dnsSd_->TakeResults();
        } else {
            browse.problem = DnsSdProblem::NoAnswer;
        }
        dnsSd_->Quit();
        // Emptying the optional makes the later QuitWorkers and DropLocal skip this worker.
        dnsSd_.reset();
        // A problem and addresses can come together, as when the daemon fails midway: the window
        // gets the note and the addresses are still asked.
        if (browse.problem != DnsSdProblem::None) {
            auto note = std::make_unique<DnsSdNote>(DnsSdNote{browse.problem, browse.detail});
            PostOwned(owner_, WM_SEARCH_DNSSD, note);
        }
        return std::move(browse.addresses);
    }

    // Starts one worker per address not found yet (each address once);
    // false when a thread cannot be made. They all start asking together.
    bool StartAddressSearches(const std::vector<Ipv4Address>& addresses) {
        std::promise<void> go;
        // Opens the gate on every way out, including the early return and an exception, so workers
        // already started receive the signal rather than a broken promise. It is declared after
        // `go` and so is destroyed before it.
        struct Opener {
            std::promise<void>& go;
            ~Opener() { go.set_value(); }
        } opener{go};
        const std::shared_future<void> gate = go.get_future().share();
        SnmpSettings perAddress = WithTimeout(environment_.snmp, environment_.addressTimeout);
        std::vector<Ipv4Address> asked;
        for (const Ipv4Address& address : addresses) {
            if (Aborted()) {
                // Still returns true: the workers started so far are collected, and the abort
                // check in RunPhases then ends the search without a result.
                break;
            }
            if (HasAddress(results_, address) ||
                std::find(asked.begin(), asked.end(), address) != asked.end()) {
                continue;
            }
            // A deque does not move its elements when it grows at the end, so searches already
            // running stay where they are.
            CIpSearch& search = addressSearches_.emplace_back(workers_, FormatIpv4(address),
                                                              models_, perAddress, gate);
            if (!search.started()) {
                return false;
            }
            asked.push_back(address);
        }
        return true;
    }

    // In start order; abort is not asked here, every started worker is waited for.
    void CollectAddressSearches() {
        // Waiting in start order keeps the result in list order whichever worker finishes first.
        // The workers run side by side, so time spent on one also counts for those behind it.
        for (CIpSearch& search : addressSearches_) {
            if (search.WaitDone(environment_.workerWait, clock())) {
                for (const PrinterEntry& entry : search.TakeResults()) {
                    // Checked again because the address in a worker's answer is compared with what
                    // earlier workers added meanwhile.
                    if (!HasAddress(results_, entry.ipAddress)) {
                        AppendEntry(results_, entry);
                    }
                }
            }
            search.Quit();
        }
    }

    // One printer after the other; a printer that no longer answers stays
    // in the array without a model name.
    void AskStatus() {
        // A failed question blanks the model name instead of erasing the entry, so the loop and
        // the order stay intact. The remaining questions to that printer are skipped, which saves
        // waiting for further time-outs.
        for (PrinterEntry& entry : results_) {
            const std::string address = FormatIpv4(entry.ipAddress);
            entry.portName = address;
            if (!queries_.QueryStatus(entry.modelName, address, entry.status)) {
                entry.modelName = "";
                continue;
            }
            entry.hasHardDisk = queries_.QueryHardDisk(address);
            if (!queries_.QueryLocation(address, entry.location)) {
                entry.modelName = "";
                continue;
            }
            entry.optionBits = queries_.QueryOptionBits(address);
            entry.portKind = PORT_NETWORK;
            if (environment_.readSerialNumbers) {
                entry.serialNumber = queries_.QuerySerialNumber(address).value_or(FixedText<256>());
            }
        }
    }

    // Tells the workers to quit without waiting for them. The optionals are tested because memory
    // can run out before either worker was made.
    void QuitWorkers() {
        for (CIpSearch& search : addressSearches_) {
            search.Quit();
        }
        if (dnsSd_) {
            dnsSd_->Quit();
        }
        if (local_) {
            local_->Quit();
        }
    }

    // Needs local_ to be set, which holds for both callers in RunPhases. Address workers need
    // nothing here: by the second abort check they have been waited for and told to quit.
    void DropLocal() {
        if (dnsSd_) {
            dnsSd_->Quit(); // told to stop browsing: it ends by itself
        }
        local_->Quit();
        local_->WaitDone(ShortWait(), clock());
    }

    void Finish(std::unique_ptr<SearchResult> result, std::size_t count) {
        if (finished_) {
            return;
        }
        // Set before posting, so an allocation failure inside the post cannot lead Run to send a
        // second closing message.
        finished_ = true;
        PostOwned(owner_, WM_SEARCH_DONE, result, static_cast<LParam>(count));
    }

    const SearchRequest& request_;
    const SearchEnvironment& environment_;
    TargetHandle owner_;
    const std::atomic<int>& abort_;
    WorkerGroup& workers_;
    std::shared_ptr<const SearchModels> models_;
    DeviceQueries queries_;
    std::optional<CLocalSearch> local_;
    std::optional<CDnsSdSearch> dnsSd_;
    std::deque<CIpSearch> addressSearches_;
    SearchResult results_;
    bool finished_ = false;
};

} // namespace

// Copies the address list and models, so later changes to the settings do not reach a search under
// way.
SearchRequest MakeSearchRequest(const PrintSettings& settings) {
    SearchRequest request;
    request.timeout = settings.timeout;
    request.addressTotal = settings.addressTotal;
    request.addressList = settings.addressList;
    request.searchSettingsChanged = settings.searchSettingsChanged;
    request.useIpOption = settings.useIpOption;
    request.models = settings.models;
    request.languageFile = settings.languageFile;
    return request;
}

void RunSearch(const SearchRequest& request, const SearchEnvironment& environment,
               TargetHandle owner, const std::atomic<int>& abort, WorkerGroup& workers) {
    SearchRun(request, environment, owner, abort, workers).Run();
}

CDeviceSearch::CDeviceSearch(TargetHandle owner, SearchEnvironment environment)
    : owner_(owner), environment_(std::move(environment)) {}

// The controller thread (the last member) is quit and joined first.
CDeviceSearch::~CDeviceSearch() = default;

// The handler is installed before the loop runs, so no start message is dispatched without it. A
// search occupies the handler until it ends; further start messages wait in the queue. Nothing
// clears abort_, so after Abort a new start message still broadcasts but then ends without a
// result.
bool CDeviceSearch::Start() {
    return thread_.start([this](MessageLoop& loop) {
        loop.setThreadHandler([this](const Message& message) {
            if (message.id == WM_SEARCH_START && message.wParam != 0) {
                RunSearch(*reinterpret_cast<const SearchRequest*>(message.wParam), environment_,
                          owner_, abort_, workers_);
            }
        });
        loop.run();
    });
}

} // namespace tsr
