// Socket readiness as messages, against real loopback sockets.

#include "platform/runtime/SocketWatch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace tsr {
namespace {

using namespace std::chrono_literals;

// Runs SocketWatch on real non-blocking TCP connections over loopback and checks what it
// announces. The watch turns the state of a descriptor into messages for the fixture's target,
// whose handler decodes them and appends them to notices while the test runs the loop. Tests start
// a connect, put a watch on the client and wait until enough notices have gathered. Fd closes its
// descriptor when it goes out of scope; the client Fd is declared before its watch, so the watch
// is destroyed first, while the descriptor is still open.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        // A negative value means nothing is owned, so a failed socket() or accept4() result can be
        // stored without a close. A plain reset() leaves -1 behind, which keeps the destructor
        // from closing a number that may belong to another socket by then.
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Port and address are stored in network byte order. Port 0 asks bind() to pick a free port.
sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// A TCP socket bound to a free loopback port; it refuses connections until listen().
struct Server {
    Fd socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    std::uint16_t port = 0;
    Server() {
        sockaddr_in addr = Loopback(0);
        EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // The kernel chose the port at bind(), so it has to be read back before a client can
        // connect to it.
        socklen_t len = sizeof addr;
        ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    void listen() { EXPECT_EQ(::listen(socket.get(), 4), 0); }
    // Blocks until a connection is there. The caller owns the returned descriptor, which is in
    // blocking mode.
    int accept() { return ::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC); }
};

// Starts a non-blocking connect; EINPROGRESS counts as started.
int ConnectNonBlocking(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in addr = Loopback(port);
    // On a non-blocking socket connect() usually returns -1 with EINPROGRESS and completes later.
    // Other errors fail the test, but the descriptor is still returned so that the caller closes
    // it.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
        errno != EINPROGRESS) {
        ADD_FAILURE() << "connect: " << errno;
    }
    return fd;
}

class SocketWatchTest : public ::testing::Test {
protected:
    MessageLoop loop;
    std::vector<SocketNotice> notices;
    // Declared after loop and notices, which its handler uses, so it is destroyed before them.
    MessageTarget target{loop, [this](const Message& m) {
                             if (auto notice = ReadSocketNotice(m))
                                 notices.push_back(*notice);
                         }};
    Server server;

    // The count is the total since the test began, not the number of new notices. The ten seconds
    // are reached only when a notice fails to come.
    bool waitForNotices(std::size_t count) {
        return loop.runUntil([&] { return notices.size() >= count; }, 10000ms);
    }
};

TEST_F(SocketWatchTest, CompletedConnectIsAnnouncedOnceAsWritable) {
    server.listen();
    Fd client(ConnectNonBlocking(server.port));
    SocketWatch watch(target, client.get());
    ASSERT_TRUE(waitForNotices(1));
    EXPECT_EQ(notices[0].event, SocketEvent::Writable);
    EXPECT_EQ(notices[0].fd, client.get());
    // A condition that never holds keeps the loop running for the full 50 ms, time enough for an
    // unwanted second notice to show up.
    loop.runUntil([] { return false; }, 50ms);
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_TRUE(watch.isWatching());
}

TEST_F(SocketWatchTest, WritableAgainAfterWouldBlockOnceThePeerReads) {
    server.listen();
    Fd client(ConnectNonBlocking(server.port));
    SocketWatch watch(target, client.get());
    ASSERT_TRUE(waitForNotices(1));
    Fd peer(server.accept());

    std::vector<char> block(65536, 'x');
    // Nobody reads yet, so the buffers on both sides fill up until send() fails instead of
    // blocking. The errno check must follow at once, before another call can overwrite it.
    while (::send(client.get(), block.data(), block.size(), MSG_NOSIGNAL) > 0) {
    }
    ASSERT_EQ(errno, EAGAIN);
    watch.notifyWhenWritable();
    loop.runUntil([] { return false; }, 50ms);
    EXPECT_EQ(notices.size(), 1u); // still full: nothing announced

    ::fcntl(peer.get(), F_SETFL, O_NONBLOCK);
    // The condition itself drains the peer, on the same thread that runs the loop. That is why the
    // peer was made non-blocking: a blocking recv() on an empty socket would stop the loop and the
    // awaited notice with it.
    EXPECT_TRUE(loop.runUntil(
        [&] {
            while (::recv(peer.get(), block.data(), block.size(), 0) > 0) {
            }
            return notices.size() >= 2;
        },
        10000ms));
    EXPECT_EQ(notices[1].event, SocketEvent::Writable);
}

