/*
 * Adapts the printer link to the interface the senders use. The adapter copies the fields the link
 * needs out of a print target and passes calls straight on, except that the multi-page value is
 * fetched here by an SNMP query of its own. The factory keeps the transport and SNMP settings and
 * builds a new link from them on each call.
 */
#include "print/PrinterLinkSender.h"

#include "print/PrinterLink.h"

namespace tsr {

namespace {

class SenderPrinterLink final : public IPrinterLink {
public:
    // The settings are copied into snmp_ before they are moved into link_. Members are initialised
    // in declaration order, so snmp_ has to stay declared above link_, or it would copy a
    // moved-from value.
    SenderPrinterLink(const PrintTarget& target, MessageLoop& loop, TargetHandle notify,
                      TransportSettings transport, SnmpSettings snmp)
        : address_(FormatIpv4(target.address)), snmp_(snmp),
          link_(LinkTargetOf(target), loop, notify, std::move(transport), std::move(snmp)) {}

    bool Open() override { return link_.Open(); }
    PrinterCaps Caps() const override { return link_.caps(); }
    std::uint32_t MultiPageValue() override {
        // A local queue gives 0 without a query; a network printer is asked anew on each call.
        return link_.isLocal() ? 0 : SnmpClient(snmp_).QueryVendorCode(address_);
    }
    void BeginFile(int fileIndex, std::string_view path) override {
        link_.BeginFile(fileIndex, path);
    }
    bool SendBlock(const void* data, std::size_t length, JobBlock block) override {
        return link_.SendBlock(data, length, block);
    }
    bool Busy() const override { return link_.busy(); }
    bool Error() const override { return link_.error(); }
    bool BackToBack() const override { return link_.backToBack(); }
    // The link's return value can be dropped because it is true in all cases.
    void AbortFile() override { link_.AbortFile(); }
    void DropConnection() override { link_.DropConnection(); }
    bool Reconnect() override { return link_.Reconnect(); }

private:
    static LinkTarget LinkTargetOf(const PrintTarget& target) {
        LinkTarget link;
        link.kind = target.kind;
        link.address = target.address;
        link.queueName = target.queueName.view();
        link.portName = target.portName.view();
        link.modelName = target.modelName.view();
        return link;
    }

    std::string address_;
    SnmpSettings snmp_;
    CPrinterLink link_;
};

} // namespace

std::unique_ptr<IPrinterLink> MakePrinterLink(const PrintTarget& target, MessageLoop& loop,
                                              TargetHandle notify, TransportSettings transport,
                                              SnmpSettings snmp) {
    return std::make_unique<SenderPrinterLink>(target, loop, notify, std::move(transport),
                                               std::move(snmp));
}

LinkFactory PrinterLinkFactory(TransportSettings transport, SnmpSettings snmp) {
    return [transport = std::move(transport), snmp = std::move(snmp)](
               const PrintTarget& target, MessageLoop& loop, TargetHandle notify) {
        // The captures are const in this lambda, so each call passes copies and the factory stays
        // usable for the next sender.
        return MakePrinterLink(target, loop, notify, transport, snmp);
    };
}

} // namespace tsr
