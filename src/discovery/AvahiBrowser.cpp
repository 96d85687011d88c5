/*
 * Runs one DNS-SD browse through libavahi-client as a single-threaded event loop. Browse builds a
 * BrowseRun on the stack, whose Open creates the poll, the client and one browser per service
 * type; Run then turns the poll until Finished, the deadline, `stop` or a failure. Browser events
 * start resolvers, and resolver events add IPv4 addresses to result_. The callbacks get the run as
 * their user pointer and share its counters without locks, since they run on the browsing thread.
 * Addresses found before a failure stay in the result beside the problem.
 */
#include "discovery/AvahiBrowser.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <algorithm>
#include <cstring>

namespace tsr {
namespace {

using Clock = std::chrono::steady_clock;

// One browse: its poll, client, browsers and what they found. Every callback
// runs inside avahi_simple_poll_iterate on the browsing thread.
class BrowseRun {
public:
    explicit BrowseRun(const DnsSdLimits& limits) : limits_(limits) {}

    ~BrowseRun() {
        // Freeing the client frees its browsers and the resolvers still open.
        if (client_ != nullptr) {
            avahi_client_free(client_);
        }
        // The poll goes last because the client still has watches and timeouts registered on it
        // while it is being freed.
        if (poll_ != nullptr) {
            avahi_simple_poll_free(poll_);
        }
    }
    // Avahi holds `this` as the callbacks' user pointer, and the destructor frees raw handles, so
    // a copy would free them twice.
    BrowseRun(const BrowseRun&) = delete;
    BrowseRun& operator=(const BrowseRun&) = delete;

    DnsSdBrowse Run(const std::atomic<bool>& stop) {
        // Taken before Open, so time spent connecting to the daemon counts against the limit.
        const Clock::time_point deadline = Clock::now() + limits_.time;
        if (!Open()) {
            return std::move(result_);
        }
        while (!Finished() && !stop.load()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                break;
            }
            // With 250 ms left the sleeps are at most 100, 100 and 50 ms, so `stop` is looked at
            // between them. An event ends a sleep early.
            const auto sleep = std::min(left, CAvahiBrowser::kStopCheck);
            if (avahi_simple_poll_iterate(poll_, static_cast<int>(sleep.count())) != 0) {
                break; // quit after a failure, or the poll itself failed
            }
        }
        return std::move(result_);
    }

private:
    bool Open() {
        poll_ = avahi_simple_poll_new();
        if (poll_ == nullptr) {
            Fail(AVAHI_ERR_NO_MEMORY);
            return false;
        }
        int error = 0;
        // Without the no-fail flag the client is not created when the daemon is absent; the error
        // then tells NoDaemon from other failures.
        client_ = avahi_client_new(avahi_simple_poll_get(poll_), AvahiClientFlags(0), OnClient,
                                   this, &error);
        if (client_ == nullptr) {
            Fail(error);
            return false;
        }
        for (std::string_view type : kDnsSdServiceTypes) {
            // A string_view need not end in a null byte, which the C call requires.
            const std::string name(type);
            // The handle is not kept: the client owns the browser and frees it with itself.
            if (avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, name.c_str(),
                                          nullptr, AvahiLookupFlags(0), OnBrowse,
                                          this) == nullptr) {
                Fail(avahi_client_errno(client_));
                return false;
            }
            ++browsers_;
        }
        return true;
    }

    // Every browser has said all it knows and every service seen is
    // resolved; or the cap is reached and the last resolver is back.
    bool Finished() const {
        // The counters are tested together: browsers that are done may have left resolvers open,
        // and no open resolvers means little while a browser can still report services. Once the
        // cap is reached, waiting for the browsers is pointless because Resolve ignores further
        // services.
        return failed_ ||
               (resolving_ == 0 && (browsersDone_ == browsers_ || started_ >= limits_.maxServices));
    }

