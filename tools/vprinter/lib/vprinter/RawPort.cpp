/*
 * Serves a TCP port from one thread that runs a poll loop over a wake pipe, the listener and the
 * open connections. The public switches only store a value under the mutex and write to the pipe;
 * the loop copies most of them at the start of each turn and acts on them. A connection goes from
 * accept through Receive, which saves bytes and collects PJL answers, to a scheduled close, where
 * Finish records the job and wakes the waiting callers. Sockets, files and connections belong to
 * the serving thread while it runs, so they need no lock, whereas the job list and byte total are
 * shared.
 */
#include "vprinter/RawPort.h"

#include "vprinter/PjlJobAnswers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace tsr::vprinter {

using SteadyTime = std::chrono::steady_clock::time_point;

// Holds a plain descriptor and FILE pointer with no destructor, so it can be moved about in a
// vector, but CloseJob must run before an entry is dropped. An fd of -1 marks an entry that is
// closed and waits to be erased.
struct RawPort::Connection {
    int fd = -1;
    std::FILE* file = nullptr;
    JobRecord job;
    std::uint64_t talkLeft = 0;
    std::optional<PjlJobAnswers> answers; // when the port answers PJL
    std::string reply;                    // answers still to send
    bool ended = false;                   // the sender's data has ended
    // Empty until the data has ended and everything is sent back; then the time to close, or
    // kNever to stay open until the loop ends.
    std::optional<SteadyTime> closeAt;
};

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr SteadyTime kNever = SteadyTime::max();

// What a printer says about itself unasked, repeated to fill one send.
std::string TalkText() {
    const std::string status = "@PJL USTATUS DEVICE\r\nCODE=10001\r\nDISPLAY=\"Ready\"\r\n"
                               "ONLINE=TRUE\r\n\f";
    std::string text;
    // The status is 64 bytes long, so 1024 copies fill the 65536-byte chunk exactly.
    while (text.size() + status.size() <= kReadChunk) {
        text += status;
    }
    return text;
}

// Milliseconds until the first scheduled close; -1 (no limit) when none is.
int PollTimeout(const std::vector<RawPort::Connection>& connections, SteadyTime now) {
    std::optional<SteadyTime> first;
    for (const auto& c : connections) {
        // Connections held open for good must not count, or the wait would be computed from the
        // largest time point there is.
        if (c.closeAt && *c.closeAt != kNever && (!first || *c.closeAt < *first)) {
            first = c.closeAt;
        }
    }
    if (!first) {
        return -1;
    }
    // Rounds up so that poll does not return just before the close is due and spin: 0.4 ms left
    // becomes 1 ms, not 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*first - now).count();
    // An overdue close gives 0, and a distant one is cut to a minute, which keeps the value within
    // int. Waking early is harmless, since the next turn computes the wait again.
    return static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60 * 1000));
}

// One send of status text; a sender that has gone stops the talk (the read
// side tells how it went).
void Talk(RawPort::Connection& c, const std::string& talk) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(c.talkLeft, talk.size()));
    // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE could end the
    // whole process.
    const ssize_t n = send(c.fd, talk.data(), want, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
        c.talkLeft -= static_cast<std::uint64_t>(n);
        c.job.talkedBack += static_cast<std::uint64_t>(n);
    } else if (errno != EAGAIN && errno != EINTR) {
        c.talkLeft = 0;
    }
}

// One send of the job's pending answers.
void SendReply(RawPort::Connection& c) {
    const ssize_t n = send(c.fd, c.reply.data(), c.reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
        c.reply.erase(0, static_cast<std::size_t>(n));
    } else if (errno != EAGAIN && errno != EINTR) {
        // An answer that can no longer be delivered is dropped, because a connection is scheduled
        // for closing only once its reply is empty.
        c.reply.clear();
    }
}

void CloseJob(RawPort::Connection& c, bool reset) {
    if (reset) {
        // A zero linger time makes close() send a reset instead of a FIN.
        linger hard{1, 0};
        setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    }
    close(c.fd);
    c.fd = -1;
    if (c.file != nullptr) {
        std::fclose(c.file);
        c.file = nullptr;
    }
}

} // namespace

RawPort::RawPort(RawPortConfig config) : config_(std::move(config)) {}

RawPort::~RawPort() {
    // The thread uses this object's members and must be joined before they go away.
    Stop();
}

