// tessera against CUPS servers it cannot use: nothing listening, a server
// that accepts and stays silent, one that trickles its answer, one that
// answers with something that is no HTTP. The request time is cut to one
// second here; each run ends by itself and names the server and what went
// wrong.

#include "TesseraRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;

// An HTTP server on 127.0.0.1 that takes each request and answers it badly.
class BadCupsServer {
public:
    enum class Mode { Silent, Trickle, Garbage };

    explicit BadCupsServer(Mode mode) : mode_(mode) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), length) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
            return;
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~BadCupsServer() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (listener_ >= 0) {
            close(listener_);
        }
    }
    BadCupsServer(const BadCupsServer&) = delete;
    BadCupsServer& operator=(const BadCupsServer&) = delete;

    std::uint16_t port() const { return port_; }

private:
    // Waits up to 100 ms for `fd` to become readable; false once stopped.
    bool Readable(int fd, bool& ready) const {
        pollfd p{fd, POLLIN, 0};
        ready = poll(&p, 1, 100) > 0;
        return !stop_;
    }

    void Serve() {
        bool ready = false;
        while (Readable(listener_, ready)) {
            if (!ready) {
                continue;
            }
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                Answer(client);
                close(client);
            }
        }
    }

    void Answer(int client) {
        // The request's head; its IPP body is left unread.
        std::string head;
        bool ready = false;
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!Readable(client, ready)) {
                return;
            }
            char buffer[512];
            const ssize_t got = ready ? recv(client, buffer, sizeof buffer, 0) : 0;
            if (ready && got <= 0) {
                return;
            }
            head.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        }
        switch (mode_) {
        case Mode::Silent:
            while (Readable(client, ready)) {
                char buffer[512];
                if (ready && recv(client, buffer, sizeof buffer, 0) <= 0) {
                    return;
                }
            }
            return;
        case Mode::Garbage:
            Send(client, "this is no HTTP\r\n\r\n");
            return;
        case Mode::Trickle:
            Trickle(client);
            return;
        }
    }

    // An IPP answer that never ends, one byte every 100 ms, each its own chunk.
    void Trickle(int client) {
        if (!Send(client, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n")) {
            return;
        }
        // Version 2.0, status OK, request 1, operation attributes, then one
        // charset attribute whose value never ends.
        std::string ipp("\x02\x00\x00\x00\x00\x00\x00\x01\x01\x47\x00\x12", 12);
        ipp += "attributes-charset";
        ipp += "\xFF\xFF";
        for (std::size_t i = 0; !stop_; ++i) {
            const char byte = i < ipp.size() ? ipp[i] : 'a';
            if (!Send(client, "1\r\n" + std::string(1, byte) + "\r\n")) {
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
    }

    static bool Send(int client, const std::string& text) {
        return send(client, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }

    Mode mode_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(TesseraCupsServer, UnusableServerIsNamedWithWhatWentWrong) {
    test::TesseraInstall t;
    t.SetEnv("TSR_CUPS_TIMEOUT_MS", "1000");
    const std::string pdf = t.install.write("docs/a.pdf", "%PDF-1.4\nhello\n").string();
    using Mode = BadCupsServer::Mode;
    const struct {
        std::optional<Mode> mode; // none: nothing listens
        std::string why;
    } cases[] = {
        {std::nullopt, "cannot connect: "},
        {Mode::Silent, "no complete answer within 1 s"},
        {Mode::Trickle, "no complete answer within 1 s"},
        {Mode::Garbage, "its answer is not IPP over HTTP"},
    };
    for (const auto& c : cases) {
        std::optional<BadCupsServer> server;
        std::uint16_t port = test::FreeTcpPort();
        if (c.mode) {
            server.emplace(*c.mode);
            port = server->port();
        }
        ASSERT_NE(port, 0);
        const std::string name = "127.0.0.1:" + std::to_string(port);
        SCOPED_TRACE(name + " " + c.why);
        t.SetEnv("CUPS_SERVER", name);
        const test::ProgramRun run =
            t.Tessera({"print", "--json", "--printer", "myqueue", pdf}, 30s);
        ASSERT_TRUE(run.ended) << "held by the server: " << run.err;
        EXPECT_EQ(run.exitCode, 4) << run.err;
        EXPECT_NE(run.err.find("queue myqueue: the CUPS server " + name + ": " + c.why),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out.rfind("{\"error\":{\"code\":4,\"message\":\"queue myqueue: ", 0), 0u)
            << run.out;
    }
}

} // namespace
} // namespace tsr