    void Fail(int error) {
        failed_ = true;
        if (error == AVAHI_ERR_NO_DAEMON) {
            result_.problem = DnsSdProblem::NoDaemon;
        } else {
            result_.problem = DnsSdProblem::Failed;
            result_.detail = avahi_strerror(error);
        }
        // Quitting makes the next avahi_simple_poll_iterate return nonzero, which ends the loop in
        // Run. The poll is null when its own creation was what failed.
        if (poll_ != nullptr) {
            avahi_simple_poll_quit(poll_);
        }
    }

    static void OnClient(AvahiClient* client, AvahiClientState state, void* self) {
        // Also called from inside avahi_client_new, before client_ is set.
        if (state == AVAHI_CLIENT_FAILURE) {
            static_cast<BrowseRun*>(self)->Fail(avahi_client_errno(client));
        }
    }

    static void OnBrowse(AvahiServiceBrowser* browser, AvahiIfIndex interface,
                         AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
                         const char* type, const char* domain, AvahiLookupResultFlags, void* self) {
        auto& run = *static_cast<BrowseRun*>(self);
        switch (event) {
        case AVAHI_BROWSER_NEW:
            run.Resolve(interface, protocol, name, type, domain);
            break;
        case AVAHI_BROWSER_ALL_FOR_NOW:
            // A browser that reports this twice must count once; otherwise browsersDone_ could
            // equal browsers_ while another browser is still listing services.
            if (std::find(run.done_.begin(), run.done_.end(), browser) == run.done_.end()) {
                run.done_.push_back(browser);
                ++run.browsersDone_;
            }
            break;
        case AVAHI_BROWSER_FAILURE:
            run.Fail(avahi_client_errno(avahi_service_browser_get_client(browser)));
            break;
        // A service that goes away keeps its address in the result, and an exhausted cache says
        // nothing about answers still coming from the network.
        case AVAHI_BROWSER_REMOVE:
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            break;
        }
    }

    void Resolve(AvahiIfIndex interface, AvahiProtocol protocol, const char* name, const char* type,
                 const char* domain) {
        // The cap counts services, not printers: with a cap of 255, 85 printers announcing all
        // three types on one interface use it up.
        if (started_ >= limits_.maxServices || name == nullptr || type == nullptr) {
            return;
        }
        ++started_;
        // A resolver that could not be created still counts in started_ but not in resolving_,
        // since no callback would ever come to take it off again.
        if (avahi_service_resolver_new(client_, interface, protocol, name, type, domain,
                                       AVAHI_PROTO_INET, AvahiLookupFlags(0), OnResolve,
                                       this) != nullptr) {
            ++resolving_;
        }
    }

    static void OnResolve(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                          AvahiResolverEvent event, const char*, const char*, const char*,
                          const char*, const AvahiAddress* address, std::uint16_t, AvahiStringList*,
                          AvahiLookupResultFlags, void* self) {
        auto& run = *static_cast<BrowseRun*>(self);
        if (event == AVAHI_RESOLVER_FOUND && address != nullptr &&
            address->proto == AVAHI_PROTO_INET) {
            Ipv4Address bytes{};
            std::memcpy(bytes.data(), &address->data.ipv4.address, bytes.size()); // network order
            AddAnnouncedAddress(run.result_.addresses, bytes);
        }
        // A resolver that failed (timed out) found nothing to ask.
        avahi_service_resolver_free(resolver);
        // Found or failed, the resolver is freed at its first event, so each one lowers the count
        // once.
        --run.resolving_;
    }

    DnsSdLimits limits_;
    AvahiSimplePoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    std::size_t browsers_ = 0;
    std::size_t browsersDone_ = 0;
    // Kept only to compare identities.
    std::vector<const AvahiServiceBrowser*> done_;
    std::size_t started_ = 0; // resolvers asked for, counted against the cap
    std::size_t resolving_ = 0;
    bool failed_ = false;
    DnsSdBrowse result_;
};

} // namespace

// All state of a browse lives in the local run, which lets one const object serve several threads
// at once.
DnsSdBrowse CAvahiBrowser::Browse(const DnsSdLimits& limits, const std::atomic<bool>& stop) const {
    BrowseRun run(limits);
    return run.Run(stop);
}

} // namespace tsr
