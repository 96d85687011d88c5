/*
 * Runs one thread's messages, timers and socket notices. A post from any thread goes through its
 * TargetState into the LoopCore's queue and wakes the owner thread through an eventfd; that thread
 * sleeps in ppoll inside pass(), then serves sockets, posted messages and due timers in that
 * order. The mutex guards the queue and the closed and shutDown flags; timers and watches belong
 * to the owner thread, and the calls that change them abort on another one. Targets and watches
 * share ownership of the core, so they may outlive their MessageLoop, after which posts and new
 * timers are refused.
 */
#include "platform/runtime/MessageLoop.h"
#include "platform/runtime/SocketWatch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tsr {
namespace detail {

// Aborts in every build: a call on the wrong thread would race on lists that have no lock, and
// going on could corrupt them.
[[noreturn]] static void Misuse(const char* what) {
    std::fprintf(stderr, "tsr MessageLoop misuse: %s\n", what);
    std::abort();
}

class TargetState final : public MessageSink, public std::enable_shared_from_this<TargetState> {
public:
    TargetState(std::shared_ptr<LoopCore> loopCore, MessageHandler messageHandler)
        : core(std::move(loopCore)), handler(std::move(messageHandler)) {}
    bool accept(const Message& message) override;

    std::shared_ptr<LoopCore> core;
    MessageHandler handler;
    // Written on the owner thread under the core's mutex; posters read it
    // under that mutex, the owner thread also without.
    bool closed = false;
};

class LoopCore {
public:
    struct Entry {
        std::shared_ptr<TargetState> target;
        Message message;
    };
    struct Timer {
        // Not owned; closeTarget() erases a target's timers and watches before its state can go.
        TargetState* target;
        TimerId id;
        Clock::Duration interval;
        Clock::TimePoint due;
        // New at each setTimer, unlike `id`, so fireDueTimers can tell a restarted timer from the
        // one it listed.
        std::uint64_t serial;
    };
    struct Watch {
        // Names the watch for good; descriptor numbers can be reused and vector positions shift.
        std::uint64_t key;
        int fd;
        TargetState* target;
        bool reads;
        bool writeArmed;
        bool ended;
    };

    explicit LoopCore(Clock& loopClock)
        : clock(loopClock), owner(std::this_thread::get_id()),
          wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (wakeFd < 0)
            Misuse("cannot create the wake-up descriptor");
        const int fd = wakeFd;
        // The wake-up runs on the thread that advances the clock, so it does no more than write to
        // the descriptor.
        clockWake = clock.subscribe([fd] { WakeFd(fd); });
    }
    ~LoopCore() { ::close(wakeFd); }

