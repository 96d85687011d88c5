#pragma once
// The command line of `tessera`: a command (discover, status, print), its
// options and operands. GNU style: long options as --name=value or
// --name value, options and operands in any order, "--" ends the options.
// Pure: nothing here touches files or the network.

#include "app/Records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsr::cli {

enum class Command { None, Discover, Status, Print };

struct CliOptions {
    Command command = Command::None;
    bool help = false;
    bool version = false;
    bool json = false;
    std::uint16_t timeout = 3; // seconds, each SNMP wait
    // discover --address: single addresses and ranges A-B.
    std::vector<AddressRange> addresses;
    // discover --dns-sd: also the printers announced by DNS-SD.
    bool dnsSd = false;
    // status ADDRESS
    std::string statusAddress;
    // print
    std::vector<std::string> printers; // addresses or queue names, in order
    std::uint16_t copies = 1;
    bool collate = false;
    std::uint16_t duplex = 0; // 0 one-sided, 1 long edge, 2 short edge
    std::optional<std::string> paper;
    std::optional<std::string> tray;
    std::optional<std::string> media;
    std::optional<std::string> passwordFile; // "-": standard input
    std::optional<std::string> deptCode;
    std::optional<std::string> owner;
    // Each network printer must report the serial number stored with its
    // address among TSR's stored printers (as KeepIdentity=1 asks).
    bool checkIdentity = false;
    std::vector<std::string> files;
};

struct ParsedArgs {
    CliOptions options;
    std::string error; // set: a usage error, nothing else is valid
};

// `args` without the program name.
ParsedArgs ParseArguments(const std::vector<std::string>& args);

// Every long option's name, without the dashes.
std::vector<std::string_view> OptionNames();

// A printer operand is an address when it looks like one (digits and dots):
// "10.0.0.300" is a bad address, never a queue name.
bool LooksLikeAddress(std::string_view text);

// "A" or "A-B" (dotted addresses, A not above B, at most 255 addresses).
std::optional<AddressRange> ParseAddressRange(std::string_view text);

} // namespace tsr::cli
