// vprinter: plays printers of the Corvane family on local addresses until
// it is interrupted, keeping every job it receives. See usage().

#include "vprinter/VirtualPrinter.h"

#include "platform/PrivateProfile.h"
#include "snmp/SnmpClient.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <string>
#include <vector>

namespace {

using tsr::vprinter::PrinterConfig;

// Goes to standard error, even for --help, which leaves standard output to the printer, ready and
// job lines.
void usage() {
    std::cerr <<
        R"(usage: vprinter [--out DIR] [--snmp-port N] [--enterprise N] [--printer SETTINGS]...

Plays one or more printers until interrupted (SIGINT, SIGTERM), saving each
job received on a raw port to DIR/<name>-job-NNNN.prn (default DIR: ./jobs).
All printers answer SNMP on one port (default 161), each on its own address.

SETTINGS is a comma-separated list of settings (default: one printer "zr520" on
127.0.0.1, raw port 9100):
  name=NAME          name of the printer and of its job files
  address=A.B.C.D    local address it listens on (127.0.0.0/8, or a test namespace)
  raw=PORT           raw job port (9100; 0 picks a free port)
  profile=FILE       SNMP profile (INI, [Printer] section); tools/vprinter/profiles/
                     has a nearly empty toner, a paper jam and no supplies tables
  description=TEXT   hrDeviceDescr (overrides the profile), e.g. "Corvane ZR530"
  location=TEXT      sysLocation (overrides the profile)
  serial=TEXT        prtGeneralSerialNumber (overrides the profile; none by default)
  stall=N            stop reading a job after N bytes (the sender sees would-block)
  reset=N            reset a job's connection after N bytes
  reset-after-job    take each job whole, then reset its connection instead of closing it
  refuse             refuse connections
  talk=N             send N bytes of status text back on every job connection
  pages=N            page count reported at the end of a job that asks (1)
  pjl-silent         never answer a job that asks for its status
  pjl-end-first      report a job's END before echoing its token, and none after
  pjl-cancel         report each job that asks as CANCELED instead of its END
  close-delay=MS     close a connection MS milliseconds after its job ended
  never-close        never close a connection after its job (the sender must)
  snmp-delay=MS      answer SNMP MS milliseconds late
  snmp-silent        never answer SNMP
  rcvbuf=N           receive buffer of job connections, in bytes

On start one line per printer is printed:
  printer NAME raw A.B.C.D:PORT snmp A.B.C.D:PORT
then "ready". On exit every job is listed: "job NAME FILE BYTES complete|reset".
)";
}

// Accepts plain digits only: no sign, no blanks, no empty text. The limit of 18 digits keeps the
// value below 2^64, so stoull cannot throw. On false, out is unchanged.
bool ParseNumber(std::string_view text, std::uint64_t& out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos ||
        text.size() > 18) {
        return false;
    }
    out = std::stoull(std::string(text));
    return true;
}

// Applies the settings from left to right, so a repeated key takes its last value. An empty text
// keeps all defaults, and a trailing comma is accepted, but an empty item between two commas is an
// error. On false, p may be partly filled. Values cannot hold a comma, since the text is cut there
// first.
bool ParsePrinter(std::string_view text, PrinterConfig& p, std::string& error) {
    // Held back until the loop ends, because a later profile= would overwrite them. Being
    // optional, they also tell "not given" from "given but empty": description= sets an empty
    // description.
    std::optional<std::string> description;
    std::optional<std::string> location;
    std::optional<std::string> serial;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::size_t eq = item.find('=');
        // For "raw=9101" the key is "raw" and the value "9101". For "refuse" eq is npos, so the
        // key is the whole item and the value is empty.
        const std::string_view key = item.substr(0, eq);
        const std::string value(eq == std::string_view::npos ? "" : item.substr(eq + 1));
        std::uint64_t n = 0;
        // Parsed for every item, whatever its key, so that the branches below can test key and
        // value together. A known key with an unusable value, such as raw=70000, then matches no
        // branch and ends in the error at the bottom.
        const bool number = ParseNumber(value, n);
        if (key == "name" && !value.empty()) {
            p.name = value;
        } else if (key == "address" && !value.empty()) {
            p.address = value;
        } else if (key == "raw" && number && n <= 65535) {
            p.rawPort = static_cast<std::uint16_t>(n);
        } else if (key == "profile") {
            if (!tsr::vprinter::LoadPrinterProfile(value, p.profile, &error)) {
                return false;
            }
        } else if (key == "description") {
            description = value;
        } else if (key == "location") {
            location = value;
        } else if (key == "serial" && !value.empty()) {
            serial = value;
        } else if (key == "stall" && number) {
            p.stallAfter = n;
        } else if (key == "reset" && number) {
            p.resetAfter = n;
        } else if (key == "refuse" && value.empty()) {
            p.refuse = true;
        } else if (key == "talk" && number) {
            p.talkBack = n;
        } else if (key == "pages" && number) {
            // Caps instead of wrapping: 5000000000 becomes 4294967295, where a bare cast would
            // give 705032704.
            p.answerPages = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, UINT32_MAX));
        } else if (key == "pjl-silent" && value.empty()) {
            p.answerPjl = false;
        } else if (key == "pjl-end-first" && value.empty()) {
            // Shares one field with pjl-cancel, so the later of the two wins; pjl-silent has its
            // own flag.
            p.answerMode = tsr::vprinter::PjlAnswerMode::EndBeforeEcho;
        } else if (key == "pjl-cancel" && value.empty()) {
            p.answerMode = tsr::vprinter::PjlAnswerMode::Cancel;
        } else if (key == "reset-after-job" && value.empty()) {
            p.resetAfterJob = true;
        } else if (key == "close-delay" && number) {
            p.closeAfterEnd = std::chrono::milliseconds(n);
        } else if (key == "never-close" && value.empty()) {
            // An empty optional means the printer never closes, while 0 means no delay.
            // close-delay writes the same field, so the later setting wins.
            p.closeAfterEnd.reset();
        } else if (key == "snmp-delay" && number) {
            p.snmpDelay = std::chrono::milliseconds(n);
        } else if (key == "snmp-silent" && value.empty()) {
            // Independent of snmp-delay: MakeSnmpDevice passes both on to the device.
            p.snmpSilent = true;
        } else if (key == "rcvbuf" && number && n <= (1u << 30)) {
            // The limit of 1073741824 keeps the cast to int within range.
            p.receiveBuffer = static_cast<int>(n);
        } else {
            error = "bad printer setting \"" + std::string(item) + "\"";
            return false;
        }
    }
    // Profile first, single settings over it, whatever their order.
    if (description) {
        p.profile.description = *description;
    }
    if (location) {
        p.profile.location = *location;
    }
    if (serial) {
        p.profile.serialNumber = *serial;
    }
    return true;
}

} // namespace

