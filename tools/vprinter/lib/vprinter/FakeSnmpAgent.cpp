/*
 * Answers SNMP GET and GETNEXT datagrams from in-memory tables, playing several devices from one
 * background thread. Start() binds a UDP socket per distinct address and launches the thread;
 * Run() polls the sockets and passes datagrams to Serve(), which logs them and builds replies
 * through Answers(), Response() and Encode(). Replies leave at once or wait in a queue that
 * SendDueAnswers() empties. While the thread runs, the mutex guards devices, request log and
 * queue; the socket map changes only while no thread runs. Stop() wakes and joins the thread
 * before closing anything.
 */
#include "vprinter/FakeSnmpAgent.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tsr::test {
namespace {

// Low byte first: 0x01020304 is appended as 04 03 02 01. Integers and object identifier parts are
// kept in this form in the table.
void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

Oid ParseOid(std::string_view text) {
    Oid oid;
    OidFromText(text, oid);
    return oid;
}

sockaddr_in SocketAddress(const std::string& address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    return sa;
}

std::string Describe(const sockaddr_in& sa) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(sa.sin_port));
}

// Community and request id are echoed so that the client can match the reply. Variables are
// answered in order until the first one that has no entry.
SnmpPdu Response(const FakeSnmpDevice& device, const SnmpPdu& request) {
    SnmpPdu reply;
    reply.type = kPduGetResponse;
    reply.community = request.community;
    reply.requestId = request.requestId;
    for (std::size_t i = 0; i < request.variables.size(); ++i) {
        const Oid& name = request.variables[i].name;
        const auto found = request.type == kPduGetRequest       ? device.table.find(name)
                           : device.mode == ReplyMode::Circling ? device.table.begin()
                                                                : device.table.upper_bound(name);
        if (found == device.table.end()) {
            // SNMPv1 answers a missing name with the request's own variables.
            reply.errorStatus = kSnmpNoSuchName;
            // The index counts from 1, so a missing third variable gives 3. The answers already
            // gathered for the first two are replaced by the request's variables.
            reply.errorIndex = static_cast<std::int32_t>(i + 1);
            reply.variables = request.variables;
            break;
        }
        SnmpVarBind& var = reply.variables.emplace_back();
        var.name = found->first;
        var.type = found->second.type;
        var.value = found->second.bytes;
        var.valueLength = static_cast<std::int32_t>(var.value.size());
    }
    // Comes after the loop so that an error set on the device also overrides a missing name; the
    // variables stay as they are.
    if (device.errorStatus != 0) {
        reply.errorStatus = device.errorStatus;
        reply.errorIndex = device.errorIndex;
    }
    return reply;
}

// The buffer starts at the largest packet size and is cut to the length EncodePdu() reports. A
// reply that cannot be encoded gives nullopt, and the caller then sends nothing for it.
std::optional<std::vector<std::uint8_t>> Encode(const SnmpPdu& pdu, bool wrongVersion) {
    std::vector<std::uint8_t> bytes(kMaxPacket);
    std::size_t n = 0;
    if (EncodePdu(pdu, bytes, n) != SnmpError::None) {
        return std::nullopt;
    }
    bytes.resize(n);
    if (wrongVersion) {
        // Bytes 4 and 5 are the INTEGER's tag and length, so byte 6 is its only content byte.
        // SNMPv1 is written as 0 there, and 1 means SNMPv2c.
        bytes[6] = 1; // the version INTEGER's content behind the four-byte message header
    }
    return bytes;
}

