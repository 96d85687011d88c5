/*
 * Sends SNMP requests over UDP and matches the datagrams that come back to them. Each exchange
 * encodes its request first, opens its own socket, and then reads until a deadline, passing over
 * whatever does not decode or carries another request id. ExchangeOne wants one answer from one
 * host, while ExchangeMany gathers answers from many hosts and counts those that find no room.
 * GetOne and WalkColumn are built on ExchangeOne, the walk feeding each answered OID into the next
 * request. Between exchanges only the settings are kept.
 */
#include "snmp/SnmpClient.h"

#include "platform/LocalInterfaces.h"
#include "platform/PrivateProfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_set>

namespace tsr {
namespace {

using Clock = std::chrono::steady_clock;

// Owns one IPv4 datagram descriptor for the length of an exchange. The constructor does not report
// failure, so ok() must be asked before the socket is used.
class UdpSocket {
public:
    UdpSocket() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~UdpSocket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    // A copy would close the same descriptor a second time, perhaps after the system had given the
    // number to another socket or file.
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool ok() const { return fd_ >= 0; }

    bool enableBroadcast() {
        const int on = 1;
        return setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
    }

    bool sendTo(const Ipv4Address& to, std::uint16_t port, std::span<const std::uint8_t> bytes) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr = ToInAddr(to);
        ssize_t n = -1;
        // A signal can interrupt the call before anything is sent, so that case is tried again
        // instead of being reported as an unreachable host.
        do {
            n = sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&sa),
                       sizeof sa);
        } while (n < 0 && errno == EINTR);
        return n == static_cast<ssize_t>(bytes.size());
    }

    enum class Wait { Datagram, Dropped, Over };

    // Waits until `deadline` for one datagram. Over: time-out or a socket error.
    // Dropped: a datagram longer than kMaxPacket, which is no SNMP answer.
    Wait receive(Clock::time_point deadline, std::vector<std::uint8_t>& bytes, Ipv4Address& from) {
        // Rounded up, so that a remainder of 0.4 ms waits 1 ms instead of ending the wait early. A
        // deadline already past gives 0, which still picks up a datagram that is waiting.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        // An interrupted wait is reported as Dropped so that the caller comes back with the same
        // deadline; Over would end the exchange before its time.
        if (ready < 0 && errno == EINTR) {
            return Wait::Dropped;
        }
        if (ready <= 0) {
            return Wait::Over;
        }
        // MSG_TRUNC makes recvfrom return the datagram's full length even when the buffer is
        // shorter. A length above kMaxPacket therefore shows an oversized datagram, whose cut-off
        // bytes must not be decoded.
        bytes.resize(kMaxPacket + 1);
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        const ssize_t n = recvfrom(fd_, bytes.data(), bytes.size(), MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&sa), &len);
        if (n < 0) {
            return errno == EINTR || errno == EAGAIN ? Wait::Dropped : Wait::Over;
        }
        if (static_cast<std::size_t>(n) > kMaxPacket) {
            return Wait::Dropped;
        }
        bytes.resize(static_cast<std::size_t>(n));
        from = FromInAddr(sa.sin_addr);
        return Wait::Datagram;
    }

private:
    int fd_;
};

// A dotted address needs no name lookup. A name goes to getaddrinfo, which blocks for as long as
// the system's resolver takes, outside the exchange's time-out.
std::optional<Ipv4Address> Resolve(std::string_view host) {
    if (auto dotted = ParseIpv4(host)) {
        return dotted;
    }
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid. Of several addresses
    // the first is used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(std::string(host).c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    const Ipv4Address out =
        FromInAddr(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr);
    // The address has been copied out by now; `found` must not be read after this.
    freeaddrinfo(found);
    return out;
}

// The request ready to send, and the id an answer must carry.
struct EncodedRequest {
    std::array<std::uint8_t, kMaxPacket> bytes{};
    std::size_t size = 0;
    std::int32_t requestId = 0;
    std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
};

// On false, `out` must not be sent: its size and id may not belong to this request.
bool Encode(SnmpMessage& request, const CommunitySource& source, EncodedRequest& out) {
    SnmpPdu pdu;
    if (BuildPdu(request, source, pdu) != SnmpError::None ||
        EncodePdu(pdu, out.bytes, out.size) != SnmpError::None) {
        return false;
    }
    out.requestId = pdu.requestId;
    return true;
}

