/*
 * Turns the command line into a CliOptions or one error text. Parse first collects options and
 * operands without applying them, because options may stand before the command they depend on. It
 * then settles help and version, finds the command in the first operand, checks each option
 * against that command and applies it, and last checks the remaining operands. The first error
 * ends the work, and ParseArguments then hands back default options with it.
 */
#include "cli/CliArgs.h"

#include "discovery/SearchRules.h"
#include "platform/Ipv4.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace tsr::cli {
namespace {

// One bit per command, so that a rule can name several commands at once. A new command needs its
// own bit here, a place in kAny and a case in CommandBit.
constexpr unsigned kDiscover = 1u << 0;
constexpr unsigned kStatus = 1u << 1;
constexpr unsigned kPrint = 1u << 2;
constexpr unsigned kAny = kDiscover | kStatus | kPrint;

// The error texts below spell these limits out as 60, 999 and 259, so a changed limit needs its
// text changed too.
constexpr int kMaxTimeout = 60;
constexpr int kMaxCopies = 999;
constexpr std::size_t kMaxPathLength = MAX_PATH_TEXT - 1;

struct OptionRule {
    std::string_view name;
    bool takesValue;
    unsigned commands; // where it applies; 0: everywhere, before or without a command
};

// "help" must stay first, because Parse reaches it as kOptions[0] for "-h". A new option needs a
// row here and a branch in Parser::Apply; with the row alone it would be accepted and have no
// effect.
constexpr std::array kOptions = {
    OptionRule{"help", false, 0},
    OptionRule{"version", false, 0},
    OptionRule{"json", false, kAny},
    OptionRule{"timeout", true, kAny},
    OptionRule{"address", true, kDiscover},
    OptionRule{"dns-sd", false, kDiscover}, // the printers announced by DNS-SD too
    OptionRule{"printer", true, kPrint},
    OptionRule{"copies", true, kPrint},
    OptionRule{"collate", false, kPrint},
    OptionRule{"duplex", true, kPrint},
    OptionRule{"paper", true, kPrint},
    OptionRule{"tray", true, kPrint},
    OptionRule{"media", true, kPrint},
    OptionRule{"password-file", true, kPrint},
    OptionRule{"dept-code", true, kPrint},
    OptionRule{"owner", true, kPrint},
    OptionRule{"check-identity", false, kPrint},
};

unsigned CommandBit(Command command) {
    switch (command) {
    case Command::Discover:
        return kDiscover;
    case Command::Status:
        return kStatus;
    case Command::Print:
        return kPrint;
    case Command::None:
        break;
    }
    return 0;
}

std::optional<Command> CommandNamed(std::string_view name) {
    if (name == "discover") {
        return Command::Discover;
    }
    if (name == "status") {
        return Command::Status;
    }
    if (name == "print") {
        return Command::Print;
    }
    return std::nullopt;
}

// The whole text must be a number within low and high, both included. from_chars stops at the
// first character it can't use, so "12x" is caught by comparing end with the end of the text;
// empty and overflowing texts come back as an error code, and a leading space or plus sign is
// refused as well.
std::optional<int> ParseNumber(std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// An option as read, kept until the command is known. The rule points into kOptions, which lives
// as long as the program.
struct PendingOption {
    const OptionRule* rule;
    std::string value;
};

// Holds the options being built in out, which the steps of Parse fill in turn. A parser is meant
// for one command line, since nothing resets out between calls.
class Parser {
public:
    // Returns an empty string on success, else the message to show. On an error out may be partly
    // filled, so it must not be used then.
    std::string Parse(const std::vector<std::string>& args) {
        std::vector<PendingOption> options;
        std::vector<std::string> operands;
        bool optionsEnd = false;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            // A lone "-" and an empty argument are shorter than two characters and so count as
            // operands, as does everything after "--".
            if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
                operands.push_back(arg);
                continue;
            }
            if (arg == "--") {
                optionsEnd = true;
                continue;
            }
            if (arg == "-h") {
                options.push_back({&kOptions[0], {}});
                continue;
            }
            // "-h" is the only short form, so another argument with a single dash, such as "-x",
            // ends here.
            if (arg.rfind("--", 0) != 0) {
                return "invalid option '" + arg + "'";
            }
            // Only the first "=" separates name and value. For "--copies=3" it is at index 8, so
            // the name is the 6 characters from index 2; in "--owner=a=b" the value is "a=b".
            const std::size_t equals = arg.find('=');
            const std::string name =
                arg.substr(2, equals == std::string::npos ? arg.npos : equals - 2);
            // Tested before the table is searched, so that the user learns the reason and the
            // alternative instead of reading about an unrecognized option. The message leaves the
            // value out.
            if (name == "password") {
                return "a password on the command line is visible to other users: use "
                       "--password-file FILE (or - for standard input)";
            }
            const auto rule = std::find_if(kOptions.begin(), kOptions.end(),
                                           [&](const OptionRule& s) { return s.name == name; });
            if (rule == kOptions.end()) {
                return "unrecognized option '--" + name + "'";
            }
            PendingOption option{&*rule, {}};
            if (rule->takesValue) {
                if (equals != std::string::npos) {
                    option.value = arg.substr(equals + 1);
                } else if (i + 1 < args.size()) {
                    // The next argument is taken whatever it looks like, and the index moves past
                    // it so that it isn't read again. This lets "--password-file -" work, but it
                    // also means "--copies --json" takes "--json" as the number, which Apply then
                    // refuses.
                    option.value = args[++i];
                } else {
                    return "option '--" + name + "' requires an argument";
                }
            } else if (equals != std::string::npos) {
                return "option '--" + name + "' doesn't allow an argument";
            }
            options.push_back(std::move(option));
        }
        // Help and version are settled before a command is demanded, so "--help" works alone, and
        // also beside an unknown command. Errors from the loop above still come first.
        for (const PendingOption& option : options) {
            if (option.rule->name == "help") {
                out.help = true;
            } else if (option.rule->name == "version") {
                out.version = true;
            }
        }
        if (out.help || out.version) {
            return {};
        }
        if (operands.empty()) {
            return "no command given (discover, status or print)";
        }
        const std::optional<Command> command = CommandNamed(operands.front());
        if (!command) {
            return "unknown command '" + operands.front() + "'";
        }
        out.command = *command;
        // Without the command in front, what is left are the operands proper, as TakeOperands
        // expects them.
        operands.erase(operands.begin());
        for (const PendingOption& option : options) {
            // Rules with no command bits, help and version, would fail this test under each
            // command; they never get here because of the return above.
            if ((option.rule->commands & CommandBit(out.command)) == 0) {
                return "option '--" + std::string(option.rule->name) + "' does not apply to '" +
                       std::string(CommandName()) + "'";
            }
            // Options are applied in the order given, so a repeated single value such as "--copies
            // 2 --copies 5" ends as 5, while addresses and printers add up.
            if (std::string error = Apply(*option.rule, option.value); !error.empty()) {
                return error;
            }
        }
        return TakeOperands(std::move(operands));
    }

