#pragma once
// Virtual printers of the Corvane family for tests, benchmarks and the demo.
// Each printer has a raw job port (RawPort.h) on its own address and an SNMP
// agent that answers the objects the program asks about, from a profile:
// description, location, serial number, status values, hard disk,
// interpreters, vendor columns, the power-save alert, and the Printer MIB's
// supplies, page counter and alerts. All printers share one SNMP port, each on
// its own address (as real printers all answer on port 161).
//
// Misbehaviour per printer: the raw port's switches (stall, reset, refuse,
// talk back, answer wrongly, close late, never or by a reset) and SNMP
// answers that come late or never.
//
// Profiles are INI files with a [Printer] section:
//   Description=Corvane ZR520   Location=Room 5
//   DeviceStatus=2   PrinterStatus=3   VendorStatus=10000   PowerSave=0
//   HardDisk=1   Interpreters=5,3,6,54   Options=1,2,3   Features=1,3
//   VendorCode=42   SerialNumber=CV520-0001
//   Supplies=3:21:7:12000:480:Black toner cartridge|4:4:19:-2:-3:Waste toner box
//   PageCount=48213
//   Alerts=3:13:8:Paper jam in the fuser area
// Supplies are rows of prtMarkerSuppliesTable (class:type:unit:max
// capacity:level:description), Alerts rows of prtAlertTable
// (severity:group:code:description), "|" between rows; PageCount is marker
// 1's prtMarkerLifeCount in impressions. Missing keys keep the defaults of
// PrinterProfile; an empty key (Interpreters=, Supplies=, PageCount=) leaves
// the column or table empty. tools/vprinter/profiles/ holds ready ones.

#include "vprinter/FakeSnmpAgent.h"
#include "vprinter/RawPort.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tsr::vprinter {

struct ProfileSupply {
    std::int32_t supplyClass = 3; // supplyThatIsConsumed
    std::int32_t type = 21;       // tonerCartridge
    std::int32_t unit = 19;       // percent
    std::int32_t maxCapacity = 100;
    std::int32_t level = 100;
    std::string description;
};

struct ProfileAlert {
    std::int32_t severity = 3; // critical
    std::int32_t group = 13;   // mediaPath
    std::int32_t code = 8;     // jam
    std::string description;
};

struct PrinterProfile {
    std::string description = "Corvane ZR520";
    std::string location = "Virtual printer";
    std::int32_t deviceStatus = 2;                     // hrDeviceStatus: running
    std::int32_t printerStatus = 3;                    // hrPrinterStatus: idle
    std::optional<std::uint32_t> vendorStatus = 10000; // none: the object is missing
    bool hardDisk = true;
    std::vector<std::int32_t> interpreters{5, 3, 6, 54}; // PJL, PCL, PostScript, PDF
    std::vector<std::int32_t> options{1, 2, 3};          // vendor option column
    std::vector<std::int32_t> features;                  // vendor feature column
    std::optional<std::uint32_t> vendorCode;             // vendor code column
    bool powerSave = false; // a subunitPowerSaver alert in the alert table
    // prtGeneralSerialNumber; none: the object is missing.
    std::optional<std::string> serialNumber;
    // A healthy printer: toner and drum well filled, the waste box saying no more.
    std::vector<ProfileSupply> supplies{{3, 21, 7, 12000, 9600, "Black toner cartridge"},
                                        {3, 9, 7, 60000, 51000, "Drum unit"},
                                        {4, 4, 19, -2, -3, "Waste toner box"}};
    std::optional<std::uint32_t> pageCount = 48213; // none: no marker table
    std::vector<ProfileAlert> alerts;               // after the power-save alert
};

// Reads a profile file over the defaults; false (with `error`) when the file
// cannot be read.
bool LoadPrinterProfile(const std::filesystem::path& file, PrinterProfile& profile,
                        std::string* error = nullptr);

struct PrinterConfig {
    std::string name = "zr520"; // job files are "<name>-job-NNNN.prn"
    std::string address = "127.0.0.1";
    std::uint16_t rawPort = 9100; // 0 picks a free port
    int receiveBuffer = 0;        // SO_RCVBUF of job connections; 0: the system's
    PrinterProfile profile;
    std::optional<std::uint64_t> stallAfter;
    std::optional<std::uint64_t> resetAfter;
    bool refuse = false;
    std::optional<std::uint64_t> talkBack; // bytes sent back on each job connection
    bool answerPjl = true;                 // answers jobs that ask for their status
    std::uint32_t answerPages = 1;         // the page count reported at a job's end
    PjlAnswerMode answerMode = PjlAnswerMode::Normal;
    bool resetAfterJob = false; // a job's connection ends with a reset
    // After a job's end; empty: the printer never closes a connection itself.
    std::optional<std::chrono::milliseconds> closeAfterEnd{0};
    bool snmpSilent = false;
    std::chrono::milliseconds snmpDelay{0};
};

// The agent's view of one printer: its MIB objects and SNMP behaviour.
test::FakeSnmpDevice MakeSnmpDevice(const PrinterConfig& printer, std::uint32_t enterprise);

class VirtualPrinters {
public:
    VirtualPrinters(std::filesystem::path outputDir, std::uint16_t snmpPort,
                    std::uint32_t enterprise);
    ~VirtualPrinters();

    // Starts every printer; false (with `error`) when a port cannot be bound.
    bool Start(const std::vector<PrinterConfig>& printers, std::string* error = nullptr);
    void Stop();

    std::size_t count() const { return raw_.size(); }
    RawPort& raw(std::size_t index) { return *raw_.at(index); }
    const PrinterConfig& config(std::size_t index) const { return configs_.at(index); }
    std::uint16_t snmpPort() const { return agent_.port(); }
    // Live changes of a printer's SNMP side (profile, silence, delay).
    test::FakeSnmpAgent& snmp() { return agent_; }
    // Another printer at the address of printer `index`, as far as its
    // serial number tells: none removes it.
    void SetSerialNumber(std::size_t index, std::optional<std::string> serial);

private:
    std::filesystem::path outputDir_;
    std::uint16_t snmpPort_;
    std::uint32_t enterprise_;
    std::vector<PrinterConfig> configs_;
    std::vector<std::unique_ptr<RawPort>> raw_;
    test::FakeSnmpAgent agent_;
};

} // namespace tsr::vprinter
