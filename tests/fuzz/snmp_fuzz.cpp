// Decodes arbitrary datagrams as SNMP replies and converts them into a small
// record; whatever decodes and can be encoded again must decode to the same
// variables.
#include "snmp/SnmpCodec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tsr;
    SnmpPdu pdu;
    if (DecodeMessage({data, size}, Ipv4Address{127, 0, 0, 1}, pdu) != SnmpError::None) {
        return 0;
    }
    SnmpMessage message(2);
    (void)PduToMessage(pdu, message);
    for (const VarBindSlot& slot : message.bindings) {
        if (slot.oid.size() >= kOidTextSize || slot.valueLength >= static_cast<int>(kMaxPacket)) {
            std::abort();
        }
    }

    // An empty OID is written as 0.0, so it does not come back as it was.
    for (const SnmpVarBind& var : pdu.variables) {
        if (var.name.empty() || (var.type == kTagOid && var.value.empty())) {
            return 0;
        }
    }
    std::array<std::uint8_t, kMaxPacket> buffer{};
    std::size_t written = 0;
    if (EncodePdu(pdu, buffer, written) != SnmpError::None) {
        return 0;
    }
    SnmpPdu again;
    if (DecodeMessage({buffer.data(), written}, pdu.peer, again) != SnmpError::None ||
        again.variables.size() != pdu.variables.size() || again.requestId != pdu.requestId) {
        std::abort();
    }
    for (std::size_t i = 0; i < pdu.variables.size(); ++i) {
        if (again.variables[i].name != pdu.variables[i].name ||
            again.variables[i].type != pdu.variables[i].type ||
            again.variables[i].value != pdu.variables[i].value) {
            std::abort();
        }
    }
    return 0;
}
