#include "print/RawSocket.h"

#include "print/PrintMessages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace tsr {

namespace {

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

void CRawSocket::Close() {
    watch_.stop();
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

void CRawSocket::Abort() {
    if (fd_ >= 0) {
        const linger reset{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    Close();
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
    watch_ = SocketWatch(events_, fd_);
    busy_ = false;
    error_ = false;
    connected_ = false;
    carriedLength_ = carriedSent_ = 0;
    return true;
}

bool CRawSocket::SendBlock(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t sent = carriedLength_ == length ? carriedSent_ : 0;
    carriedLength_ = carriedSent_ = 0;
    bool ok = fd_ >= 0 && !error_;
    error_ = !ok;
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
            error_ = true;
            ok = false;
        }
    }
    if (ok) {
        busy_ = false;
    }
    sleep_(pause_);
    return ok;
}

void CRawSocket::OnMessage(const Message& message) {
    const auto notice = ReadSocketNotice(message);
    if (!notice || notice->fd != fd_) {
        return;
    }
    if (notice->event == SocketEvent::Writable) {
        connected_ = true;
        notify_.post(WM_PRN_READY, static_cast<WParam>(fileIndex_));
    } else if (notice->event == SocketEvent::Closed && !connected_) {
        // The connection failed after the outcome wait: the sender learns it
        // from the next block at once instead of waiting for a ready message
        // that never comes.
        error_ = true;
        notify_.post(WM_PRN_READY, static_cast<WParam>(fileIndex_));
    }
}

} // namespace tsr
