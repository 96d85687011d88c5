// How the pieces fit: a small sender on a worker thread drives itself by
// posting to itself, retries a refused connection with a 30-second timer in
// virtual time, waits for the write notification of its non-blocking connect
// and reports to a target on another thread.

#include "platform/runtime/SocketWatch.h"
#include "platform/runtime/WorkerThread.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace tsr {
namespace {

using namespace std::chrono_literals;

constexpr MessageId WM_GREET_START = WM_USER + 1;   // sender to itself
constexpr MessageId WM_GREET_WAITING = WM_USER + 2; // to the owner: wParam attempts so far
constexpr MessageId WM_GREET_DONE = WM_USER + 3;    // to the owner: wParam attempts
constexpr TimerId kRetryTimer = 2;

class Greeter {
public:
    Greeter(MessageLoop& loop, std::uint16_t port, TargetHandle owner)
        : port_(port), owner_(owner), target_(loop, [this](const Message& m) { onMessage(m); }) {
        target_.handle().post(WM_GREET_START);
    }
    ~Greeter() { dropSocket(); }

private:
    void onMessage(const Message& m) {
        if (m.id == WM_GREET_START) {
            connect();
        } else if (m.id == WM_TIMER && m.wParam == kRetryTimer) {
            target_.killTimer(kRetryTimer);
            target_.handle().post(WM_GREET_START);
        } else if (auto notice = ReadSocketNotice(m)) {
            if (notice->event == SocketEvent::Writable) {
                ::send(fd_, "hello", 5, MSG_NOSIGNAL);
                owner_.post(WM_GREET_DONE, attempts_);
            } else if (notice->event == SocketEvent::Closed) {
                dropSocket();
                target_.setTimer(kRetryTimer, 30s);
                owner_.post(WM_GREET_WAITING, attempts_);
            }
        }
    }

    void connect() {
        ++attempts_;
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port_);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr); // EINPROGRESS
        watch_ = SocketWatch(target_, fd_);
    }

    void dropSocket() {
        watch_.stop();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    std::uint16_t port_;
    TargetHandle owner_;
    MessageTarget target_;
    SocketWatch watch_;
    int fd_ = -1;
    WParam attempts_ = 0;
};

TEST(StateMachineExample, RetriesInVirtualTimeAndSendsAfterTheConnectCompletes) {
    // A bound socket refuses connections until it listens: a printer still asleep.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);

    MessageLoop loop;
    std::optional<Message> last;
    MessageTarget owner(loop, [&](const Message& m) { last = m; });
    auto lastIs = [&](MessageId id) { return [&, id] { return last && last->id == id; }; };

    ManualClock clock;
    WorkerThread worker(clock);
    worker.start([&, port = ntohs(addr.sin_port), to = owner.handle()](MessageLoop& workerLoop) {
        Greeter greeter(workerLoop, port, to);
        workerLoop.run();
    });

    ASSERT_TRUE(loop.runUntil(lastIs(WM_GREET_WAITING), 10s));
    EXPECT_EQ(last->wParam, 1u);

    ASSERT_EQ(::listen(server, 1), 0);
    clock.advance(29s);
    EXPECT_FALSE(loop.runUntil(lastIs(WM_GREET_DONE), 50ms));
    clock.advance(1s);
    ASSERT_TRUE(loop.runUntil(lastIs(WM_GREET_DONE), 10s));
    EXPECT_EQ(last->wParam, 2u);

    const int peer = ::accept(server, nullptr, nullptr);
    char buffer[8] = {};
    EXPECT_EQ(::recv(peer, buffer, 5, MSG_WAITALL), 5);
    EXPECT_EQ(std::string(buffer), "hello");
    ::close(peer);
    ::close(server);
}

} // namespace
} // namespace tsr
