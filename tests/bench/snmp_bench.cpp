// Cost of the SNMP messages of one status query: a GetRequest for eight
// variables and its answer, encoded and decoded by our codec and, when the
// bench is built with it, by net-snmp's library on the same bytes. The run
// ends with our time over net-snmp's for each pair.
#include "snmp/SnmpCodec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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
    const char* oid;
    std::uint8_t type;
    Bytes value; // in the codec's value forms
};

Bytes Le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

Bytes Text(std::string_view text) {
    return {text.begin(), text.end()};
}

Bytes OidValue(std::initializer_list<std::uint32_t> ids) {
    Bytes out;
    for (const std::uint32_t id : ids) {
        const Bytes part = Le32(id);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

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
    return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
}

// ---- our codec -------------------------------------------------------------

void BM_Tsr_EncodeRequest(benchmark::State& state) {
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
    const Bytes bytes = Encoded(StatusPdu(true));
    SnmpPdu pdu;
    for (auto _ : state) {
        DecodeMessage(bytes, Ipv4Address{10, 0, 0, 1}, pdu);
        benchmark::DoNotOptimize(pdu.variables.data());
    }
}
BENCHMARK(BM_Tsr_DecodeAnswerReused)->ComputeStatistics("min", Fastest);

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
    static char community[] = "kestra";
    session.community = reinterpret_cast<u_char*>(community);
    session.community_len = std::strlen(community);
    return session;
}

netsnmp_pdu* NetSnmpRequest() {
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    pdu->version = SNMP_VERSION_1;
    pdu->reqid = 12345;
    for (const Variable& v : StatusVariables()) {
        Oid name;
        OidFromText(v.oid, name);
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
        u_char* p = buffer.data();
        size_t length = buffer.size();
        size_t offset = 0;
        const int rc = snmp_build(&p, &length, &offset, &session, pdu);
        message = {p + length - offset, offset};
        return rc == 0;
    };
    std::span<const std::uint8_t> message;
    SnmpPdu check;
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
        auto* pdu = static_cast<netsnmp_pdu*>(std::calloc(1, sizeof(netsnmp_pdu)));
        const int rc = snmp_parse(nullptr, &session, pdu, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(pdu->variables);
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

// ---- ratios ----------------------------------------------------------------

// Keeps each benchmark's CPU time per iteration for the summary: the fastest
// repetition when there are repetitions.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (!run.error_occurred && (run.run_type == Run::RT_Iteration || fastest)) {
                Times& t = times_[run.run_name.str()];
                (fastest ? t.fastest : t.single) = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatio(const char* label, const std::string& ours, const std::string& theirs) const {
        const double a = time(ours);
        const double b = time(theirs);
        if (a > 0 && b > 0) {
            std::printf("%-44s %5.2fx net-snmp\n", label, a / b);
        }
    }

private:
    struct Times {
        double single = 0;
        double fastest = 0;
    };

    double time(const std::string& name) const {
        const auto found = times_.find(name);
        if (found == times_.end()) {
            return 0;
        }
        return found->second.fastest > 0 ? found->second.fastest : found->second.single;
    }

    std::map<std::string, Times> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
#ifdef TSR_BENCH_NETSNMP
    std::printf("\nCPU time, ours over net-snmp's (below 1: faster):\n");
    reporter.PrintRatio("encode built GetRequest (snmp_build)", "BM_Tsr_EncodeRequest",
                        "BM_NetSnmp_EncodeRequest");
    reporter.PrintRatio("decode answer (snmp_parse)", "BM_Tsr_DecodeAnswer",
                        "BM_NetSnmp_DecodeAnswer");
    reporter.PrintRatio("decode answer, PDU reused", "BM_Tsr_DecodeAnswerReused",
                        "BM_NetSnmp_DecodeAnswer");
    reporter.PrintRatio("decode answer and fill the reply record", "BM_Tsr_DecodeAnswerToRecord",
                        "BM_NetSnmp_DecodeAnswer");
#else
    std::printf("\nBuilt without net-snmp's library: no comparison.\n");
#endif
    benchmark::Shutdown();
    return 0;
}