    CliOptions out;

private:
    std::string_view CommandName() const {
        return out.command == Command::Discover ? "discover"
               : out.command == Command::Status ? "status"
                                                : "print";
    }

    // A range counts both its ends, hence the + 1: from .10 to .14 is 14 - 10 + 1 = 5 addresses.
    // Overlapping entries are counted once for each entry.
    std::size_t ListedTotal() const {
        std::size_t total = 0;
        for (const AddressRange& r : out.addresses) {
            total += r.useEnd ? Ipv4ToHost(r.end) - Ipv4ToHost(r.start) + 1 : 1;
        }
        return total;
    }

    static std::string Invalid(std::string_view name, std::string_view value,
                               std::string_view expected) {
        return "invalid argument '" + std::string(value) + "' for '--" + std::string(name) + "' (" +
               std::string(expected) + ")";
    }

    // Stores one option in out, or returns the message that refuses its value. Texts such as
    // paper, tray and media are taken as they stand, with no check here.
    std::string Apply(const OptionRule& rule, const std::string& value) {
        const std::string_view name = rule.name;
        if (name == "json") {
            out.json = true;
        } else if (name == "timeout") {
            const auto seconds = ParseNumber(value, 1, kMaxTimeout);
            if (!seconds) {
                return Invalid(name, value, "seconds from 1 to 60");
            }
            // The range check above keeps the number far below the 16-bit limit, so the cast loses
            // nothing; the same holds for the copies.
            out.timeout = static_cast<std::uint16_t>(*seconds);
        } else if (name == "address") {
            const auto range = ParseAddressRange(value);
            if (!range) {
                return Invalid(name, value,
                               "an IPv4 address A.B.C.D, or a range A-B of at most "
                               "255 addresses");
            }
            out.addresses.push_back(*range);
            // The check comes after the new entry is added, so that it covers the sum: ranges of
            // 200 and 100 addresses each pass ParseAddressRange but fail together at 300.
            if (ListedTotal() > kMaxListedAddresses) {
                return "the listed addresses cover more than 255 addresses";
            }
        } else if (name == "dns-sd") {
            out.dnsSd = true;
        } else if (name == "printer") {
            if (value.empty()) {
                return Invalid(name, value, "an address or a queue name");
            }
            // The limit is tested before the search for a duplicate, so with a full list even a
            // repeated name gets this message. Names are compared exactly, with case.
            if (out.printers.size() == MAX_PRINTERS) {
                return "at most 8 printers";
            }
            if (std::find(out.printers.begin(), out.printers.end(), value) != out.printers.end()) {
                return "printer '" + value + "' is named twice";
            }
            out.printers.push_back(value);
        } else if (name == "copies") {
            const auto copies = ParseNumber(value, 1, kMaxCopies);
            if (!copies) {
                return Invalid(name, value, "a number from 1 to 999");
            }
            out.copies = static_cast<std::uint16_t>(*copies);
        } else if (name == "collate") {
            out.collate = true;
        } else if (name == "check-identity") {
            out.checkIdentity = true;
        } else if (name == "duplex") {
            if (value != "long" && value != "short") {
                return Invalid(name, value, "long or short");
            }
            // The test above leaves only two values, so whatever isn't "long" is "short": 1 stands
            // for long and 2 for short.
            out.duplex = value == "long" ? 1 : 2;
        } else if (name == "paper") {
            out.paper = value;
        } else if (name == "tray") {
            out.tray = value;
        } else if (name == "media") {
            out.media = value;
        } else if (name == "password-file") {
            out.passwordFile = value;
        } else if (name == "dept-code") {
            out.deptCode = value;
        } else if (name == "owner") {
            out.owner = value;
        }
        return {};
    }