int RawPort::BindSocket(std::string* error) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    const int one = 1;
    // Allows binding the port again while connections from an earlier run are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    // Lets the refusing port hold its number with a second, non-listening
    // socket bound before the listener closes (see Refuse).
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof(one));
    if (config_.receiveBuffer > 0) {
        // Set before listen() so accepted connections start with the small window.
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &config_.receiveBuffer,
                   sizeof(config_.receiveBuffer));
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Once a port number is known it is used again, so reopening after a refusal, or starting
    // after Stop, keeps the number even when the configuration asked for a free one.
    addr.sin_port = htons(port_ != 0 ? port_ : config_.port);
    if (inet_pton(AF_INET, config_.address.c_str(), &addr.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        if (error != nullptr) {
            *error = "cannot listen on " + config_.address + ":" +
                     std::to_string(ntohs(addr.sin_port)) + ": " + std::strerror(errno);
        }
        close(fd);
        return -1;
    }
    socklen_t len = sizeof(addr);
    // With port 0 the system chose the number at bind, and this is where it is learned.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    return fd;
}

bool RawPort::Listen(std::string* error) {
    // After a refusal the reserved socket is already bound to our port and becomes the listener.
    // The exchange gives up reserve_ first, so a failed listen() below does not leave a closed
    // descriptor in it.
    const int fd = reserve_ >= 0 ? std::exchange(reserve_, -1) : BindSocket(error);
    if (fd < 0) {
        return false;
    }
    if (listen(fd, 16) != 0) {
        if (error != nullptr) {
            *error = "cannot listen on " + config_.address + ":" + std::to_string(port_) + ": " +
                     std::strerror(errno);
        }
        close(fd);
        return false;
    }
    listener_ = fd;
    return true;
}

bool RawPort::Start(std::string* error) {
    std::error_code ec;
    // A failure here does not stop the port: jobs whose file cannot be opened are still received
    // and counted, just not saved.
    std::filesystem::create_directories(config_.outputDir, ec);
    if (!Listen(error)) {
        return false;
    }
    int pipeFds[2];
    // Both ends are non-blocking: the loop drains the pipe until it is empty, and Wake must not
    // hang on a full one.
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(listener_);
        listener_ = -1;
        return false;
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    // Cleared before the thread exists, so that a port that was stopped can be started again.
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void RawPort::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    Wake();
    // The thread polls the pipe and closes the sockets itself on its way out, so the pipe may be
    // closed only after the join.
    thread_.join();
    close(wakeRead_);
    close(wakeWrite_);
    wakeRead_ = wakeWrite_ = -1;
}

void RawPort::Wake() {
    const char byte = 1;
    // The result does not matter: a full pipe already holds a wake-up, and before Start the
    // descriptor is -1 and the write just fails. Switches set that early are picked up in the
    // loop's first turn.
    [[maybe_unused]] auto n = write(wakeWrite_, &byte, 1);
}

// The limit counts from the start of each connection and also holds for those already open: one
// that has received that much is left out of the poll set from the next turn on.
void RawPort::StallAfter(std::optional<std::uint64_t> bytes) {
    std::lock_guard lock(mutex_);
    stallAfter_ = bytes;
    Wake();
}

void RawPort::Resume() {
    StallAfter(std::nullopt);
}

void RawPort::ResetAfter(std::optional<std::uint64_t> bytes) {
    std::lock_guard lock(mutex_);
    // An open connection already past the new limit is reset when it next becomes readable, not at
    // once.
    resetAfter_ = bytes;
    Wake();
}

// Returns once the port's thread has closed or reopened the listener, so a
// client that connects after the call meets the new state.
void RawPort::Refuse(bool refuse) {
    std::unique_lock lock(mutex_);
    refuse_ = refuse;
    Wake();
    if (thread_.joinable()) {
        // The wait releases the mutex, which the serving thread needs to read refuse_ and publish
        // listening_. If the listener cannot be reopened, the call gives up after five seconds.
        changed_.wait_for(lock, std::chrono::seconds(5),
                          [&] { return listening_ != refuse_ || stopping_; });
    }
}

void RawPort::TalkBack(std::optional<std::uint64_t> bytes) {
    std::lock_guard lock(mutex_);
    // Handed out at accept, so connections already open keep the amount they started with.
    talkBack_ = bytes;
    Wake();
}

void RawPort::AnswerPjl(bool answer, std::uint32_t pages, PjlAnswerMode mode) {
    std::lock_guard lock(mutex_);
    answerPjl_ = answer;
    answerPages_ = pages;
    answerMode_ = mode;
    Wake();
}