// Exit status is 0 after a signal or --help, 1 when the printers cannot be started and 2 for bad
// arguments.
int main(int argc, char** argv) {
    std::filesystem::path out = "jobs";
    std::uint64_t snmpPort = tsr::kSnmpAgentPort;
    std::uint64_t enterprise = tsr::kDefaultVendorEnterprise;
    std::vector<PrinterConfig> printers;
    // Steps by two because each option but --help takes a value, so --help is recognised only
    // where an option name is expected.
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        // An option at the very end has no value; the null pointer makes ok false, which leads to
        // the usage text and status 2.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        std::string error;
        bool ok = value != nullptr;
        if (ok && arg == "--out") {
            out = value;
        } else if (ok && arg == "--snmp-port") {
            ok = ParseNumber(value, snmpPort) && snmpPort <= 65535;
        } else if (ok && arg == "--enterprise") {
            ok = ParseNumber(value, enterprise) && enterprise <= 0xFFFFFFFFu;
        } else if (ok && arg == "--printer") {
            // Fills the new list entry in place. A failure leaves it half set, which does no harm
            // as the program ends here, with the specific message instead of the usage text.
            if (!ParsePrinter(value, printers.emplace_back(), error)) {
                std::cerr << "vprinter: " << error << "\n";
                return 2;
            }
        } else {
            ok = false;
        }
        if (!ok) {
            usage();
            return 2;
        }
    }
    if (printers.empty()) {
        printers.emplace_back();
    }

    // Signals are taken by sigwait below, never by the serving threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before Start, as new threads inherit the signal mask of the thread that creates
    // them. Blocking also keeps a signal that arrives during start-up pending, so that sigwait
    // returns at once instead of the process being killed.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Ports and enterprise numbers from the command line were range-checked above, so these casts
    // do not cut them.
    tsr::vprinter::VirtualPrinters set(out, static_cast<std::uint16_t>(snmpPort),
                                       static_cast<std::uint32_t>(enterprise));
    std::string error;
    if (!set.Start(printers, &error)) {
        std::cerr << "vprinter: " << error << "\n";
        return 1;
    }
    for (std::size_t i = 0; i < set.count(); ++i) {
        const PrinterConfig& p = set.config(i);
        // Asks the running port for its number, since with raw=0 the config still says 0.
        std::cout << "printer " << p.name << " raw " << p.address << ":" << set.raw(i).port()
                  << " snmp " << p.address << ":" << set.snmpPort() << "\n";
    }
    // endl flushes the printer lines too. Through a pipe they would otherwise sit in the buffer
    // while the process waits, and a script waiting for "ready" would hang.
    std::cout << "ready" << std::endl;

    int signal = 0;
    // Holds the main thread until SIGINT or SIGTERM; which of the two arrived makes no difference.
    sigwait(&stopSignals, &signal);
    for (std::size_t i = 0; i < set.count(); ++i) {
        // Each port is stopped before its jobs are listed, and the whole set only after the loop,
        // because VirtualPrinters::Stop destroys the ports and count() would then be 0.
        set.raw(i).Stop();
        for (const auto& job : set.raw(i).jobs()) {
            std::cout << "job " << set.config(i).name << " " << job.file.string() << " "
                      << job.bytes << (job.complete ? " complete" : " reset") << "\n";
        }
    }
    set.Stop();
    return 0;
}
