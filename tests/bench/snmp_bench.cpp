// Cost of the SNMP messages of one status query: a GetRequest for eight
// variables and its answer, encoded and decoded by our codec and, when the
// bench is built with it, by net-snmp's library on the same bytes. Each case
// is first measured on its own (Google Benchmark; the "PDU reused" case has
// no net-snmp counterpart and stays out of the comparison), then the three
// cases both sides do alike are run in turn, pair by pair, with our time over
// net-snmp's per round.
#include "snmp/SnmpCodec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <span>
#include <string>

#ifdef TSR_BENCH_NETSNMP
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#endif

namespace {

using namespace tsr;
using Bytes = std::vector<std::uint8_t>;

// What a status query asks a printer for, and what the printer says.
struct Variable {
    // Dotted text; StatusPdu and NetSnmpRequest both parse it with OidFromText, so the two
    // libraries ask for the same names.
    const char* oid;
    std::uint8_t type;
    Bytes value; // in the codec's value forms
};

// Writes the least significant byte first whatever the host's byte order: 123456789 is 0x075BCD15
// and becomes 15 CD 5B 07. Integers, counters and time ticks in the table all use this form.
Bytes Le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

Bytes Text(std::string_view text) {
    return {text.begin(), text.end()};
}

// Each id takes four bytes, however small it is, so the nine ids of the table's object id value
// give 36 bytes.
Bytes OidValue(std::initializer_list<std::uint32_t> ids) {
    Bytes out;
    for (const std::uint32_t id : ids) {
        const Bytes part = Le32(id);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Built once on the first call and shared by reference, so requests, answers and the checks on
// variable counts all follow the same list in the same order.
const std::vector<Variable>& StatusVariables() {
    static const std::vector<Variable> vars = {
        {"1.3.6.1.2.1.25.3.2.1.3.1", kTagOctetString, Text("Corvane ZR520 series")},
        {"1.3.6.1.2.1.1.6.0", kTagOctetString, Text("Second floor, copy room")},
        {"1.3.6.1.2.1.25.3.2.1.5.1", kTagInteger, Le32(2)},
        {"1.3.6.1.2.1.25.3.5.1.1.1", kTagInteger, Le32(3)},
        {"1.3.6.1.2.1.1.2.0", kTagOid, OidValue({1, 3, 6, 1, 4, 1, 49721, 1, 520})},
        {"1.3.6.1.2.1.1.3.0", kTagTimeTicks, Le32(123456789)},
        {"1.3.6.1.2.1.43.10.2.1.4.1.1", kTagCounter, Le32(4000000000u)},
        {"1.3.6.1.2.1.4.20.1.1.192.168.1.20", kTagIpAddress, {192, 168, 1, 20}},
    };
    return vars;
}

// A request gets only the names and leaves type and value as a new binding has them; an answer
// fills in all three value fields, and valueLength has to match the bytes stored in value.
SnmpPdu StatusPdu(bool answer) {
    SnmpPdu pdu;
    pdu.type = answer ? kPduGetResponse : kPduGetRequest;
    pdu.community = "kestra";
    pdu.requestId = 12345;
    for (const Variable& v : StatusVariables()) {
        SnmpVarBind& var = pdu.variables.emplace_back();
        OidFromText(v.oid, var.name);
        if (answer) {
            var.type = v.type;
            var.value = v.value;
            var.valueLength = static_cast<std::int32_t>(v.value.size());
        }
    }
    return pdu;
}

// Encodes into a buffer of the largest packet size, then cuts it to the length written, so
// decoders get exactly the message. A failure ends the program, because decode timings on a broken
// message would mean nothing.
Bytes Encoded(const SnmpPdu& pdu) {
    Bytes bytes(kMaxPacket);
    std::size_t n = 0;
    if (EncodePdu(pdu, bytes, n) != SnmpError::None) {
        std::fprintf(stderr, "the bench's message does not encode\n");
        std::abort();
    }
    bytes.resize(n);
    return bytes;
}

// On a shared machine the fastest repetition is the least disturbed one.
double Fastest(const std::vector<double>& times) {
    // Google Benchmark hands this the values of the repetitions, so the "min" row appears only
    // when a case is run with two or more of them.
    return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
}

// ---- our codec -------------------------------------------------------------

void BM_Tsr_EncodeRequest(benchmark::State& state) {
    // Made outside the loop, so that only the encoding is timed.
    const SnmpPdu pdu = StatusPdu(false);
    std::array<std::uint8_t, kMaxPacket> buffer{};
    for (auto _ : state) {
        std::size_t n = 0;
        EncodePdu(pdu, buffer, n);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Tsr_EncodeRequest)->ComputeStatistics("min", Fastest);

// The record a query fills, turned into bytes, as every exchange starts.
void BM_Tsr_BuildAndEncodeRequest(benchmark::State& state) {
    // The record is filled once, before timing. Each iteration then pays for a fresh PDU, for
    // BuildPdu's conversion and for the encoding, which is what sets this case apart from
    // BM_Tsr_EncodeRequest.
    SnmpMessage request(StatusVariables().size());
    request.pduType = kPduGetRequest;
    request.community = "kestra";
    for (std::size_t i = 0; i < request.bindings.size(); ++i) {
        request.bindings[i].oid = StatusVariables()[i].oid;
    }
    std::array<std::uint8_t, kMaxPacket> buffer{};
    for (auto _ : state) {
        SnmpPdu pdu;
        BuildPdu(request, {}, pdu);
        std::size_t n = 0;
        EncodePdu(pdu, buffer, n);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Tsr_BuildAndEncodeRequest)->ComputeStatistics("min", Fastest);

// A fresh PDU for each datagram, as a receive loop makes one.
void BM_Tsr_DecodeAnswer(benchmark::State& state) {
    const Bytes bytes = Encoded(StatusPdu(true));
    for (auto _ : state) {
        SnmpPdu pdu;
        DecodeMessage(bytes, Ipv4Address{10, 0, 0, 1}, pdu);
        benchmark::DoNotOptimize(pdu.variables.data());
    }
}
BENCHMARK(BM_Tsr_DecodeAnswer)->ComputeStatistics("min", Fastest);

// One PDU kept across datagrams.
void BM_Tsr_DecodeAnswerReused(benchmark::State& state) {
    // Same bytes and same call as BM_Tsr_DecodeAnswer; the difference between the two results
    // shows what making and destroying a PDU for each datagram costs.
    const Bytes bytes = Encoded(StatusPdu(true));
    SnmpPdu pdu;
    for (auto _ : state) {
        DecodeMessage(bytes, Ipv4Address{10, 0, 0, 1}, pdu);
        benchmark::DoNotOptimize(pdu.variables.data());
    }
}
BENCHMARK(BM_Tsr_DecodeAnswerReused)->ComputeStatistics("min", Fastest);

// Adds the copy into the reply record to the decode. The PDU is new in each iteration while the
// record is kept, so its construction is not part of the time.
void BM_Tsr_DecodeAnswerToRecord(benchmark::State& state) {
    const Bytes bytes = Encoded(StatusPdu(true));
    SnmpMessage reply(StatusVariables().size());
    for (auto _ : state) {
        SnmpPdu pdu;
        DecodeMessage(bytes, Ipv4Address{10, 0, 0, 1}, pdu);
        PduToMessage(pdu, reply);
        benchmark::DoNotOptimize(reply.bindings[0].valueLength);
    }
}
BENCHMARK(BM_Tsr_DecodeAnswerToRecord)->ComputeStatistics("min", Fastest);

// ---- net-snmp --------------------------------------------------------------

#ifdef TSR_BENCH_NETSNMP

netsnmp_session V1Session() {
    netsnmp_session session;
    snmp_sess_init(&session);
    session.version = SNMP_VERSION_1;
    // Static because the session stores only the pointer and is returned by value; a local array
    // would be gone by the time snmp_build or snmp_parse reads it. The length is set separately
    // and leaves out the terminating zero.
    static char community[] = "kestra";
    session.community = reinterpret_cast<u_char*>(community);
    session.community_len = std::strlen(community);
    return session;
}

// The caller owns the PDU: BM_NetSnmp_EncodeRequest frees it after its loop, while MakePairs keeps
// one for the whole run.
netsnmp_pdu* NetSnmpRequest() {
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    pdu->version = SNMP_VERSION_1;
    pdu->reqid = 12345;
    for (const Variable& v : StatusVariables()) {
        Oid name;
        OidFromText(v.oid, name);
        // Converts the ids one by one to net-snmp's own oid type, which need not have the width of
        // ours. The library copies the name into the variable, so this vector may go at the end of
        // the pass.
        std::vector<oid> ids(name.begin(), name.end());
        snmp_add_null_var(pdu, ids.data(), ids.size());
    }
    return pdu;
}

void BM_NetSnmp_EncodeRequest(benchmark::State& state) {
    netsnmp_session session = V1Session();
    netsnmp_pdu* pdu = NetSnmpRequest();
    std::array<u_char, kMaxPacket> buffer{};
    // With reverse encoding the message ends at the end of the buffer.
    const auto build = [&](std::span<const std::uint8_t>& message) {
        // snmp_build takes these three by address and changes them, so each call must start from
        // fresh values. An offset of 200 afterwards means that the message is the last 200 bytes
        // of the buffer.
        u_char* p = buffer.data();
        size_t length = buffer.size();
        size_t offset = 0;
        const int rc = snmp_build(&p, &length, &offset, &session, pdu);
        message = {p + length - offset, offset};
        return rc == 0;
    };
    std::span<const std::uint8_t> message;
    SnmpPdu check;
    // Before timing, our decoder has to read what net-snmp built and find as many variables as the
    // table has. After SkipWithError the timing loop does not run, but the PDU below is still
    // freed.
    if (!build(message) || DecodeMessage(message, {}, check) != SnmpError::None ||
        check.variables.size() != StatusVariables().size()) {
        state.SkipWithError("snmp_build does not make the request");
    }
    for (auto _ : state) {
        build(message);
        benchmark::DoNotOptimize(message.data());
    }
    snmp_free_pdu(pdu);
}
BENCHMARK(BM_NetSnmp_EncodeRequest)->ComputeStatistics("min", Fastest);

// As net-snmp's receive path does: a zeroed PDU per datagram, parsed, freed.
void BM_NetSnmp_DecodeAnswer(benchmark::State& state) {
    netsnmp_session session = V1Session();
    Bytes bytes = Encoded(StatusPdu(true));
    for (auto _ : state) {
        // Allocated with calloc because snmp_free_pdu releases the structure itself with free.
        auto* pdu = static_cast<netsnmp_pdu*>(std::calloc(1, sizeof(netsnmp_pdu)));
        const int rc = snmp_parse(nullptr, &session, pdu, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(pdu->variables);
        // Has to be worked out before the PDU is freed, as it looks at pdu->variables. The break
        // below is needed because SkipWithError does not leave a loop that is already running.
        const bool parsed = rc == 0 && pdu->variables != nullptr;
        snmp_free_pdu(pdu);
        if (!parsed) {
            state.SkipWithError("snmp_parse failed");
            break;
        }
    }
}
BENCHMARK(BM_NetSnmp_DecodeAnswer)->ComputeStatistics("min", Fastest);

#endif

// ---- pairs -----------------------------------------------------------------

#ifdef TSR_BENCH_NETSNMP

// Each pair runs its two sides in turn: a block of calls of one side, then
// of the other (which goes first alternates), many rounds; the ratio is taken
// per round, so both sides always see the same machine, and its median is
// the headline. Only cases that both sides do alike are paired.
struct Pair {
    // Both sides are called through std::function, so the cost of the indirect call is the same
    // for each and does not favour one.
    const char* label;
    std::function<void()> ours;
    std::function<void()> theirs;
};

// Counts only the time the calling thread spends on a processor, so periods when other processes
// have it do not enter a block's result.
std::chrono::nanoseconds ThreadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Takes a copy because it sorts. An odd count gives the middle value, an even one the mean of the
// middle two: {4, 1, 3, 2} gives 2.5. An empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void RunPairs(const std::vector<Pair>& pairs) {
    constexpr int kRounds = 200;
    constexpr int kCalls = 500;
    std::printf("\nPairs, run in turn (%d rounds of %d calls a side); CPU time per call:\n",
                kRounds, kCalls);
    std::printf("%-44s %10s %10s %8s %8s %8s\n", "", "ours_ns", "netsnmp_ns", "ratio", "min",
                "max");
    for (const Pair& pair : pairs) {
        std::vector<double> ours, theirs, ratios;
        for (int round = 0; round < kRounds; ++round) {
            double took[2] = {};
            for (int turn = 0; turn < 2; ++turn) {
                // True when turn and round are both first or both second of their kind: even
                // rounds run ours and then theirs, odd rounds theirs and then ours.
                const bool runOurs = (turn == 0) == (round % 2 == 0);
                const std::function<void()>& side = runOurs ? pair.ours : pair.theirs;
                const auto t0 = ThreadCpuTime();
                for (int i = 0; i < kCalls; ++i) {
                    side();
                }
                // Stored by side and not by turn, so took[0] is ours in every round whichever went
                // first. A block of 1,000,000 ns over 500 calls is 2000 ns per call.
                took[runOurs ? 0 : 1] =
                    static_cast<double>((ThreadCpuTime() - t0).count()) / kCalls;
            }
            ours.push_back(took[0]);
            theirs.push_back(took[1]);
            ratios.push_back(took[0] / took[1]);
        }
        // The ratio shown is the median of the per-round ratios, so it need not equal the quotient
        // of the two medians printed beside it.
        std::printf("%-44s %10.0f %10.0f %8.2f %8.2f %8.2f\n", pair.label, Median(ours),
                    Median(theirs), Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
    }
    std::printf("(ratio: median of the rounds' ours / net-snmp; goal: encode and decode with the "
                "record at most 0.60)\n");
}

// Everything the sides work on is static because the lambdas outlive this function inside the
// returned pairs. It also lets them go without captures, and keeps the set-up out of the timed
// blocks.
std::vector<Pair> MakePairs() {
    static const SnmpPdu request = StatusPdu(false);
    static const Bytes answer = Encoded(StatusPdu(true));
    static std::array<std::uint8_t, kMaxPacket> buffer{};
    static SnmpMessage reply(StatusVariables().size());
    static netsnmp_session session = V1Session();
    static netsnmp_pdu* const netsnmpRequest = NetSnmpRequest();
    static std::array<u_char, kMaxPacket> netsnmpBuffer{};
    // A modifiable copy of the answer, since snmp_parse takes a non-const pointer; the contents
    // are the same bytes our decoder reads.
    static Bytes parsed = answer;

    const auto ourEncode = [] {
        std::size_t n = 0;
        EncodePdu(request, buffer, n);
        benchmark::DoNotOptimize(n);
    };
    const auto theirEncode = [] {
        u_char* p = netsnmpBuffer.data();
        size_t length = netsnmpBuffer.size();
        size_t offset = 0;
        snmp_build(&p, &length, &offset, &session, netsnmpRequest);
        benchmark::DoNotOptimize(offset);
    };
    const auto ourDecode = [] {
        SnmpPdu pdu;
        DecodeMessage(answer, Ipv4Address{10, 0, 0, 1}, pdu);
        benchmark::DoNotOptimize(pdu.variables.data());
    };
    const auto ourDecodeToRecord = [] {
        SnmpPdu pdu;
        DecodeMessage(answer, Ipv4Address{10, 0, 0, 1}, pdu);
        PduToMessage(pdu, reply);
        benchmark::DoNotOptimize(reply.bindings[0].valueLength);
    };
    // Serves two pairs: the plain decode, and the decode that also fills our reply record. In the
    // second, only our side does the additional copying.
    const auto theirDecode = [] {
        auto* pdu = static_cast<netsnmp_pdu*>(std::calloc(1, sizeof(netsnmp_pdu)));
        snmp_parse(nullptr, &session, pdu, parsed.data(), parsed.size());
        benchmark::DoNotOptimize(pdu->variables);
        snmp_free_pdu(pdu);
    };
    return {
        {"encode built GetRequest (snmp_build)", ourEncode, theirEncode},
        {"decode answer (snmp_parse)", ourDecode, theirDecode},
        {"decode answer and fill the reply record", ourDecodeToRecord, theirDecode},
    };
}
#endif

} // namespace

int main(int argc, char** argv) {
    // Initialize removes the flags it knows from argv, so anything left over is unrecognized and
    // ends the program before a measurement starts.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
#ifdef TSR_BENCH_NETSNMP
    // Runs after the registered benchmarks and does not depend on their filter, so choosing a
    // single case on the command line still runs all pairs.
    RunPairs(MakePairs());
#else
    std::printf("\nBuilt without net-snmp's library: no comparison.\n");
#endif
    benchmark::Shutdown();
    return 0;
}