void RawPort::ResetAfterJob(bool reset) {
    std::lock_guard lock(mutex_);
    resetAfterJob_ = reset;
    Wake();
}

void RawPort::CloseAfterEnd(std::optional<std::chrono::milliseconds> delay) {
    std::lock_guard lock(mutex_);
    // Looked up when a connection has ended and sent everything; a close time already set is not
    // changed.
    closeAfterEnd_ = delay;
    Wake();
}

std::vector<JobRecord> RawPort::jobs() const {
    std::lock_guard lock(mutex_);
    return jobs_;
}

std::uint64_t RawPort::bytesReceived() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool RawPort::WaitForJobs(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // jobs_ is not cleared by Stop or Start, so `count` is the total since the port was created,
    // not the number of new jobs. Returns false on timeout.
    return changed_.wait_for(lock, timeout, [&] { return jobs_.size() >= count; });
}

bool RawPort::WaitForBytes(std::uint64_t bytes, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return received_ >= bytes; });
}

void RawPort::Finish(Connection& c, bool reset) {
    // Closing comes first: it flushes the file, so whoever sees the job in the list can read its
    // saved bytes in full.
    CloseJob(c, reset);
    std::lock_guard lock(mutex_);
    jobs_.push_back(c.job);
    changed_.notify_all();
}

// One read of the job's bytes, within the stall and reset bounds.
void RawPort::Receive(Connection& c, std::vector<char>& buffer, std::optional<std::uint64_t> stall,
                      std::optional<std::uint64_t> reset) {
    std::uint64_t limit = buffer.size();
    for (const auto& bound : {stall, reset}) {
        if (bound) {
            // Reads no further than the nearer bound, so a job stops at the exact byte. With a
            // reset after 100000 and 65536 received, the next read takes at most 34464; at or past
            // the bound it is 0.
            limit = std::min<std::uint64_t>(limit, *bound > c.job.bytes ? *bound - c.job.bytes : 0);
        }
    }
    const ssize_t n = limit > 0 ? read(c.fd, buffer.data(), limit) : 0;
    // Nothing to read after all; the connection stays as it is for the next poll.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    if (n > 0) {
        if (c.file != nullptr) {
            std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), c.file);
        }
        if (c.answers) {
            c.reply +=
                c.answers->Received(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        }
        c.job.bytes += static_cast<std::uint64_t>(n);
        std::lock_guard lock(mutex_);
        received_ += static_cast<std::uint64_t>(n);
        changed_.notify_all();
    }
    // limit 0 only happens on the reset bound: the stall bound takes the
    // connection out of the poll set.
    const bool resetNow = reset && c.job.bytes >= *reset;
    if (n < 0 || resetNow) {
        // A read error also ends here, with an ordinary close; `complete` stays false in both
        // cases.
        Finish(c, resetNow);
    } else if (n == 0) {
        // Only the sender's side is finished. The socket stays open so that the remaining answers
        // and status text can still go out.
        c.ended = true;
        c.job.complete = true;
        if (c.answers) {
            c.reply += c.answers->Ended();
        }
    }
}