// A datagram is an answer when it decodes and carries the request's id.
bool DecodeAnswer(std::span<const std::uint8_t> bytes, const Ipv4Address& from,
                  std::int32_t requestId, SnmpPdu& pdu) {
    // A trap is no answer to a question, whatever its id field holds. The sender's address is not
    // compared here, since a broadcast is answered from many; ExchangeOne does that itself.
    return DecodeMessage(bytes, from, pdu) == SnmpError::None && pdu.type != kPduTrap &&
           pdu.requestId == requestId;
}

} // namespace

bool OidInSubtree(std::string_view oid, std::string_view root) {
    return oid.size() >= root.size() && oid.substr(0, root.size()) == root &&
           (oid.size() == root.size() || oid[root.size()] == '.');
}

// Values out of range are passed over and leave the defaults of SnmpSettings in place, so a bad
// setup entry does not stop the program from asking.
SnmpSettings LoadSnmpSettings(const ProfileContents& setup,
                              const std::filesystem::path& setupFile) {
    SnmpSettings s;
    s.community.setupFile = setupFile;
    const long long enterprise = ParseLeadingInt(
        setup.GetString("SNMP", "EnterpriseNumber", std::to_string(kDefaultVendorEnterprise)));
    if (enterprise > 0) {
        s.vendorEnterprise = static_cast<std::uint32_t>(enterprise);
    }
    const int port = setup.GetInt("SNMP", "AgentPort", kSnmpAgentPort);
    // The range is tested before narrowing: 70000 would otherwise turn into port 4464.
    if (port > 0 && port <= 65535) {
        s.agentPort = static_cast<std::uint16_t>(port);
    }
    return s;
}

// Every record is built in place with its own slots; the reserve spares moving them as the vector
// grows.
std::vector<SnmpMessage> NewMessages(std::size_t count, std::size_t slotsPerRecord) {
    std::vector<SnmpMessage> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        out.emplace_back(slotsPerRecord);
    }
    return out;
}

SnmpClient::SnmpClient(SnmpSettings settings) : settings_(std::move(settings)) {}

// True means that an answer arrived, not that the agent agreed: errorStatus in `reply` is the
// caller's to test. False covers a failed encoding, lookup or send as well as silence.
bool SnmpClient::ExchangeOne(std::string_view host, SnmpMessage& request, SnmpMessage& reply) {
    EncodedRequest sent;
    if (!Encode(request, settings_.community, sent)) {
        return false;
    }
    const std::optional<Ipv4Address> to = Resolve(host);
    UdpSocket socket;
    if (!to || !socket.ok() || !socket.sendTo(*to, settings_.agentPort, sent.view())) {
        return false;
    }
    // Fixed once for the whole loop, so stray datagrams use up the wait and do not renew it.
    const auto deadline = Clock::now() + settings_.timeout;
    std::vector<std::uint8_t> bytes;
    Ipv4Address from{};
    for (;;) {
        const UdpSocket::Wait w = socket.receive(deadline, bytes, from);
        if (w == UdpSocket::Wait::Over) {
            return false;
        }
        SnmpPdu pdu;
        // The reply must come from the address asked. One that fails any of these tests is passed
        // over, and the right one may still follow.
        if (w == UdpSocket::Wait::Datagram && from == *to &&
            DecodeAnswer(bytes, from, sent.requestId, pdu) &&
            PduToMessage(pdu, reply) == SnmpError::None) {
            return true;
        }
    }
}