    static void WakeFd(int fd) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(fd, &one, sizeof one);
    }

    void checkOwner(const char* what) const {
        if (std::this_thread::get_id() != owner)
            Misuse(what);
    }

    bool enqueue(std::shared_ptr<TargetState> target, const Message& message) {
        bool wasEmpty;
        {
            std::lock_guard lock(mutex);
            // closeTarget() sets its flag under the same mutex, so a racing post is either refused
            // here or found in the queue there.
            if (shutDown || target->closed)
                return false;
            wasEmpty = queue.empty();
            queue.push_back(Entry{std::move(target), message});
        }
        // The loop takes the whole queue at once, so one wake-up per batch is
        // enough; the owner thread itself is not waiting, and its next round
        // sees the queue before it waits.
        if (wasEmpty && std::this_thread::get_id() != owner)
            WakeFd(wakeFd);
        return true;
    }

    std::vector<Message> closeTarget(TargetState& target) {
        std::vector<Message> undelivered;
        std::deque<Entry> dropped; // released outside the lock
        {
            std::lock_guard lock(mutex);
            if (target.closed)
                return undelivered;
            target.closed = true;
            // The batch holds the older messages, so it goes first. With batch [a1, b1] and queue
            // [a2], closing a returns a1, a2 and leaves b1.
            for (auto* list : {&batch, &queue}) {
                auto keep = std::stable_partition(list->begin(), list->end(), [&](const Entry& e) {
                    return e.target.get() != &target;
                });
                for (auto it = keep; it != list->end(); ++it) {
                    undelivered.push_back(it->message);
                    dropped.push_back(std::move(*it));
                }
                list->erase(keep, list->end());
            }
        }
        std::erase_if(timers, [&](const Timer& t) { return t.target == &target; });
        std::erase_if(watches, [&](const Watch& w) { return w.target == &target; });
        return undelivered;
    }

    void shutdown() {
        // Released at the end of the function, after the lock: dropping a target may destroy its
        // handler and whatever that holds.
        std::deque<Entry> dropped[2];
        {
            std::lock_guard lock(mutex);
            shutDown = true;
            dropped[0].swap(queue);
            dropped[1].swap(batch);
        }
        timers.clear();
        watches.clear();
        // Must end before ~LoopCore closes the descriptor and while the clock still exists;
        // targets can keep the core alive after the clock is gone.
        clockWake = {};
        TargetHandle::Unregister(threadHandle);
        // The core and its thread target own each other; this breaks the cycle.
        threadTarget.reset();
    }

    void setTimer(TargetState& target, TimerId id, Clock::Duration interval) {
        // A timer of interval 0 would be due again in every pass.
        interval = std::max<Clock::Duration>(interval, std::chrono::milliseconds(1));
        const Clock::TimePoint due = clock.now() + interval;
        for (Timer& t : timers) {
            if (t.target == &target && t.id == id) {
                t.interval = interval;
                t.due = due;
                t.serial = nextSerial++;
                return;
            }
        }
        timers.push_back(Timer{&target, id, interval, due, nextSerial++});
    }

    void killTimer(TargetState& target, TimerId id) {
        std::erase_if(timers, [&](const Timer& t) { return t.target == &target && t.id == id; });
    }

    // The pointer holds only until `watches` changes, which a handler may cause.
    Watch* findWatch(std::uint64_t key) {
        auto it = std::find_if(watches.begin(), watches.end(),
                               [&](const Watch& w) { return w.key == key; });
        return it == watches.end() ? nullptr : &*it;
    }

    void dispatch(TargetState& target, const Message& message) {
        if (target.closed)
            return;
        // The handler may destroy the target's owner; keep the state alive meanwhile.
        std::shared_ptr<TargetState> keep = target.shared_from_this();
        keep->handler(message);
    }

    // One round: wait at most `maxWait` (real time) for work, then dispatch
    // socket notices, posted messages and due timers. True when anything was
    // dispatched.
    bool pass(Clock::Duration maxWait) {
        Clock::Duration wait = maxWait;
        {
            std::lock_guard lock(mutex);
            if (!queue.empty() || !batch.empty())
                wait = Clock::Duration::zero();
        }
        // With a ManualClock a timer not yet due gives Duration::max() and leaves `wait` alone;
        // advance() then ends the sleep through wakeFd.
        for (const Timer& t : timers)
            wait = std::min(wait, clock.realTimeUntil(t.due));

        pollFds.clear();
        polledKeys.clear();
        // Slot 0 is the wake-up descriptor, so pollFds[i] belongs to polledKeys[i - 1].
        pollFds.push_back(pollfd{wakeFd, POLLIN, 0});
        for (const Watch& w : watches) {
            // A hung-up socket reports itself at each poll, so polling it further would keep the
            // loop from sleeping.
            if (w.ended)
                continue;
            short events = POLLRDHUP;
            if (w.writeArmed)
                events |= POLLOUT;
            if (w.reads)
                events |= POLLIN;
            pollFds.push_back(pollfd{w.fd, events, 0});
            polledKeys.push_back(w.key);
        }
        timespec ts{};
        timespec* timeout = nullptr;
        if (wait != Clock::Duration::max()) {
            // 1.5 s becomes tv_sec 1 and tv_nsec 500000000. A null timeout waits without limit.
            const auto secs = std::chrono::duration_cast<std::chrono::seconds>(wait);
            ts.tv_sec = static_cast<time_t>(secs.count());
            ts.tv_nsec = static_cast<long>((wait - secs).count());
            timeout = &ts;
        }
        const int ready = ::ppoll(pollFds.data(), pollFds.size(), timeout, nullptr);
        bool dispatched = false;
        if (ready > 0) {
            if (pollFds[0].revents & POLLIN) {
                // Reading sets the counter back to zero; otherwise each later ppoll would return
                // at once. It comes before the queue is taken, so a post that arrives after it is
                // either taken below or wakes the next ppoll.
                std::uint64_t count;
                [[maybe_unused]] ssize_t got = ::read(wakeFd, &count, sizeof count);
            }
            // Handlers may change the watch list: work from a copy of the results.
            std::vector<std::pair<std::uint64_t, short>> results;
            for (std::size_t i = 1; i < pollFds.size(); ++i) {
                if (pollFds[i].revents)
                    results.emplace_back(polledKeys[i - 1], pollFds[i].revents);
            }
            for (const auto& [key, revents] : results)
                dispatched |= socketReady(key, revents);
        }
        if (quit)
            return dispatched;
        dispatched |= dispatchPosted();
        // After WM_QUIT due timers wait for the next run.
        if (quit)
            return dispatched;
        dispatched |= fireDueTimers();
        return dispatched;
    }

    bool socketReady(std::uint64_t key, short revents) {
        bool dispatched = false;
        const Watch* w = findWatch(key);
        if (!w || w->ended)
            return false;
        const int fd = w->fd;
        const bool reads = w->reads;
        const bool failed = revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL);
        int error = 0;
        if (revents & POLLNVAL) {
            error = EBADF;
        } else if (failed) {
            socklen_t len = sizeof error;
            // Reading SO_ERROR also clears it, so the value is kept here for the Closed notice.
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                error = errno;
        }
        // Looks the watch up each time, because the handler of one notice may stop it before the
        // next.
        auto notify = [&](SocketEvent event, int err) {
            Watch* current = findWatch(key);
            if (!current || current->ended)
                return false;
            // Changed before the handler runs: a notifyWhenWritable() inside it must not be
            // undone, and `current` may be invalid afterwards.
            if (event == SocketEvent::Writable)
                current->writeArmed = false;
            if (event == SocketEvent::Closed)
                current->ended = true;
            TargetState* target = current->target;
            // Error 104 with an event e is packed as 104 * 256 + e; ReadSocketNotice() takes the
            // two apart.
            dispatch(*target,
                     Message{WM_SOCKET_NOTIFY, static_cast<WParam>(fd),
                             (static_cast<LParam>(err) << 8) | static_cast<LParam>(event)});
            dispatched = true;
            return true;
        };
        // A failed connect reports POLLOUT together with POLLERR; it must give Closed with the
        // error, not Writable.
        if ((revents & POLLOUT) && error == 0 && !(revents & (POLLERR | POLLNVAL)))
            notify(SocketEvent::Writable, 0);
        if ((revents & POLLIN) && reads)
            notify(SocketEvent::Readable, 0);
        // Last, so that the handler is told of waiting data first; no notice follows it.
        if (failed)
            notify(SocketEvent::Closed, error);
        return dispatched;
    }

    bool dispatchPosted() {
        {
            std::lock_guard lock(mutex);
            // Takes what is queued now. Messages that handlers post meanwhile wait for the next
            // round, so sockets and timers are not starved.
            if (batch.empty())
                batch.swap(queue);
            else
                batch.insert(batch.end(), std::make_move_iterator(queue.begin()),
                             std::make_move_iterator(queue.end()));
            queue.clear();
        }
        // The batch is the owner thread's alone; a handler that closes a
        // target takes that target's entries out of it.
        bool dispatched = false;
        while (!batch.empty()) {
            // Moved out first, so a handler that closes its own target does not get the message it
            // is handling back from close().
            Entry entry = std::move(batch.front());
            batch.pop_front();
            if (entry.target->closed)
                continue;
            dispatched = true;
            // Recognised for any target, whose handler is not called; the rest of the batch stays
            // for the next run.
            if (entry.message.id == WM_QUIT) {
                quit = true;
                exitCode = static_cast<int>(entry.message.wParam);
                break;
            }
            dispatch(*entry.target, entry.message);
        }
        return dispatched;
    }

    bool fireDueTimers() {
        const Clock::TimePoint now = clock.now();
        std::vector<std::pair<Clock::TimePoint, std::uint64_t>> due;
        for (const Timer& t : timers) {
            if (t.due <= now)
                due.emplace_back(t.due, t.serial);
        }
        // Earliest first; equal times go by serial, in the order they were set.
        std::sort(due.begin(), due.end());
        for (const auto& entry : due) {
            const std::uint64_t serial = entry.second;
            auto it = std::find_if(timers.begin(), timers.end(),
                                   [serial](const Timer& t) { return t.serial == serial; });
            if (it == timers.end())
                continue; // killed or restarted by an earlier handler
            // Re-armed before the handler, which may kill or change it. Counting from `due` avoids
            // drift: interval 10, due 100, now 103 gives 110. At now 135 the missed 110 is
            // replaced by 145, so there is one call, not four.
            it->due += it->interval;
            if (it->due <= now)
                it->due = now + it->interval;
            TargetState* target = it->target;
            const TimerId id = it->id;
            dispatch(*target, Message{WM_TIMER, id, 0});
            if (quit)
                break;
        }
        return !due.empty();
    }

    Clock& clock;
    const std::thread::id owner;
    const int wakeFd;
    Clock::Subscription clockWake;

    std::mutex mutex;
    std::deque<Entry> queue; // guarded by mutex
    std::deque<Entry> batch; // owner thread only
    bool shutDown = false;   // written by the owner under mutex

    // Owner thread only from here on.
    std::vector<Timer> timers;
    std::uint64_t nextSerial = 1;
    std::vector<Watch> watches;
    // Starts at 1, so key 0, which stop() and moves leave behind, matches no watch.
    std::uint64_t nextWatchKey = 1;
    std::vector<pollfd> pollFds;
    std::vector<std::uint64_t> polledKeys;

    std::shared_ptr<TargetState> threadTarget;
    TargetHandle threadHandle;
    MessageHandler threadHandler;
    bool running = false;
    bool quit = false;
    int exitCode = 0;
};

