#include "discovery/SearchEngine.h"

namespace tsr {

class DeviceSearchRun final : public ISearchRun {
public:
    DeviceSearchRun(CDeviceSearchEngine& engine, CDeviceSearchEngine::Running running)
        : engine_(engine), running_(std::move(running)) {}
    ~DeviceSearchRun() override {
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
    for (Running& running : retired_) {
        running.search->WaitForWorkers(std::chrono::seconds(5));
        running.search.reset(); // ends the controller once its search is over
    }
}

std::unique_ptr<ISearchRun> CDeviceSearchEngine::Start(TargetHandle owner,
                                                       const SearchRequest& request) {
    Running running;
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

class CannedRun final : public ISearchRun {
public:
    explicit CannedRun(CCannedSearchEngine& engine) : engine_(engine) {}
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

bool CCannedSearchEngine::Answer() {
    if (owner_.isNull() || !owner_.post(WM_SEARCH_STAGE)) {
        return false;
    }
    const TargetHandle owner = owner_;
    owner_ = TargetHandle(); // one report per search
    if (!result_) {
        return owner.post(WM_SEARCH_DONE, 0, 0);
    }
    auto result = std::make_unique<SearchResult>(*result_);
    const auto count = static_cast<LParam>(result->size());
    return PostOwned(owner, WM_SEARCH_DONE, result, count);
}

} // namespace tsr