TEST_F(SocketWatchTest, RefusedConnectIsAnnouncedAsClosedWithTheError) {
    Fd client(ConnectNonBlocking(server.port)); // bound, not listening
    SocketWatch watch(target, client.get());
    ASSERT_TRUE(waitForNotices(1));
    EXPECT_EQ(notices[0].event, SocketEvent::Closed);
    EXPECT_EQ(notices[0].error, ECONNREFUSED);
    EXPECT_FALSE(watch.isWatching());
    loop.runUntil([] { return false; }, 50ms);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(SocketWatchTest, ReadNoticesThenClosedWhenThePeerEnds) {
    server.listen();
    Fd client(ConnectNonBlocking(server.port));
    SocketWatch watch(target, client.get(), ReadNotices::On);
    ASSERT_TRUE(waitForNotices(1)); // writable
    Fd peer(server.accept());

    ASSERT_EQ(::send(peer.get(), "hi", 2, MSG_NOSIGNAL), 2);
    ASSERT_TRUE(waitForNotices(2));
    EXPECT_EQ(notices[1].event, SocketEvent::Readable);
    char buffer[8];
    // Takes both bytes, so that no unread data is left when the peer closes.
    EXPECT_EQ(::recv(client.get(), buffer, sizeof buffer, 0), 2);

    peer.reset();
    // Looks at the last notice instead of a count, since further Readable notices may come before
    // Closed. Error 0 then marks an orderly end, unlike the refused connect.
    ASSERT_TRUE(loop.runUntil(
        [&] { return !notices.empty() && notices.back().event == SocketEvent::Closed; }, 10000ms));
    EXPECT_EQ(notices.back().error, 0);
    EXPECT_FALSE(watch.isWatching());
}

TEST_F(SocketWatchTest, PeerCloseIsAnnouncedWithoutReadNotices) {
    server.listen();
    Fd client(ConnectNonBlocking(server.port));
    SocketWatch watch(target, client.get());
    ASSERT_TRUE(waitForNotices(1));
    // The temporary takes over the accepted connection and closes it at once.
    Fd(server.accept()).reset();
    ASSERT_TRUE(waitForNotices(2));
    EXPECT_EQ(notices[1].event, SocketEvent::Closed);
}

TEST_F(SocketWatchTest, StoppedOrMovedWatchesBehave) {
    server.listen();
    Fd client(ConnectNonBlocking(server.port));
    SocketWatch first(target, client.get());
    SocketWatch moved = std::move(first);
    EXPECT_FALSE(first.isWatching());
    EXPECT_TRUE(moved.isWatching());
    // The loop has not run since the watch was made, so even a connect that has already completed
    // must stay unannounced after stop().
    moved.stop();
    loop.runUntil([] { return false; }, 50ms);
    EXPECT_TRUE(notices.empty());

    SocketWatch again(target, client.get());
    target.close(); // closing the target ends its watches
    loop.runUntil([] { return false; }, 50ms);
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(again.isWatching());
}

TEST(ReadSocketNotice, IgnoresOtherMessages) {
    EXPECT_FALSE(ReadSocketNotice(Message{WM_USER, 3, 1}));
    // The right message id is not enough: with 9 as its last value the message still gives no
    // notice.
    EXPECT_FALSE(ReadSocketNotice(Message{WM_SOCKET_NOTIFY, 3, 9}));
}

} // namespace
} // namespace tsr