bool TargetState::accept(const Message& message) {
    return core->enqueue(shared_from_this(), message);
}

} // namespace detail

using detail::LoopCore;
using detail::TargetState;

// ---- MessageLoop ----

MessageLoop::MessageLoop(Clock& clock) : core_(std::make_shared<LoopCore>(clock)) {
    LoopCore* core = core_.get();
    // A raw pointer suffices, since the core itself runs this handler. threadHandler is read at
    // each message, so it can be set later; until then messages are dropped.
    core_->threadTarget = std::make_shared<TargetState>(core_, [core](const Message& message) {
        if (core->threadHandler)
            core->threadHandler(message);
    });
    core_->threadHandle = TargetHandle::Register(core_->threadTarget);
}

MessageLoop::~MessageLoop() {
    core_->checkOwner("MessageLoop destroyed off its thread");
    core_->shutdown();
}

Clock& MessageLoop::clock() const {
    return core_->clock;
}

TargetHandle MessageLoop::threadHandle() const {
    return core_->threadHandle;
}

void MessageLoop::setThreadHandler(MessageHandler handler) {
    core_->checkOwner("setThreadHandler off the loop's thread");
    core_->threadHandler = std::move(handler);
}

namespace {
// Marks the loop as running for the length of one run call.
class RunScope {
public:
    explicit RunScope(LoopCore& core) : core_(core) {
        core_.checkOwner("loop run off its thread");
        // A nested run would reset `quit` and dispatch from the outer run's batch.
        if (core_.running)
            detail::Misuse("loop run again from inside a handler");
        core_.running = true;
        core_.quit = false;
    }
    ~RunScope() { core_.running = false; }

private:
    LoopCore& core_;
};
} // namespace

