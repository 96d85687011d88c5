#pragma once
// What starts a device search for the searching window. The window gives its
// own message target; the search reports there with WM_SEARCH_STAGE and,
// once, WM_SEARCH_DONE (the protocol of DeviceSearch.h), and is told to stop
// early with Abort. The window calls Reported once WM_SEARCH_DONE arrived,
// then drops the run; dropping it never waits on the network.
//
//   CDeviceSearchEngine: the real search (CDeviceSearch) with an environment
//     made when each search starts.
//   CCannedSearchEngine: answers every search with a fixed result, at once or
//     when told to: for window tests, screenshots and demonstrations, which
//     must never search a real network.
//
// Threads: GUI thread (the owner's), except where noted.

#include "discovery/DeviceSearch.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tsr {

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
};

class CDeviceSearchEngine final : public ISearchEngine {
public:
    using EnvironmentFn = std::function<SearchEnvironment()>;
    explicit CDeviceSearchEngine(EnvironmentFn environment);
    // Waits, bounded, for the threads of the searches it ran.
    ~CDeviceSearchEngine() override;

    std::unique_ptr<ISearchRun> Start(TargetHandle owner, const SearchRequest& request) override;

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
};

} // namespace tsr