// Nothing is returned when the question could not be put at all; an empty ManyAnswers means that
// it was tried and nobody answered. Host names are refused here, unlike in ExchangeOne.
std::optional<ManyAnswers> SnmpClient::ExchangeMany(std::string_view host, SnmpMessage& request,
                                                    std::span<SnmpMessage> replies) {
    EncodedRequest sent;
    if (!Encode(request, settings_.community, sent)) {
        return std::nullopt;
    }
    // Only the broadcast text walks the subnets; any other text must be an address.
    const bool broadcast = host == kBroadcastHost;
    const std::optional<Ipv4Address> unicast = ParseIpv4(host);
    if (!broadcast && !unicast) {
        return std::nullopt;
    }
    const std::vector<Ipv4Address> subnets =
        settings_.broadcastList ? settings_.broadcastList() : LocalBroadcastList();
    const std::size_t attempts = std::max<std::size_t>(1, subnets.size());

    ManyAnswers answers;
    std::size_t filled = 0;
    std::vector<std::uint8_t> bytes;
    for (std::size_t attempt = 0; attempt < attempts; ++attempt) {
        const Ipv4Address to = unicast && !broadcast ? *unicast
                               : subnets.empty()     ? Ipv4Address{255, 255, 255, 255}
                                                     : subnets[attempt];
        // A fresh socket for each attempt leaves behind answers still queued from the one before,
        // which carry the same request id and would be counted again.
        UdpSocket socket;
        if (!socket.ok() || !socket.enableBroadcast() ||
            !socket.sendTo(to, settings_.agentPort, sent.view())) {
            // One subnet out of reach (an interface going down) must not cost
            // the answers of the others.
            if (std::find(answers.unreached.begin(), answers.unreached.end(), to) ==
                answers.unreached.end()) {
                answers.unreached.push_back(to);
            }
            continue;
        }
        const auto sentAt = Clock::now();
        // The latest moment the wait can be extended to. With a timeout of 2 s and a collectLimit
        // of 5 s, newcomers at 1.5 s and 3.2 s move the deadline to 3.5 s and then to 5 s, not 5.2
        // s.
        const auto lastChance = sentAt + std::max(settings_.timeout, settings_.collectLimit);
        auto deadline = sentAt + settings_.timeout;
        std::unordered_set<std::uint32_t> heard;
        Ipv4Address from{};
        for (;;) {
            const UdpSocket::Wait w = socket.receive(deadline, bytes, from);
            if (w == UdpSocket::Wait::Over) {
                break;
            }
            SnmpPdu pdu;
            if (w != UdpSocket::Wait::Datagram || !DecodeAnswer(bytes, from, sent.requestId, pdu)) {
                continue; // not an answer: the current wait goes on
            }
            // `filled` is the next free record, and a record that fails to convert is used again.
            // Once all are full, answers are only counted: 6 answers into 4 records give a count
            // of 6, which tells the caller how much room to ask again with.
            if (filled < replies.size()) {
                if (PduToMessage(pdu, replies[filled]) == SnmpError::None) {
                    ++filled;
                    ++answers.count;
                }
            } else {
                ++answers.count;
            }
            // The host asked has spoken for itself, so the remaining wait and attempts are
            // skipped.
            if (from == to) {
                return answers;
            }
            // Only a newcomer extends the wait, so a host that answers again
            // and again cannot hold the exchange open.
            if (heard.size() < kMaxHeardSources && heard.insert(Ipv4ToHost(from)).second) {
                deadline = std::min(Clock::now() + settings_.timeout, lastChance);
            }
        }
    }
    return answers;
}

// Gives the agent's error status, or one of the two kGet codes when no answer was had. The value
// in `reply` counts only when the result is kSnmpNoError.
int SnmpClient::GetOne(std::string_view address, std::string_view oid, SnmpMessage& reply) {
    if (oid.size() >= kOidTextSize) {
        return kGetOidTooLong;
    }
    SnmpMessage request(1);
    request.pduType = kPduGetRequest;
    request.bindings[0].oid = oid;
    // Starts from an empty record so that nothing of the caller's earlier answer shows through
    // after a failure.
    reply = SnmpMessage(1);
    if (!ExchangeOne(address, request, reply)) {
        return kGetNoReply;
    }
    return reply.errorStatus;
}

// Returns the rows handed to `test`, including the one it stopped at. A time-out ends the walk
// just as the column's end does, so the number alone does not tell them apart.
std::size_t SnmpClient::WalkColumn(std::string_view address, std::string_view column,
                                   const std::function<WalkStep(const VarBindSlot&)>& test) {
    // One request record for every step, so the community is looked up once.
    SnmpMessage request(1);
    request.pduType = kPduGetNextRequest;
    request.bindings[0].oid = column;
    SnmpMessage reply(1);
    std::size_t rows = 0;
    // The bound ends a walk whose agent keeps answering inside the column, for instance with the
    // same OID each time.
    while (rows < kMaxWalkSteps) {
        // The column ends where the answer leaves its subtree. Testing whether
        // the text merely contains the column would run on into a sibling
        // column that starts with the same digits (column .1 into .10).
        if (!ExchangeOne(address, request, reply) || reply.errorStatus != kSnmpNoError ||
            !OidInSubtree(reply.bindings[0].oid, column)) {
            break;
        }
        ++rows;
        // The slot is overwritten by the next exchange, so `test` must copy what it wants to keep.
        if (test(reply.bindings[0]) == WalkStep::Stop) {
            break;
        }
        // GETNEXT answers with the entry after the OID it is given, so asking with the last
        // answer's OID moves the walk on by one row.
        request.bindings[0].oid = reply.bindings[0].oid;
    }
    return rows;
}

} // namespace tsr