// The datagrams `device` sends for `request`, in order.
std::vector<std::vector<std::uint8_t>> Answers(const FakeSnmpDevice& device,
                                               const SnmpPdu& request) {
    // An empty community on the device accepts any request. Request types other than GET and
    // GETNEXT get no answer at all.
    if (device.mode == ReplyMode::Silent ||
        (!device.community.empty() && request.community != device.community) ||
        (request.type != kPduGetRequest && request.type != kPduGetNextRequest)) {
        return {};
    }
    SnmpPdu reply = Response(device, request);
    std::vector<std::vector<std::uint8_t>> out;
    const auto add = [&](const SnmpPdu& pdu) {
        if (auto bytes = Encode(pdu, device.mode == ReplyMode::WrongVersion)) {
            out.push_back(std::move(*bytes));
        }
    };
    if (device.mode == ReplyMode::WrongRequestId || device.mode == ReplyMode::ForgedThenReal) {
        SnmpPdu forged = reply;
        // XOR with a nonzero constant always changes the id: 1 becomes 0x2A4. ForgedThenReal sends
        // this reply and then the true one, while WrongRequestId sends only this one.
        forged.requestId ^= 0x2A5;
        add(forged);
    }
    if (device.mode != ReplyMode::WrongRequestId) {
        add(reply);
    }
    if (device.mode == ReplyMode::Twice) {
        add(reply);
    }
    return out;
}

} // namespace

SnmpValue SnmpValue::Integer(std::int32_t value) {
    SnmpValue v{kTagInteger, {}};
    // The cast keeps the bit pattern, so negative numbers are stored in two's complement: -2
    // becomes FE FF FF FF.
    PutLe32(v.bytes, static_cast<std::uint32_t>(value));
    return v;
}

SnmpValue SnmpValue::Unsigned(std::uint8_t type, std::uint32_t value) {
    SnmpValue v{type, {}};
    PutLe32(v.bytes, value);
    return v;
}

SnmpValue SnmpValue::Text(std::string_view text) {
    return {kTagOctetString, std::vector<std::uint8_t>(text.begin(), text.end())};
}

// Four bytes for each part of the identifier, so "1.3.6" takes 12 bytes. This is the table's form,
// not the packed one used in a packet.
SnmpValue SnmpValue::ObjectId(std::string_view dotted) {
    SnmpValue v{kTagOid, {}};
    for (const std::uint32_t s : ParseOid(dotted)) {
        PutLe32(v.bytes, s);
    }
    return v;
}

// The octets stay in written order; unlike the integers above, they are not turned round.
SnmpValue SnmpValue::Ip(const Ipv4Address& address) {
    return {kTagIpAddress, std::vector<std::uint8_t>(address.begin(), address.end())};
}

// Replaces a value already set under the same name. Returning the device allows calls to be
// chained.
FakeSnmpDevice& FakeSnmpDevice::Set(std::string_view oid, SnmpValue value) {
    table[ParseOid(oid)] = std::move(value);
    return *this;
}

FakeSnmpDevice& FakeSnmpDevice::Remove(std::string_view oid) {
    table.erase(ParseOid(oid));
    return *this;
}

// Held through a unique_ptr, so its address stays the same for the thread, which works on a plain
// pointer to it.
struct FakeSnmpAgent::State {
    mutable std::mutex mutex;
    std::vector<FakeSnmpDevice> devices;
    std::map<std::string, std::vector<ReceivedRequest>> requests; // by device address
    std::map<std::string, int> sockets;                           // by bound address
    std::uint16_t port = 0;
    std::string error;
    int wake = -1;
    std::thread thread;
    // Late answers, sent by the serving thread when they fall due.
    struct Delayed {
        // Measured on the steady clock, so a change of the system time neither holds back nor
        // hurries an answer.
        std::chrono::steady_clock::time_point due;
        // Borrowed from the socket map, not owned. Stop() therefore empties the queue along with
        // closing the sockets.
        int fd = -1;
        sockaddr_in to{};
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Delayed> delayed;

    void CloseSockets() {
        for (auto& [address, fd] : sockets) {
            close(fd);
        }
        sockets.clear();
    }

