#pragma once
// What starts a device search for the searching window. The window gives its
// own message target; the search reports there with WM_SEARCH_STAGE and,
// once, WM_SEARCH_DONE (the protocol of DeviceSearch.h), and is told to stop
// early with Abort. The window calls Reported once WM_SEARCH_DONE arrived,
// then drops the run; dropping it never waits on the network.
//
// The engine also reads the supplies, page counters and alerts of printers
// the search found (ReadSupplies), apart from the search so that the search
// takes no longer for them: one report (WM_SUPPLIES_READ) per printer that
// was read, one printer after the other, each bounded as ReadPrinterSupplies
// says. Dropping the SupplyReading stops it before its next question.
//
//   CDeviceSearchEngine: the real search (CDeviceSearch) with an environment
//     made when each search starts.
//   CCannedSearchEngine: answers every search with a fixed result, at once or
//     when told to: for window tests, screenshots and demonstrations, which
//     must never search a real network.
//
// Threads: GUI thread (the owner's), except where noted.

#include "discovery/DeviceSearch.h"
#include "snmp/PrinterSupplies.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tsr {

// reader -> window: wParam = SupplyReport* (the receiver owns it)
inline constexpr MessageId WM_SUPPLIES_READ = WM_USER + 20;

struct SupplyReport {
    Ipv4Address address{};
    PrinterSupplies supplies;
};

// A supply reading under way; dropping it asks the reader to stop (it never waits).
class SupplyReading {
public:
    explicit SupplyReading(std::shared_ptr<std::atomic<bool>> stop) : stop_(std::move(stop)) {}
    ~SupplyReading() { *stop_ = true; }
    SupplyReading(const SupplyReading&) = delete;
    SupplyReading& operator=(const SupplyReading&) = delete;

private:
    std::shared_ptr<std::atomic<bool>> stop_;
};

class ISearchRun {
public:
    virtual ~ISearchRun() = default;
    // Asks the search to end early; it still reports WM_SEARCH_DONE.
    virtual void Abort() = 0;
    // WM_SEARCH_DONE has arrived: the search itself is over.
    virtual void Reported() = 0;
};

class ISearchEngine {
public:
    virtual ~ISearchEngine() = default;
    // Starts one search of `request`, which the caller keeps unchanged until
    // WM_SEARCH_DONE arrives or the run is dropped. nullptr: nothing started
    // (and nothing will be reported).
    virtual std::unique_ptr<ISearchRun> Start(TargetHandle owner, const SearchRequest& request) = 0;
    // Reads the supplies of the network printers at `printers` for `owner`.
    // nullptr: nothing is read (an engine that reaches no printers).
    virtual std::unique_ptr<SupplyReading> ReadSupplies(TargetHandle owner,
                                                        std::vector<Ipv4Address> printers) {
        (void)owner;
        (void)printers;
        return nullptr;
    }
};

class CDeviceSearchEngine final : public ISearchEngine {
public:
    using EnvironmentFn = std::function<SearchEnvironment()>;
    explicit CDeviceSearchEngine(EnvironmentFn environment);
    // Waits, bounded, for the threads of the searches it ran.
    ~CDeviceSearchEngine() override;

    std::unique_ptr<ISearchRun> Start(TargetHandle owner, const SearchRequest& request) override;
    // Each exchange waits the environment's addressTimeout.
    std::unique_ptr<SupplyReading> ReadSupplies(TargetHandle owner,
                                                std::vector<Ipv4Address> printers) override;

private:
    friend class DeviceSearchRun;
    struct Running {
        std::unique_ptr<SearchRequest> request; // read by the controller until it reports
        std::unique_ptr<CDeviceSearch> search;
    };
    // A search whose threads may still run: kept until they end, so that no
    // thread outlives the engine.
    void Retire(Running running);

    EnvironmentFn environment_;
    std::vector<Running> retired_;
    WorkerGroup supplyReaders_;
};

class CCannedSearchEngine final : public ISearchEngine {
public:
    // `result` nothing: the search reports no array (the window's Cancel end).
    explicit CCannedSearchEngine(std::optional<SearchResult> result = SearchResult{},
                                 bool answerAtOnce = true);

    std::unique_ptr<ISearchRun> Start(TargetHandle owner, const SearchRequest& request) override;

    // Reports the result of the running search (posts WM_SEARCH_STAGE and
    // WM_SEARCH_DONE); false when none runs or its owner is gone.
    bool Answer();
    void SetResult(std::optional<SearchResult> result) { result_ = std::move(result); }
    // What ReadSupplies reports, at once, for the printers asked that have an
    // entry (by address, first byte most significant); the others get none.
    void SetSupplies(std::map<std::uint32_t, PrinterSupplies> supplies) {
        supplies_ = std::move(supplies);
    }
    std::unique_ptr<SupplyReading> ReadSupplies(TargetHandle owner,
                                                std::vector<Ipv4Address> printers) override;
    // Every printer ReadSupplies was asked for, in order.
    const std::vector<Ipv4Address>& suppliesAsked() const { return suppliesAsked_; }

    int starts() const { return starts_; }
    int aborts() const { return aborts_; }
    const SearchRequest& lastRequest() const { return lastRequest_; }

private:
    friend class CannedRun;
    std::optional<SearchResult> result_;
    bool answerAtOnce_;
    TargetHandle owner_;
    int starts_ = 0;
    int aborts_ = 0;
    SearchRequest lastRequest_;
    std::map<std::uint32_t, PrinterSupplies> supplies_;
    std::vector<Ipv4Address> suppliesAsked_;
};

} // namespace tsr
