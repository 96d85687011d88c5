// Cost of building, encoding and decoding the messages of one discovery round.
#include "discovery/SnmpCodec.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tsr;

SnmpMessage DiscoveryRequest() {
    SnmpMessage request(2);
    request.pduType = kPduGetNextRequest;
    request.community = "public";
    request.slots[0].oid = "1.3.6.1.2.1.25.3.2.1.3";
    request.slots[1].oid = "1.3.6.1.2.1.43";
    return request;
}

std::vector<std::uint8_t> DiscoveryReply() {
    SnmpPdu pdu;
    pdu.type = kPduGetResponse;
    pdu.community = "public";
    pdu.requestId = 12345;
    SnmpVarBind description;
    OidFromText("1.3.6.1.2.1.25.3.2.1.3.1", description.name);
    description.type = kTagOctetString;
    const std::string text = "Corvane ZR520 series";
    description.value.assign(text.begin(), text.end());
    SnmpVarBind printer;
    OidFromText("1.3.6.1.2.1.43.5.1.1.1.1", printer.name);
    printer.type = kTagInteger;
    printer.value = {1, 0, 0, 0};
    pdu.variables = {description, printer};
    std::vector<std::uint8_t> bytes(kMaxPacket);
    std::size_t n = 0;
    EncodePdu(pdu, bytes, n);
    bytes.resize(n);
    return bytes;
}

void BM_BuildAndEncodeRequest(benchmark::State& state) {
    SnmpMessage request = DiscoveryRequest();
    std::array<std::uint8_t, kMaxPacket> buffer{};
    for (auto _ : state) {
        SnmpPdu pdu;
        BuildPdu(request, {}, pdu);
        std::size_t n = 0;
        EncodePdu(pdu, buffer, n);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_BuildAndEncodeRequest);

void BM_DecodeAndConvertReply(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = DiscoveryReply();
    SnmpMessage reply(2);
    for (auto _ : state) {
        SnmpPdu pdu;
        DecodeMessage(bytes, Ipv4Address{10, 0, 0, 1}, pdu);
        PduToMessage(pdu, reply);
        benchmark::DoNotOptimize(reply.slots[0].valueLength);
    }
}
BENCHMARK(BM_DecodeAndConvertReply);

} // namespace