    // Binds every address to `port` (0: a free one). False with errno set.
    bool Bind(const std::set<std::string>& addresses, std::uint16_t wanted) {
        // Reset on each call, so a retry with 0 asks for a new free port and does not reuse the
        // one that failed.
        port = wanted;
        for (const std::string& address : addresses) {
            // Non-blocking because poll() may report a datagram that is then dropped; a blocking
            // read would hang the thread and with it Stop().
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in sa = SocketAddress(address, port);
            const int on = 1;
            if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
                bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
                // The calls that follow may change errno, and Start() decides by it whether to try
                // again.
                const int saved = errno;
                error = "cannot bind " + address + ":" + std::to_string(port) + ": " +
                        std::strerror(saved);
                if (fd >= 0) {
                    close(fd);
                }
                CloseSockets();
                errno = saved;
                return false;
            }
            if (port == 0) {
                socklen_t len = sizeof sa;
                getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
                port = ntohs(sa.sin_port);
            }
            sockets[address] = fd;
        }
        return true;
    }

    void Serve(const std::string& boundAddress, int fd) {
        // Larger than any UDP datagram, so nothing is cut off.
        std::vector<std::uint8_t> buffer(65536);
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n =
            recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) {
            return;
        }
        SnmpPdu request;
        const bool decoded = DecodeMessage({buffer.data(), static_cast<std::size_t>(n)},
                                           Ipv4Address{}, request) == SnmpError::None;

        std::vector<std::pair<int, std::vector<std::uint8_t>>> sends;
        {
            std::lock_guard lock(mutex);
            for (const FakeSnmpDevice& device : devices) {
                // One datagram to a broadcast address reaches every device that lists it, and each
                // of them answers for itself.
                const bool viaBroadcast =
                    !device.broadcast.empty() && device.broadcast == boundAddress;
                if (!decoded || (device.address != boundAddress && !viaBroadcast)) {
                    continue;
                }
                // Logged before an answer is worked out, so requests to a silent device or with
                // the wrong community count too. Datagrams that do not decode are not logged.
                requests[device.address].push_back({Describe(from), viaBroadcast, request});
                // The answer leaves through the socket bound to this address. sockets.at() throws
                // for one that Start() did not bind, so Change() must not give a device a new
                // address.
                const std::string& source =
                    device.mode == ReplyMode::OtherAddress ? device.otherAddress : device.address;
                for (auto& bytes : Answers(device, request)) {
                    if (device.replyDelay.count() > 0) {
                        delayed.push_back({std::chrono::steady_clock::now() + device.replyDelay,
                                           sockets.at(source), from, std::move(bytes)});
                    } else {
                        sends.emplace_back(sockets.at(source), std::move(bytes));
                    }
                }
            }
        }
        // Sent after the lock is released, so Change() and Requests() do not have to wait for the
        // network.
        for (const auto& [out, bytes] : sends) {
            sendto(out, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                   sizeof from);
        }
    }

    // Sends the late answers that are due; returns the poll time-out until
    // the next one (-1: none waiting).
    int SendDueAnswers() {
        const auto now = std::chrono::steady_clock::now();
        std::vector<Delayed> due;
        int wait = -1;
        {
            std::lock_guard lock(mutex);
            for (auto it = delayed.begin(); it != delayed.end();) {
                if (it->due <= now) {
                    due.push_back(std::move(*it));
                    it = delayed.erase(it);
                    continue;
                }
                // Rounded up: an answer due in 0.4 ms would otherwise give a time-out of 0, and
                // the loop would spin until it was due. With answers due in 12.3 and 40 ms the
                // result is 13.
                const auto ms = std::chrono::ceil<std::chrono::milliseconds>(it->due - now);
                wait = wait < 0 ? static_cast<int>(ms.count())
                                : std::min(wait, static_cast<int>(ms.count()));
                ++it;
            }
        }
        for (const Delayed& d : due) {
            sendto(d.fd, d.bytes.data(), d.bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to);
        }
        return wait;
    }

    void Run() {
        for (;;) {
            std::vector<pollfd> fds{{wake, POLLIN, 0}};
            // Runs parallel to fds; the empty name stands for the wake descriptor, so that index i
            // means the same socket in both.
            std::vector<std::string> names{""};
            {
                std::lock_guard lock(mutex);
                for (const auto& [address, fd] : sockets) {
                    fds.push_back({fd, POLLIN, 0});
                    names.push_back(address);
                }
            }
            // The time-out is worked out as an argument, so answers that are due go out before
            // each wait. An interrupted wait just starts another round, while any other failure
            // ends the thread.
            if (poll(fds.data(), fds.size(), SendDueAnswers()) < 0 && errno != EINTR) {
                return;
            }
            // The wake descriptor is never read, as the first event on it ends the loop for good.
            if (fds[0].revents != 0) {
                return;
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if ((fds[i].revents & POLLIN) != 0) {
                    Serve(names[i], fds[i].fd);
                }
            }
        }
    }
};

