#pragma once
// The program's printer links for its senders: CPrinterLink behind the
// sender's link interface, with the multi-page value asked of a network
// printer by SNMP (its vendor code).

#include "discovery/SnmpClient.h"
#include "print/SenderLink.h"
#include "print/TransportSettings.h"

namespace tsr {

std::unique_ptr<IPrinterLink> MakePrinterLink(const PrintTarget& target, MessageLoop& loop,
                                              TargetHandle notify, TransportSettings transport,
                                              SnmpSettings snmp);

LinkFactory PrinterLinkFactory(TransportSettings transport, SnmpSettings snmp);

} // namespace tsr
