#include "print/RawSocket.h"

#include "print/PrintMessages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace tsr {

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
        started = connect(fd_, found->ai_addr, found->ai_addrlen) == 0 || errno == EINPROGRESS;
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
    carriedLength_ = carriedSent_ = 0;
    return true;
}

bool CRawSocket::SendBlock(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t sent = carriedLength_ == length ? carriedSent_ : 0;
    carriedLength_ = carriedSent_ = 0;
    bool ok = fd_ >= 0;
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
    if (notice && notice->fd == fd_ && notice->event == SocketEvent::Writable) {
        notify_.post(WM_PRN_READY, static_cast<WParam>(fileIndex_));
    }
}

} // namespace tsr