int MessageLoop::run() {
    RunScope scope(*core_);
    while (!core_->quit)
        core_->pass(Clock::Duration::max());
    return core_->exitCode;
}

bool MessageLoop::runUntilIdle() {
    RunScope scope(*core_);
    // Ends after a round that dispatched nothing; handlers that keep posting keep it going.
    while (!core_->quit && core_->pass(Clock::Duration::zero())) {
    }
    return !core_->quit;
}

bool MessageLoop::runUntil(const std::function<bool()>& done,
                           std::chrono::milliseconds realTimeout) {
    RunScope scope(*core_);
    const auto deadline = std::chrono::steady_clock::now() + realTimeout;
    // Tested only between rounds: a condition another thread makes true without posting is seen at
    // the next wake-up or the deadline. The limit is real time, even on a ManualClock.
    while (!core_->quit && !done()) {
        const auto remaining = deadline - std::chrono::steady_clock::now();
        if (remaining <= std::chrono::steady_clock::duration::zero())
            break;
        core_->pass(std::chrono::duration_cast<Clock::Duration>(remaining));
    }
    return done();
}

// ---- MessageTarget ----

MessageTarget::MessageTarget(MessageLoop& loop, MessageHandler handler)
    : state_(std::make_shared<TargetState>(loop.core_, std::move(handler))) {
    loop.core_->checkOwner("MessageTarget created off its loop's thread");
    handle_ = TargetHandle::Register(state_);
}

