#pragma once
// Socket readiness delivered as messages, the way an asynchronous socket
// announces connect, send, receive and close.
//
// A SocketWatch makes the loop of a MessageTarget watch one socket (the fd
// stays the caller's: the watch never reads, writes or closes it, and the fd
// must stay open while watched). The target receives WM_SOCKET_NOTIFY with
// wParam = fd; ReadSocketNotice decodes it:
// - Writable: the socket can take data. Sent once when watching starts and
//   the socket is writable (a non-blocking connect has completed), then only
//   after notifyWhenWritable() (call it when a send gave EAGAIN).
// - Readable: data (or the peer's end of data) waits; only when asked for,
//   and again on every loop pass while unread data remains.
// - Closed: the connection ended or failed (error = errno value, e.g.
//   ECONNREFUSED for a failed connect; 0 when the peer closed in order). Last
//   notice of the watch.
//
// Threads: the owner thread of the target's loop only.

#include "platform/runtime/MessageLoop.h"

#include <cstdint>
#include <optional>

namespace tsr {

enum class SocketEvent : std::uint8_t { Writable = 1, Readable = 2, Closed = 3 };

struct SocketNotice {
    int fd = -1;
    SocketEvent event = SocketEvent::Closed;
    int error = 0;
};

// The notice a WM_SOCKET_NOTIFY message carries; nothing for other messages.
std::optional<SocketNotice> ReadSocketNotice(const Message& message);

enum class ReadNotices { Off, On };

class SocketWatch {
public:
    SocketWatch() = default;
    SocketWatch(MessageTarget& target, int fd, ReadNotices reads = ReadNotices::Off);
    ~SocketWatch();
    SocketWatch(SocketWatch&& other) noexcept;
    SocketWatch& operator=(SocketWatch&& other) noexcept;

    // Ask for one more Writable notice.
    void notifyWhenWritable();
    // Stop watching; no notice of this watch is dispatched afterwards.
    void stop();
    bool isWatching() const;

private:
    std::shared_ptr<detail::LoopCore> core_;
    std::uint64_t key_ = 0;
};

} // namespace tsr