    // The last step, run when all options are applied, because print looks at the printers they
    // named. The operands are moved into out only after the checks have passed.
    std::string TakeOperands(std::vector<std::string> operands) {
        switch (out.command) {
        case Command::Discover:
            if (!operands.empty()) {
                return "discover takes no operand ('" + operands.front() + "')";
            }
            break;
        case Command::Status:
            if (operands.size() != 1) {
                return operands.empty() ? "status needs one ADDRESS"
                                        : "status takes one ADDRESS only";
            }
            // The parsed result is used only as a check; the text itself is what gets stored.
            if (!ParseIpv4(operands.front())) {
                return "'" + operands.front() + "' is not an IPv4 address (A.B.C.D)";
            }
            out.statusAddress = operands.front();
            break;
        case Command::Print:
            if (out.printers.empty()) {
                return "print needs at least one --printer";
            }
            // A name made only of digits and dots must be a complete address, so "10.0.0" is
            // refused here instead of passing as a queue name. Any other name is accepted as a
            // queue without checking that it exists.
            for (const std::string& printer : out.printers) {
                if (LooksLikeAddress(printer) && !ParseIpv4(printer)) {
                    return "'" + printer + "' is not an IPv4 address (A.B.C.D)";
                }
            }
            if (operands.empty()) {
                return "print needs at least one FILE";
            }
            if (operands.size() > static_cast<std::size_t>(MAX_FILES)) {
                return "at most 10 files at a time";
            }
            for (const std::string& file : operands) {
                if (file.empty() || file.size() > kMaxPathLength) {
                    return "file name too long (at most 259 bytes): " + file.substr(0, 60) + "...";
                }
            }
            out.files = std::move(operands);
            break;
        case Command::None:
            break;
        }
        return {};
    }
};

} // namespace

// The views point at the string literals of the table, so they stay valid after the call, in table
// order.
std::vector<std::string_view> OptionNames() {
    std::vector<std::string_view> names;
    for (const OptionRule& rule : kOptions) {
        names.push_back(rule.name);
    }
    return names;
}

// A test of the characters only, so "1.2" and "..." pass too; ParseIpv4 decides whether it is an
// address. The empty text is ruled out first, because all_of is true for it.
bool LooksLikeAddress(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// Without a dash, substr gets npos and takes the whole text, which gives a single address with
// useEnd 0. With a dash, the parts on both sides must be addresses, and useEnd is 1.
std::optional<AddressRange> ParseAddressRange(std::string_view text) {
    const std::size_t dash = text.find('-');
    const auto start = ParseIpv4(text.substr(0, dash));
    if (!start) {
        return std::nullopt;
    }
    if (dash == std::string_view::npos) {
        return AddressRange{*start, {}, 0};
    }
    const auto end = ParseIpv4(text.substr(dash + 1));
    // The order test must come before the subtraction, which would otherwise wrap round for a
    // reversed range. Equal ends are allowed and cover one address. Since both ends count, a
    // difference equal to the limit is already one address too many, hence >=.
    if (!end || Ipv4ToHost(*end) < Ipv4ToHost(*start) ||
        Ipv4ToHost(*end) - Ipv4ToHost(*start) >= kMaxListedAddresses) {
        return std::nullopt;
    }
    return AddressRange{*start, *end, 1};
}

ParsedArgs ParseArguments(const std::vector<std::string>& args) {
    Parser parser;
    ParsedArgs parsed;
    parsed.error = parser.Parse(args);
    parsed.options = std::move(parser.out);
    // Options read before the error are dropped, so a caller can't act on half a command line.
    if (!parsed.error.empty()) {
        parsed.options = CliOptions{};
    }
    return parsed;
}

} // namespace tsr::cli