MessageTarget::~MessageTarget() {
    // Discards what close() returns, so a target whose messages carry owned records has to be
    // closed explicitly beforehand.
    close();
}

std::vector<Message> MessageTarget::close() {
    state_->core->checkOwner("MessageTarget closed off its loop's thread");
    // First the handle, then the target: a post that found the sink before this is either handed
    // back below or refused by the closed flag.
    TargetHandle::Unregister(handle_);
    return state_->core->closeTarget(*state_);
}

bool MessageTarget::isClosed() const {
    return state_->closed;
}

void MessageTarget::setTimer(TimerId id, Clock::Duration interval) {
    state_->core->checkOwner("setTimer off the loop's thread");
    // After shutdown the clock may be gone, so it must not be asked for the time.
    if (!state_->closed && !state_->core->shutDown)
        state_->core->setTimer(*state_, id, interval);
}

void MessageTarget::killTimer(TimerId id) {
    state_->core->checkOwner("killTimer off the loop's thread");
    state_->core->killTimer(*state_, id);
}

// ---- SocketWatch ----

std::optional<SocketNotice> ReadSocketNotice(const Message& message) {
    if (message.id != WM_SOCKET_NOTIFY)
        return std::nullopt;
    const auto event = static_cast<SocketEvent>(message.lParam & 0xFF);
    if (event != SocketEvent::Writable && event != SocketEvent::Readable &&
        event != SocketEvent::Closed)
        return std::nullopt;
    return SocketNotice{static_cast<int>(message.wParam), event,
                        static_cast<int>(message.lParam >> 8)};
}

SocketWatch::SocketWatch(MessageTarget& target, int fd, ReadNotices reads)
    : core_(target.state_->core) {
    core_->checkOwner("SocketWatch created off the loop's thread");
    if (target.isClosed() || core_->shutDown || fd < 0)
        return;
    key_ = core_->nextWatchKey++;
    // Starts with writeArmed true, so one Writable notice comes unasked, such as when a connect
    // completes.
    core_->watches.push_back(
        LoopCore::Watch{key_, fd, target.state_.get(), reads == ReadNotices::On, true, false});
}

SocketWatch::~SocketWatch() {
    stop();
}

SocketWatch::SocketWatch(SocketWatch&& other) noexcept
    : core_(std::move(other.core_)), key_(std::exchange(other.key_, 0)) {}

SocketWatch& SocketWatch::operator=(SocketWatch&& other) noexcept {
    if (this != &other) {
        stop();
        core_ = std::move(other.core_);
        key_ = std::exchange(other.key_, 0);
    }
    return *this;
}

void SocketWatch::notifyWhenWritable() {
    if (!core_)
        return;
    core_->checkOwner("SocketWatch used off the loop's thread");
    if (LoopCore::Watch* w = core_->findWatch(key_))
        w->writeArmed = true;
}

void SocketWatch::stop() {
    if (!core_)
        return;
    core_->checkOwner("SocketWatch stopped off the loop's thread");
    // Removes only the entry and leaves the descriptor open. A notice handler may call it, which
    // drops that socket's remaining notices of the round.
    std::erase_if(core_->watches, [&](const LoopCore::Watch& w) { return w.key == key_; });
    key_ = 0;
}

bool SocketWatch::isWatching() const {
    if (!core_)
        return false;
    const LoopCore::Watch* w = core_->findWatch(key_);
    // False after Closed, though the entry remains until stop().
    return w && !w->ended;
}

} // namespace tsr
