#include "print/link/RawSocket.h"

#include "print/PrintMessages.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tsr {
namespace {

constexpr std::size_t kReadChunk = 4096;
// Per notice or block: a printer that talks without pause cannot hold the
// thread; the loop notices again while unread data remains.
constexpr std::size_t kDrainPerCall = 64 * 1024;

// A refused or unreachable port answers within a round trip; waiting that
// long for the outcome makes such a printer a failed open, not a late error.
constexpr int kConnectOutcomeWaitMs = 1000;

// True when the connection is made or still under way after the wait.
bool ConnectNotFailed(int fd) {
    pollfd watched{fd, POLLOUT, 0};
    int ready = 0;
    do {
        ready = poll(&watched, 1, kConnectOutcomeWaitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
        return ready == 0;
    }
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

} // namespace

CRawSocket::CRawSocket(MessageLoop& loop, TargetHandle notify, int fileIndex,
                       const TransportSettings& settings)
    : notify_(notify), fileIndex_(fileIndex), pause_(settings.blockPause), sleep_(settings.sleep),
      events_(loop, [this](const Message& m) { OnMessage(m); }) {}

CRawSocket::~CRawSocket() {
    Close();
}

void CRawSocket::Abort() {
    if (fd_ >= 0) {
        const linger reset{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    Close();
}

void CRawSocket::Close() {
    watch_.stop();
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

bool CRawSocket::Connect(std::uint16_t port, std::string_view host) {
    Close();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string hostText(host);
    const std::string portText = std::to_string(port);
    if (getaddrinfo(hostText.c_str(), portText.c_str(), &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    bool started = false;
    if (fd_ >= 0) {
        started = connect(fd_, found->ai_addr, found->ai_addrlen) == 0 ||
                  (errno == EINPROGRESS && ConnectNotFailed(fd_));
    }
    freeaddrinfo(found);
    if (!started) {
        Close();
        return false;
    }
    // The first writable notice announces the established connection.
    watch_ = SocketWatch(events_, fd_, ReadNotices::On);
    busy_ = error_ = lastSent_ = endMarked_ = taken_ = abrupt_ = unread_ = false;
    carriedLength_ = carriedSent_ = 0;
    answers_.reset();
    return true;
}

void CRawSocket::WatchJob(const PjlJobWatch& watch) {
    answers_.emplace(watch);
}

JobReport CRawSocket::Report() const {
    JobReport report;
    report.delivered = taken_ || (!error_ && AllAcknowledged());
    report.endedAbruptly = abrupt_;
    if (answers_) {
        report.printerCancelled = answers_->cancelled();
        report.printedPages = answers_->printedPages();
    }
    return report;
}

// SIOCOUTQ counts what the peer has not acknowledged, our end-of-data mark
// (one sequence number) included: a printer that resets before its stack
// acknowledged that mark may still have every byte of the job.
bool CRawSocket::AllAcknowledged() const {
    int unacknowledged = 0;
    return fd_ >= 0 && lastSent_ && ioctl(fd_, SIOCOUTQ, &unacknowledged) == 0 &&
           unacknowledged <= (endMarked_ ? 1 : 0);
}

bool CRawSocket::SendBlock(const void* data, std::size_t length, JobBlock block) {
    if (lastSent_) {
        return JobTaken();
    }
    if (unread_ && fd_ >= 0 && !error_) {
        DrainAndSettle();
    }
    bool ok = Send(static_cast<const std::uint8_t*>(data), length);
    if (ok && block == JobBlock::Last) {
        // The printer sees the end of the job as our end of data, never as a
        // reset; its closing side tells when it has taken the job.
        lastSent_ = true;
        endMarked_ = shutdown(fd_, SHUT_WR) == 0;
        if (!endMarked_) {
            Failed();
        }
        ok = JobTaken();
    }
    if (pause_.count() > 0) {
        sleep_(pause_);
    }
    return ok;
}

bool CRawSocket::Send(const std::uint8_t* bytes, std::size_t length) {
    std::size_t sent = carriedLength_ == length ? carriedSent_ : 0;
    carriedLength_ = carriedSent_ = 0;
    bool ok = fd_ >= 0 && !error_;
    error_ = error_ || !ok;
    while (ok && sent < length) {
        const ssize_t n = send(fd_, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            busy_ = true;
            carriedLength_ = length;
            carriedSent_ = sent;
            watch_.notifyWhenWritable();
            ok = false;
        } else if (errno != EINTR) {
            Failed();
            ok = false;
        }
    }
    if (ok) {
        busy_ = false;
    }
    return ok;
}

// After the last block: busy until the printer has taken the job.
bool CRawSocket::JobTaken() {
    if (!error_ && !taken_) {
        DrainAndSettle();
    }
    // A printer that reported the job's end has nothing more to do with it,
    // whether it closes or not.
    if (!error_ && answers_ && answers_->ended()) {
        taken_ = true;
    }
    busy_ = !error_ && !taken_;
    return taken_ && !error_;
}

CRawSocket::Drained CRawSocket::Drain(std::size_t limit) {
    if (fd_ < 0) {
        return Drained::Failed;
    }
    std::array<char, kReadChunk> scratch;
    for (std::size_t got = 0; got < limit;) {
        const ssize_t n =
            recv(fd_, scratch.data(), std::min(scratch.size(), limit - got), MSG_DONTWAIT);
        if (n > 0) {
            if (answers_) {
                answers_->Feed(std::string_view(scratch.data(), static_cast<std::size_t>(n)));
            }
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return Drained::Ended;
        } else if (errno != EINTR) {
            return errno == EAGAIN || errno == EWOULDBLOCK ? Drained::Idle : Drained::Failed;
        }
    }
    return Drained::Idle;
}

// Outside a socket notice a read tells the whole truth: a reset shows as a
// failed read, so an end of data is the printer closing in order.
void CRawSocket::DrainAndSettle() {
    unread_ = false;
    switch (Drain(kDrainPerCall)) {
    case Drained::Ended:
        PeerEnded(0);
        break;
    case Drained::Failed:
        Failed();
        break;
    case Drained::Idle:
        break;
    }
}

// The printer's side has ended: in order (`error` 0) or by a failure. An
// orderly close after the last block means the printer has the whole job; a
// failure may still leave it the printer's (Failed).
void CRawSocket::PeerEnded(int error) {
    if (error_ || taken_) {
        return;
    }
    if (error != 0 || !lastSent_) {
        Failed();
        return;
    }
    // What is left is bounded by the receive buffer: the printer sends no more.
    if (Drain(std::numeric_limits<std::size_t>::max()) == Drained::Failed) {
        Failed();
        return;
    }
    if (answers_) {
        answers_->End();
    }
    taken_ = true;
    busy_ = false;
}

// A reset once the printer's stack has every byte of the job loses nothing:
// the job is the printer's, and sending it again would print it twice.
void CRawSocket::Failed() {
    busy_ = false;
    if (taken_) {
        return;
    }
    if (AllAcknowledged()) {
        taken_ = abrupt_ = true;
        return;
    }
    error_ = true;
}

void CRawSocket::OnMessage(const Message& message) {
    const auto notice = ReadSocketNotice(message);
    if (!notice || notice->fd != fd_) {
        return;
    }
    const bool settled = error_ || taken_;
    switch (notice->event) {
    case SocketEvent::Writable:
        notify_.post(WM_PRN_READY, static_cast<WParam>(fileIndex_));
        return;
    case SocketEvent::Readable:
        // The watch may have taken a reset's error already, so an end of data
        // read here proves nothing: the closed notice that follows decides.
        if (Drain(kDrainPerCall) == Drained::Failed) {
            Failed();
        } else if (lastSent_ && answers_ && answers_->ended()) {
            taken_ = true;
            busy_ = false;
        }
        unread_ = true;
        break;
    case SocketEvent::Closed:
        PeerEnded(notice->error);
        break;
    }
    // A sender waiting on a block (the last one, or one refused as busy), or
    // on a connection that failed after the outcome wait, learns it at once.
    if (!settled && (error_ || taken_)) {
        notify_.post(WM_PRN_READY, static_cast<WParam>(fileIndex_));
    }
}

} // namespace tsr