void RawPort::Run() {
    std::vector<Connection> connections;
    std::vector<char> buffer(kReadChunk);
    const std::string talk = TalkText();
    for (;;) {
        bool refuse = false;
        std::optional<std::uint64_t> stall;
        std::optional<std::uint64_t> reset;
        std::optional<std::uint64_t> talkBack;
        std::optional<std::chrono::milliseconds> closeDelay;
        bool resetAfterJob = false;
        {
            // Copies the switches in one go, so the rest of the turn works with one consistent set
            // and does not hold the mutex during poll or socket calls.
            std::lock_guard lock(mutex_);
            if (stopping_) {
                break;
            }
            refuse = refuse_;
            stall = stallAfter_;
            reset = resetAfter_;
            talkBack = talkBack_;
            closeDelay = closeAfterEnd_;
            resetAfterJob = resetAfterJob_;
        }
        if (refuse && listener_ >= 0) {
            // Connections are refused, but the port stays ours: another
            // printer starting meanwhile must not be given its number.
            reserve_ = BindSocket(nullptr);
            close(listener_);
            listener_ = -1;
        } else if (!refuse && listener_ < 0) {
            Listen(nullptr);
        }
        {
            std::lock_guard lock(mutex_);
            listening_ = listener_ >= 0;
        }
        // Lets a caller waiting in Refuse see the new listener state.
        changed_.notify_all();
        const SteadyTime now = std::chrono::steady_clock::now();
        for (auto& c : connections) {
            if (c.closeAt && *c.closeAt <= now) {
                if (resetAfterJob) {
                    // Its stack acknowledges everything it took (a delayed
                    // acknowledgement goes out now), then the reset follows.
                    const int one = 1;
                    setsockopt(c.fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof(one));
                }
                Finish(c, resetAfterJob);
            }
        }
        // Erasing moves elements, so it has to happen before pointers into the vector are
        // collected below.
        std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });

        std::vector<pollfd> fds{{wakeRead_, POLLIN, 0}};
        if (listener_ >= 0) {
            fds.push_back({listener_, POLLIN, 0});
        }
        // Slot 0 is the wake pipe and slot 1 the listener, if open; connections follow, so
        // polled[i] belongs to fds[firstConnection + i].
        const std::size_t firstConnection = fds.size();
        std::vector<Connection*> polled;
        for (auto& c : connections) {
            // A stalled printer neither reads nor talks.
            if (stall && c.job.bytes >= *stall) {
                continue;
            }
            const bool talking = c.talkLeft > 0 || !c.reply.empty();
            const short events =
                static_cast<short>((c.ended ? 0 : POLLIN) | (talking ? POLLOUT : 0));
            // An ended connection with nothing left to send only waits for its close time. Were it
            // polled anyway, a hang-up would be reported again and again and the loop would spin.
            if (events != 0) {
                fds.push_back({c.fd, events, 0});
                polled.push_back(&c);
            }
        }
        if (poll(fds.data(), fds.size(), PollTimeout(connections, now)) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[0].revents != 0) {
            char drain[64];
            while (read(wakeRead_, drain, sizeof(drain)) > 0) {
            }
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            const short revents = fds[firstConnection + i].revents;
            Connection& c = *polled[i];
            if (revents == 0) {
                continue;
            }
            // Errors and hang-ups count as writable too: the send then fails and clears what is
            // pending, so the connection can still reach its close.
            if ((revents & (POLLOUT | POLLERR | POLLHUP)) && !c.reply.empty()) {
                SendReply(c);
            }
            if ((revents & (POLLOUT | POLLERR | POLLHUP)) && c.talkLeft > 0) {
                Talk(c, talk);
            }
            if (!c.ended && (revents & (POLLIN | POLLERR | POLLHUP))) {
                Receive(c, buffer, stall, reset);
            }
            // Closed by Receive. It is erased only after this loop, since erasing here would shift
            // the connections that `polled` points to.
            if (c.fd < 0) {
                continue;
            }
            if (c.ended && c.talkLeft == 0 && c.reply.empty() && !c.closeAt) {
                // With a delay of zero the time has already come when the next turn checks it, so
                // the close follows without another poll.
                c.closeAt = closeDelay ? std::chrono::steady_clock::now() + *closeDelay : kNever;
            }
        }
        // Accepted only now: `polled` points into `connections`.
        if (listener_ >= 0 && fds.size() > 1 && fds[1].fd == listener_ && fds[1].revents != 0) {
            // Takes one connection per turn; others stay queued, and poll reports the listener
            // again at once.
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                Connection c;
                c.fd = fd;
                c.talkLeft = talkBack.value_or(0);
                char name[64];
                std::lock_guard lock(mutex_);
                // Read now: a switch made just before the client connected holds.
                if (answerPjl_) {
                    c.answers.emplace(answerPages_, answerMode_);
                }
                // The first job becomes "-job-0001.prn". The counter carries on after a restart,
                // so earlier files of this object are not overwritten.
                std::snprintf(name, sizeof(name), "-job-%04d.prn", nextJob_++);
                c.job.file = config_.outputDir / (config_.name + name);
                c.file = std::fopen(c.job.file.c_str(), "wb");
                connections.push_back(std::move(c));
            }
        }
        std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
    }
    for (auto& c : connections) {
        // Connections still open are recorded as well; `complete` is true only for those whose
        // sender had already ended its data.
        Finish(c, false);
    }
    if (listener_ >= 0) {
        close(listener_);
        listener_ = -1;
    }
    if (reserve_ >= 0) {
        close(reserve_);
        reserve_ = -1;
    }
}

} // namespace tsr::vprinter
