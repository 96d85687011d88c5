#pragma once
// The device search: supported printers found by SNMP broadcast on every
// local subnet, at the addresses of the search list, at the addresses
// printers announce by DNS-SD (when the environment has a source), and on
// local queues.
//
// A searching window drives it with messages:
//   CDeviceSearch search(window, environment);
//   search.Start();                                  // the controller thread
//   search.handle().post(WM_SEARCH_START, reinterpret_cast<WParam>(&request));
//   ...                       the window receives WM_SEARCH_STAGE, then WM_SEARCH_DONE;
//                             between them WM_SEARCH_DNSSD when DNS-SD was unavailable
//   search.Abort();           any time: honoured between the search's phases
// WM_SEARCH_DONE carries the result (TakeOwned<SearchResult>) or nothing, and
// the entry count; the receiver owns the result. After it the window lets
// the search go (the destructor ends the controller thread).
//
// The result lists network entries first (broadcast answers in arrival
// order, then listed addresses in list order, then announced addresses in
// the order they resolved), then local queues. An entry with an empty model
// name is a device that stopped answering: the receiver skips it. Each
// network address appears once, however many ways found it; an announced
// address is asked exactly as a listed one.
//
// Time: the broadcast takes the search time-out per local subnet, the listed
// addresses are asked all at once, each on its own thread, and the status
// questions go to one printer after the other. The DNS-SD browse runs beside
// the broadcast, bounded by the search time-out; after the broadcast the
// controller waits for it that long and a second more, then goes on without
// it. It waits at most `workerWait` for each other worker. A worker that is
// late is told to quit and never touched again. The workers of a search end
// by themselves; WaitForWorkers waits for them.
//
// Threads: construct, Start, handle, Abort and destroy on the owner's thread
// (Abort and handle from any thread). The request is read on the controller
// thread and must stay unchanged until WM_SEARCH_DONE arrives.

#include "app/Records.h"
#include "discovery/DnsSd.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Message.h"
#include "platform/runtime/WorkerGroup.h"
#include "platform/runtime/WorkerThread.h"
#include "snmp/SnmpClient.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tsr {

// searching window -> controller thread: wParam = const SearchRequest*
inline constexpr MessageId WM_SEARCH_START = WM_USER + 1;
// controller -> searching window: wParam = SearchResult* (or 0), lParam = entry count
inline constexpr MessageId WM_SEARCH_DONE = WM_USER + 2;
// controller -> searching window: the broadcast phase is over
inline constexpr MessageId WM_SEARCH_STAGE = WM_USER + 3;
// controller -> searching window: DNS-SD was asked for but is unavailable;
// wParam = DnsSdNote* (owned by the receiver)
inline constexpr MessageId WM_SEARCH_DNSSD = WM_USER + 5;

struct SearchRequest {
    std::uint16_t timeout = 3;              // seconds, each SNMP wait of the broadcast and status
    std::uint16_t addressTotal = 0;         // addresses the list covers (the progress bar's)
    std::vector<AddressRange> addressList;  // addressCount is its size
    std::int32_t searchSettingsChanged = 0; // not read by the search
    std::int32_t useIpOption = 0;           // 1: search the address list too
    std::vector<ModelEntry> models;         // modelCount is its size
    PathText languageFile;                  // the searching window's texts
};

// The request a search of the application's settings makes.
SearchRequest MakeSearchRequest(const PrintSettings& settings);

// The result array: entries with room grown in steps of kResultStep.
using SearchResult = std::vector<PrinterEntry>;

// What the program (or a test) sets up around every search.
struct SearchEnvironment {
    SnmpSettings snmp; // port, community, vendor number; the time-out is replaced
    // Each exchange of a per-address search (not the search's time-out).
    std::chrono::milliseconds addressTimeout = std::chrono::seconds(3);
    std::string statusService; // the local status service's socket
    // Where the setup keeps printers' identities: each network printer found
    // is also asked its serial number (one more exchange per printer).
    bool readSerialNumbers = false;
    // Bounded waits for the workers run on this clock.
    Clock* clock = &Clock::steady();
    Clock::Duration workerWait = std::chrono::seconds(100);
    // Where announced printers are browsed; none: DNS-SD is off.
    std::shared_ptr<const IDnsSdSource> dnsSd;
};

// One search from the controller's thread: posts WM_SEARCH_STAGE and
// WM_SEARCH_DONE to `owner`. Reads `abort` between phases.
void RunSearch(const SearchRequest& request, const SearchEnvironment& environment,
               TargetHandle owner, const std::atomic<int>& abort, WorkerGroup& workers);

class CDeviceSearch {
public:
    CDeviceSearch(TargetHandle owner, SearchEnvironment environment);
    // Quits the controller thread and waits for it (a search under way
    // first runs to its end).
    ~CDeviceSearch();
    CDeviceSearch(const CDeviceSearch&) = delete;
    CDeviceSearch& operator=(const CDeviceSearch&) = delete;

    // Starts the controller thread; it runs one search per WM_SEARCH_START.
    bool Start();
    TargetHandle handle() const { return thread_.handle(); }
    void Abort() { abort_ = 1; }

    // True when every worker this search started has ended within `timeout`.
    bool WaitForWorkers(std::chrono::milliseconds timeout) const {
        return workers_.WaitAllEnded(timeout);
    }

private:
    TargetHandle owner_;
    SearchEnvironment environment_;
    std::atomic<int> abort_{0};
    WorkerGroup workers_;
    WorkerThread thread_;
};

} // namespace tsr