FakeSnmpAgent::FakeSnmpAgent() : state_(std::make_unique<State>()) {}

FakeSnmpAgent::~FakeSnmpAgent() {
    Stop();
}

bool FakeSnmpAgent::Start(std::vector<FakeSnmpDevice> devices, std::uint16_t port) {
    // The old thread has to be gone before Bind() fills the socket map, which Serve() reads.
    Stop();
    std::set<std::string> addresses;
    for (const FakeSnmpDevice& d : devices) {
        for (const std::string* a : {&d.address, &d.broadcast, &d.otherAddress}) {
            if (!a->empty()) {
                addresses.insert(*a);
            }
        }
    }
    // A free port for the first address may be taken on another: try a few.
    bool bound = false;
    for (int attempt = 0; attempt < 20 && !bound; ++attempt) {
        bound = state_->Bind(addresses, port);
        // Trying again helps only when the port was the system's choice and turned out to be taken
        // on another address. A fixed port or any other error gets a single attempt.
        if (!bound && (port != 0 || errno != EADDRINUSE)) {
            break;
        }
    }
    if (!bound) {
        return false;
    }
    // An attempt that failed before a later one succeeded leaves its message behind. No lock is
    // needed for these steps, because the thread does not exist yet.
    state_->error.clear();
    state_->devices = std::move(devices);
    state_->requests.clear();
    // Created before the thread, which reads the descriptor without taking the lock.
    state_->wake = eventfd(0, EFD_CLOEXEC);
    state_->thread = std::thread([s = state_.get()] { s->Run(); });
    return true;
}

// The order matters: wake the thread, join it, and only then close the descriptors it was polling.
// Calling it again does no harm. The request log is kept, so requests can still be read after
// stopping; the next successful Start() clears it.
void FakeSnmpAgent::Stop() {
    if (state_->thread.joinable()) {
        const std::uint64_t one = 1;
        (void)!write(state_->wake, &one, sizeof one);
        state_->thread.join();
    }
    if (state_->wake >= 0) {
        close(state_->wake);
        state_->wake = -1;
    }
    state_->CloseSockets();
    state_->delayed.clear();
}

// After a start with port 0 this is the port the system chose, which clients need to know.
std::uint16_t FakeSnmpAgent::port() const {
    return state_->port;
}

const std::string& FakeSnmpAgent::error() const {
    return state_->error;
}

// The callback runs under the lock, so the next datagram sees either none or all of its changes.
// It must not call Change() or Requests() on this agent: the mutex is not recursive.
void FakeSnmpAgent::Change(std::string_view address,
                           const std::function<void(FakeSnmpDevice&)>& change) {
    std::lock_guard lock(state_->mutex);
    for (FakeSnmpDevice& device : state_->devices) {
        if (device.address == address) {
            change(device);
        }
    }
}

// Returns a copy, because the thread may add to the log as soon as the lock is released. An
// address without requests gives an empty list.
std::vector<ReceivedRequest> FakeSnmpAgent::Requests(std::string_view address) const {
    std::lock_guard lock(state_->mutex);
    const auto it = state_->requests.find(std::string(address));
    return it == state_->requests.end() ? std::vector<ReceivedRequest>{} : it->second;
}

std::size_t FakeSnmpAgent::RequestCount(std::string_view address) const {
    return Requests(address).size();
}

} // namespace tsr::test
