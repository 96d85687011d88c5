/*
 * Runs one `tessera` command from its parsed arguments to its exit status. RunCli parses, answers
 * help and version itself, and hands the options to Discover, Status or Print. Each of these first
 * fills an Installation from the setup files, which then supplies models, texts, SNMP and
 * transport settings to the rest. Helpers return a Failure, and Report turns it into a line on
 * standard error, an optional JSON object and the exit status. Print checks printers, choices,
 * password and files before it starts the run, and a signal flag shared with the print windows
 * lets an interrupt cancel it.
 */
#include "cli/CliCommands.h"

#include "app/DialogKeys.h"
#include "app/DialogTexts.h"
#include "app/IniFile.h"
#include "app/SettingsStore.h"
#include "app/SetupTables.h"
#include "app/UserProfile.h"
#include "cli/CliPrintWindows.h"
#include "cli/CliSupplies.h"
#include "cli/Json.h"
#include "discovery/AvahiBrowser.h"
#include "discovery/DeviceSearch.h"
#include "discovery/SearchRules.h"
#include "platform/FileNames.h"
#include "platform/PaperLocale.h"
#include "platform/PrintableText.h"
#include "platform/SystemInfo.h"
#include "print/engine/PrintRun.h"
#include "print/job/FileReader.h"
#include "print/job/PjlComposer.h"
#include "print/link/PrinterLink.h"
#include "print/link/TransportSettings.h"
#include "print/windows/HeadlessWindows.h"
#include "snmp/DeviceQueries.h"
#include "spooler/LocalQueues.h"
#include "spooler/LocalStatus.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tsr::cli {
namespace {

constexpr std::string_view kProgram = "tessera";
// How many bytes CheckFiles reads from the head of a file to have its type judged; the rest of the
// file is not read there.
constexpr std::size_t kAdmissionBytes = 64;
// Counted in bytes after the line end is removed, so a password with multi-byte characters reaches
// the limit with fewer than 32 characters.
constexpr std::size_t kMaxPasswordBytes = 32;
constexpr int kDefaultRetryTime = 30;
// A RetryTime above this is not cut down to it: LoadInstallation replaces it by the default, as it
// does with zero and negative values.
constexpr int kMaxRetryTime = 1000;

// The result type of the helpers. A default-constructed Failure has the code Ok and converts to
// false, so `return {};` means success and `if (Failure f = ...)` enters its branch only on a
// problem.
struct Failure {
    CliExit code = CliExit::Ok;
    std::string message;
    explicit operator bool() const { return code != CliExit::Ok; }
};

// The code must not be CliExit::Ok, or callers would take the result for success and drop the
// message.
Failure Fail(CliExit code, std::string message) {
    return {code, std::move(message)};
}

// Writes by length, so a NUL byte in the text does not cut it short. The flush puts the text out
// before anything that is later written to standard error.
void WriteOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The "error" member of a JSON outcome.
void AddError(JsonWriter& json, const Failure& failure) {
    // The caller must have an object open in `json`; this adds one member to it and leaves it
    // open. The number is the same value that Report returns as the exit status.
    json.Key("error").BeginObject().Key("code").Number(static_cast<int>(failure.code));
    json.Key("message").String(failure.message).EndObject();
}

// The complaint on standard error and, for --json, the outcome a script can
// always parse: {"error":{"code":N,"message":"..."}}.
int Report(const Failure& failure, bool json) {
    // Commands end with `return Report(...)`, so the text, the JSON code and the exit status all
    // come from the same Failure. Pass `json` as false when an object with the error has already
    // been written, as Status does; otherwise standard output would carry two objects.
    WriteErrorLines(std::string(kProgram) + ": " + failure.message);
    if (failure.code == CliExit::Usage) {
        WriteErrorLines("Try 'tessera --help' for more information.");
    }
    if (json) {
        JsonWriter out;
        out.BeginObject();
        AddError(out, failure);
        WriteOut(out.EndObject().str());
    }
    return static_cast<int>(failure.code);
}

// --json among the options of a command line that did not parse.
bool AsksForJson(const std::vector<std::string>& args) {
    // Works on the raw arguments because the parsed options are not valid after a usage error.
    // What follows "--" is an operand, so `print -- --json` does not ask for JSON.
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        if (arg == "--json") {
            return true;
        }
    }
    return false;
}

// Opens an outside file for reading without waiting on it (a FIFO or a
// device would block in open()) and takes only a regular file.
Failure OpenRegularFile(const std::string& file, std::string_view what, int& fd, struct stat& info,
                        CliExit code) {
    // O_NONBLOCK lets open() return at once on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal device from becoming the controlling terminal. On success the caller owns `fd` and
    // must close it.
    fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return Fail(code, "cannot read " + std::string(what) + file + ": " + std::strerror(errno));
    }
    // The check is made on the open descriptor, not on the name, so it holds for the very file
    // that is read afterwards. If fstat fails, `info` keeps the zeros the callers gave it, and the
    // reason reads "not a regular file".
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const std::string why = S_ISDIR(info.st_mode) ? "a folder" : "not a regular file";
        close(fd);
        // On failure no descriptor is left for the caller to close, and -1 replaces the stale
        // number.
        fd = -1;
        return Fail(code, "cannot read " + std::string(what) + file + ": " + why);
    }
    return {};
}

// Lines joined by CR LF, as terminal lines with control bytes escaped.
void WriteLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        // The separator goes before each line but the first: "a" and "b" become "a", CR LF, "b",
        // with no line end after the last. An empty list writes nothing at all.
        text += (text.empty() ? "" : "\r\n") + line;
    }
    if (!lines.empty()) {
        WriteOut(PrintableLines(text));
    }
}

// Set by SIGINT and SIGTERM during a print run (lock-free, so the handler may).
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The handler only stores the flag, since little else is allowed inside a signal handler. The
// print windows are given the flag's address, and Print reads it again after the run.
extern "C" void OnInterrupt(int) {
    g_interrupted = true;
}

// The first signal cancels the run; a second one ends the program at once.
void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    // SA_RESETHAND restores the signal's default action on delivery, so a second SIGINT after the
    // first one kills the process even if the run does not react. SA_RESTART is not set, so a
    // blocking system call may return with EINTR instead of going on.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// ---- the installation beside the program ----

struct Installation {
    // Kept after loading because later steps read it again: the DNS-SD switch, the company name
    // and the SNMP settings of the print link.
    IniFile setup;
    PrintSettings settings; // models, language file, department-code flag, times
    TextCatalogue language;
    // Carries the --timeout of the command line in place of the one read from the setup file.
    SnmpSettings snmp;
    TransportSettings transport;

    std::string Message(std::string_view key) { return language.Message(key); }
};

// The order matters: the setup file names the language file, so the settings must be read before
// the catalogue can be opened, and the catalogue must be loaded before Message is called. Each
// failure here gives the exit status for setup problems, and `in` is then only partly filled.
Failure LoadInstallation(Installation& in, std::uint16_t timeoutSeconds) {
    in.setup = ReadSetupFile();
    SetupTexts texts;
    std::string why;
    if (in.setup.Exists() == 0) {
        return Fail(CliExit::Setup, in.setup.path().string() + " is missing or empty");
    }
    // Scripts read the messages, status texts and choice names: with
    // Language=auto they stay English whatever the user's locale.
    if (!LoadSetupFile(in.setup, LocaleNames{}, in.settings, texts, &why)) {
        return Fail(CliExit::Setup, why.empty() ? "the setup files are unusable" : why);
    }
    in.language = TextCatalogue(in.settings.languageFile.view());
    in.language.file().Load();
    // One text that has to be there serves as the test of the whole language file. A file that is
    // missing or holds no messages stops the command here, instead of giving empty status texts
    // later.
    if (in.Message(keys::IDS_APP_TITLE).empty()) {
        return Fail(CliExit::Setup,
                    in.settings.languageFile.str() + ": [Message] IDS_APP_TITLE is missing");
    }
    const int retry = in.setup.ReadInt("RetryTime", "Main");
    // Values from 1 to 1000 are kept. RetryTime=0, -5 or 1001 all give 30; the test runs on the
    // signed number, before the cast could turn -5 into a huge unsigned one.
    in.settings.retryTime =
        static_cast<std::uint32_t>(retry <= 0 || retry > kMaxRetryTime ? kDefaultRetryTime : retry);
    in.snmp = LoadSnmpSettings(in.setup.contents(), in.setup.path());
    // Has to come after LoadSnmpSettings, whose result would overwrite it.
    in.snmp.timeout = std::chrono::seconds(timeoutSeconds);
    in.transport = LoadTransportSettings(in.setup.contents());
    return {};
}

// Gives names such as "A, B" for the messages that say which models are supported; an empty table
// gives an empty string.
std::string ModelList(const std::vector<ModelEntry>& models) {
    std::string list;
    for (const ModelEntry& model : models) {
        list += (list.empty() ? "" : ", ") + model.modelName.str();
    }
    return list;
}

// Fixed words for scripts to compare, independent of the language file, which supplies the
// readable text shown beside them. A code without a case of its own becomes "unknown", so the JSON
// member is never empty.
std::string_view StatusKeyword(std::int32_t status) {
    switch (status) {
    case STATUS_READY:
        return "ready";
    case STATUS_WARNING:
        return "warning";
    case STATUS_ERROR:
        return "error";
    case STATUS_POWER_SAVE:
        return "power-save";
    case STATUS_POWER_OFF:
        return "power-off";
    default:
        return "unknown";
    }
}

// ---- one printer ----

struct DeviceFacts {
    // Filled with the device's description and address even when its model turns out to be
    // unknown, so Status can still show what answered.
    PrinterEntry entry;
    // Set only when AskNetworkPrinter is called with `withCaps`; otherwise the fields keep their
    // defaults and say nothing about the printer.
    PrinterCaps caps; // network printers only
};

Failure AskNetworkPrinter(const std::string& address, Installation& in, DeviceFacts& facts,
                          bool withCaps) {
    // The address must already be a valid dotted one, because the optional is dereferenced without
    // a test.
    const Ipv4Address asked = *ParseIpv4(address);
    DeviceQueries queries(in.snmp);
    std::optional<DiscoveredDevice> device;
    for (const DiscoveredDevice& d : queries.DiscoverAt(address)) {
        // Only an answer from the address that was asked counts. Answers from other addresses are
        // passed over, so they cannot stand in for a silent printer.
        if (d.address == asked) {
            device = d;
            break;
        }
    }
    if (!device) {
        return Fail(CliExit::NoAnswer,
                    address + ": no answer (is the printer switched on, and is this its address?)");
    }
    const SearchModels models = SearchModels::From(in.settings.models);
    const std::optional<std::uint16_t> model = ModelInside(device->description, models);
    // These fields are set before the model is judged. The order lets the UnknownModel result
    // below leave a usable name and address in `facts`, which Status prints as "not supported".
    PrinterEntry& e = facts.entry;
    e.modelName = device->description;
    e.ipAddress = asked;
    e.portName = address;
    e.portKind = PORT_NETWORK;
    if (!model) {
        return Fail(CliExit::UnknownModel, address + ": \"" + device->description.str() +
                                               "\" is not a supported model (supported: " +
                                               ModelList(in.settings.models) + ")");
    }
    e.modelIndex = *model;
    // Either query failing counts as a printer that stopped answering, and a failed status query
    // skips the location query. For Print this means the printer is left out while the others go
    // on.
    if (!queries.QueryStatus(e.modelName, address, e.status) ||
        !queries.QueryLocation(address, e.location)) {
        return Fail(CliExit::NoAnswer, address + ": the printer stopped answering");
    }
    e.hasHardDisk = queries.QueryHardDisk(address);
    e.optionBits = queries.QueryOptionBits(address);
    if (withCaps) {
        facts.caps.hardDisk = e.hasHardDisk != 0;
        facts.caps.pdfInterpreter = queries.QueryPdfInterpreter(address) != 0;
        // The vendor flag is asked for only when there is a PDF interpreter. Flag 0 gives password
        // support without a further query; flag 1 gives it only if the flag's value is 3, so 1
        // with value 2 does not; any other flag gives none.
        if (facts.caps.pdfInterpreter) {
            const int flag = queries.QueryVendorFlag(address);
            facts.caps.pdfPassword =
                flag == 0 || (flag == 1 && queries.QueryVendorFlagValue(address) == 3);
        }
    }
    return {};
}

Failure FindLocalPrinter(const std::string& queue, const LocalQueueList& queues, Installation& in,
                         PrinterEntry& entry) {
    // A problem with the queue list is reported before the search, since "no local queue named"
    // would mislead when the server could not be asked.
    if (!queues.problem.empty()) {
        return Fail(CliExit::NoAnswer, "queue " + queue + ": " + queues.problem);
    }
    for (const PrinterEntry& candidate : queues.entries) {
        if (candidate.queueName != queue) {
            continue;
        }
        CLocalStatus status(queue, in.transport.statusService);
        if (!status.serverProblem().empty()) {
            return Fail(CliExit::NoAnswer, "queue " + queue + ": " + status.serverProblem());
        }
        // Refresh is called only when the object does not already hold a valid status. Without a
        // status the model cannot be told, so this is UnknownModel, which ends a print run, and
        // not NoAnswer, which only leaves the printer out.
        if (!status.valid() && !status.Refresh()) {
            return Fail(CliExit::UnknownModel,
                        "queue " + queue +
                            ": its printer's monitor gives no status, so its "
                            "model is not known");
        }
        // The listed entry is only the starting point: LocalPrinter combines it with the monitor's
        // status and the supported models. `entry` is written only on success.
        const std::optional<PrinterEntry> found =
            LocalPrinter(candidate, status.data(), SearchModels::From(in.settings.models));
        if (!found) {
            return Fail(CliExit::UnknownModel,
                        "queue " + queue + " does not print on a supported model (supported: " +
                            ModelList(in.settings.models) + ")");
        }
        entry = *found;
        return {};
    }
    return Fail(CliExit::NoAnswer,
                "no local queue named '" + queue + "' on the CUPS server " + queues.server);
}

// Prefers the model that FindModel gives for the entry and falls back to the entry's own index;
// at() throws if that index is outside the table. The entry must belong to a supported model, so
// Status does not call this after an UnknownModel failure.
const ModelEntry& ModelOf(const Installation& in, const PrinterEntry& entry) {
    return in.settings.models.at(FindModel(in.settings.models, entry).value_or(entry.modelIndex));
}

// ---- discover ----

int Discover(const CliOptions& options) {
    Installation in;
    if (Failure f = LoadInstallation(in, options.timeout)) {
        return Report(f, options.json);
    }
    // The search leaves out the queues of a CUPS server it cannot ask; this
    // asks beside it, to say so.
    std::future<std::string> queueProblem =
        std::async(std::launch::async, [] { return ListLocalQueues().problem; });
    SearchRequest request;
    request.timeout = options.timeout;
    // The option is switched on only when addresses were given, and the list goes along in either
    // case.
    request.useIpOption = options.addresses.empty() ? 0 : 1;
    request.addressList = options.addresses;
    request.models = in.settings.models;
    request.languageFile = in.settings.languageFile;
    SearchEnvironment environment;
    environment.snmp = in.snmp;
    environment.statusService = in.transport.statusService;
    // The option can only add DNS-SD: without --dns-sd the setup file still decides.
    if (options.dnsSd || DnsSdEnabled(in.setup.contents())) {
        environment.dnsSd = std::make_shared<CAvahiBrowser>();
    }

    MessageLoop loop;
    std::unique_ptr<SearchResult> result;
    std::vector<std::string> warnings;
    bool done = false;
    // The search reports through messages handled here. The lambda writes to `result`, `warnings`
    // and `done` by reference, so all three are declared before the target and outlive it. A
    // DNS-SD note is only a warning, and the search still goes on to its done message.
    MessageTarget owner(loop, [&](const Message& m) {
        if (m.id == WM_SEARCH_DNSSD) {
            const std::unique_ptr<DnsSdNote> note = TakeOwned<DnsSdNote>(m);
            warnings.push_back("DNS-SD unavailable: " +
                               DnsSdProblemText(note->problem, note->detail));
            WriteErrorLines(std::string(kProgram) + ": " + warnings.back());
        } else if (m.id == WM_SEARCH_DONE) {
            result = TakeOwned<SearchResult>(m);
            done = true;
        }
    });
    {
        // The inner block destroys the search before its result is used, while the message target
        // it posts to still exists.
        CDeviceSearch search(owner.handle(), environment);
        if (!search.Start() ||
            !search.handle().post(WM_SEARCH_START, reinterpret_cast<WParam>(&request))) {
            return Report(Fail(CliExit::Setup, "the search cannot be started"), options.json);
        }
        while (!done) {
            // Handles messages until the done message has set the flag. The 200 ms limit only
            // bounds one call, and the outer loop starts the next, so a long search is not cut
            // off.
            loop.runUntil([&] { return done; }, std::chrono::milliseconds(200));
        }
    }
    // get() waits for the queue list if it is slower than the search. Its problem becomes a
    // warning, and the printers that were found are still listed.
    if (std::string problem = queueProblem.get(); !problem.empty()) {
        warnings.push_back("local queues not listed: " + problem);
        WriteErrorLines(std::string(kProgram) + ": " + warnings.back());
    }
    std::vector<PrinterEntry> found;
    if (result) {
        // Entries without a model name are dropped for both forms of output. A missing result
        // leaves the list empty.
        std::copy_if(result->begin(), result->end(), std::back_inserter(found),
                     [](const PrinterEntry& e) { return !e.modelName.empty(); });
    }
    if (options.json) {
        JsonWriter json;
        json.BeginObject().Key("printers").BeginArray();
        for (const PrinterEntry& e : found) {
            json.BeginObject();
            // Both kinds of printer get the same keys, with null for what does not apply: a local
            // queue has no address, and a network printer has neither queue nor port.
            if (e.isLocal()) {
                json.Key("address").Null().Key("queue").String(e.queueName.view());
                json.Key("port").String(e.portName.view());
            } else {
                json.Key("address").String(FormatIpv4(e.ipAddress)).Key("queue").Null();
                json.Key("port").Null();
            }
            json.Key("model").String(e.modelName.view()).Key("location").String(e.location.view());
            json.Key("status").String(StatusKeyword(e.status));
            json.Key("statusText").String(in.Message(StatusTextKey(e.status)));
            json.Key("hardDisk").Bool(e.hasHardDisk != 0).EndObject();
        }
        json.EndArray().Key("warnings").BeginArray();
        for (const std::string& warning : warnings) {
            json.String(warning);
        }
        WriteOut(json.EndArray().EndObject().str());
    } else {
        std::vector<std::string> lines;
        for (const PrinterEntry& e : found) {
            const std::string where =
                e.isLocal() ? "queue " + e.queueName.str() : FormatIpv4(e.ipAddress);
            lines.push_back(where + "  " + e.modelName.str() + "  " +
                            in.Message(StatusTextKey(e.status)) + "  " + e.location.str());
        }
        // Goes to standard error, so standard output stays empty when there is nothing to list.
        // With --json an empty "printers" array says the same.
        if (found.empty()) {
            WriteErrorLines("tessera: no supported printer found");
        }
        WriteLines(lines);
    }
    // An empty list and warnings still count as success; only setup trouble or a search that
    // cannot be started gives another exit status.
    return static_cast<int>(CliExit::Ok);
}

// ---- status ----

int Status(const CliOptions& options) {
    Installation in;
    if (Failure f = LoadInstallation(in, options.timeout)) {
        return Report(f, options.json);
    }
    DeviceFacts facts;
    const Failure failure = AskNetworkPrinter(options.statusAddress, in, facts, true);
    // An unknown model does not stop the command here, because the device did answer and its
    // description is worth showing. From here on a null `model` marks that case, and everything
    // that needs a supported model is skipped.
    if (failure && failure.code != CliExit::UnknownModel) {
        return Report(failure, options.json);
    }
    const PrinterEntry& e = facts.entry;
    const ModelEntry* model = failure ? nullptr : &ModelOf(in, e);
    std::vector<std::pair<std::string, std::vector<std::string>>> types;
    if (model != nullptr) {
        // The first type lists every extension and is no type of its own.
        for (std::size_t i = 1; i < model->fileTypes.size(); ++i) {
            const FileTypeEntry& t = model->fileTypes[i];
            std::vector<std::string> extensions;
            // The count is limited to the size of the array, so a larger extCount cannot read past
            // its end; zero or a negative count gives an empty list.
            for (int x = 0; x < std::min<int>(t.extCount, FileTypeEntry::kMaxExtensions); ++x) {
                extensions.push_back(t.extensions[static_cast<std::size_t>(x)].str());
            }
            types.emplace_back(t.name.str(), std::move(extensions));
        }
    }
    const std::string statusText = model ? in.Message(StatusTextKey(e.status)) : "";
    // A printer that reports no serial number gives an empty string, shown as null in JSON and as
    // "none reported" in the text.
    const std::string serial = model ? DeviceQueries(in.snmp)
                                           .QuerySerialNumber(options.statusAddress)
                                           .value_or(FixedText<256>())
                                           .str()
                                     : "";
    // Supplies are a report, not a question the command depends on: a
    // printer without the tables still has its status shown.
    PrinterSupplies supplies;
    if (model != nullptr) {
        SnmpClient client(in.snmp);
        supplies = ReadPrinterSupplies(client, options.statusAddress);
    }
    if (options.json) {
        JsonWriter json;
        json.BeginObject().Key("address").String(options.statusAddress);
        json.Key("model").String(e.modelName.view()).Key("supported").Bool(model != nullptr);
        if (model != nullptr) {
            json.Key("location").String(e.location.view());
            if (serial.empty()) {
                json.Key("serialNumber").Null();
            } else {
                json.Key("serialNumber").String(serial);
            }
            json.Key("status").String(StatusKeyword(e.status)).Key("statusText").String(statusText);
            json.Key("capabilities").BeginObject();
            json.Key("hardDisk").Bool(facts.caps.hardDisk);
            json.Key("pdf").Bool(facts.caps.pdfInterpreter);
            json.Key("pdfPassword").Bool(facts.caps.pdfPassword);
            json.Key("optionBits").Number(e.optionBits).EndObject();
            json.Key("fileTypes").BeginArray();
            for (const auto& [name, extensions] : types) {
                json.BeginObject().Key("name").String(name).Key("extensions").BeginArray();
                for (const std::string& x : extensions) {
                    json.String(x);
                }
                json.EndArray().EndObject();
            }
            json.EndArray();
            AddSupplyMembers(json, supplies);
        }
        // The error joins the same object as the facts, so a script sees model, "supported": false
        // and the reason together.
        if (failure) {
            AddError(json, failure);
        }
        WriteOut(json.EndObject().str());
    } else {
        const auto yesNo = [](bool on) { return on ? std::string("yes") : std::string("no"); };
        std::vector<std::string> lines = {"Address:     " + options.statusAddress,
                                          "Model:       " + e.modelName.str() +
                                              (model ? "" : " (not supported)")};
        if (model != nullptr) {
            lines.push_back("Location:    " + e.location.str());
            lines.push_back("Serial no.:  " + (serial.empty() ? "none reported" : serial));
            lines.push_back("Status:      " + statusText);
            lines.push_back("Hard disk:   " + yesNo(facts.caps.hardDisk));
            lines.push_back("PDF:         " + yesNo(facts.caps.pdfInterpreter) +
                            (facts.caps.pdfInterpreter
                                 ? ", password " + yesNo(facts.caps.pdfPassword)
                                 : std::string()));
            lines.push_back("Options:     " + std::to_string(e.optionBits));
            for (const auto& [name, extensions] : types) {
                std::string list;
                for (const std::string& x : extensions) {
                    list += (list.empty() ? "" : ", ") + x;
                }
                lines.push_back("File type:   " + name + " (" + list + ")");
            }
            // Tests standard output, where these lines go, unlike BarsWanted, which tests standard
            // error. Output sent to a file or a pipe, or a terminal named "dumb", gets no bars; an
            // unset TERM does not prevent them.
            const char* term = std::getenv("TERM");
            const bool terminal =
                isatty(STDOUT_FILENO) == 1 && (term == nullptr || std::strcmp(term, "dumb") != 0);
            for (std::string& line : SupplyLines(
                     supplies, [&](std::string_view key) { return in.Message(key); },
                     terminal ? SupplyBars::On : SupplyBars::Off)) {
                lines.push_back(std::move(line));
            }
        }
        WriteLines(lines);
    }
    // Passes false because the JSON object, if asked for, is already written with its error
    // member. Only the complaint on standard error and the exit status are still needed.
    return failure ? Report(failure, false) : static_cast<int>(CliExit::Ok);
}

// ---- print ----

// The choice named `wanted` (its shown name or its PJL value, ignoring case)
// in every model of the printers; its shown name.
Failure MatchChoice(std::string_view option, const std::string& wanted,
                    const std::vector<const ModelEntry*>& models,
                    std::vector<ChoiceEntry> ModelEntry::*table, std::string& name) {
    // `name` must be empty on entry, for that is how the first model is told from the later ones.
    // The user's "a4" may match the first model's "A4" in any case or by its value; after that
    // `name` is "A4", and each further model must list exactly that shown name.
    for (const ModelEntry* model : models) {
        const std::vector<ChoiceEntry>& choices = model->*table;
        const auto match = std::find_if(choices.begin(), choices.end(), [&](const ChoiceEntry& c) {
            return name.empty()
                       ? EqualsIgnoreAsciiCase(c.name.view(), wanted) ||
                             (!c.value.empty() && EqualsIgnoreAsciiCase(c.value.view(), wanted))
                       : c.name.view() == name;
        });
        // The first model without the choice ends the search, and the message lists what that
        // model offers, since one setting has to serve all printers of the run.
        if (match == choices.end()) {
            std::string offered;
            for (const ChoiceEntry& c : choices) {
                offered += (offered.empty() ? "" : ", ") + c.name.str();
            }
            return Fail(CliExit::Usage, "--" + std::string(option) + " '" + wanted + "': the " +
                                            model->modelName.str() + " offers " +
                                            (offered.empty() ? "none" : offered));
        }
        name = match->name.str();
    }
    return {};
}

// The first line of the file (or of standard input), which must hold a
// password: a file that cannot be read, an empty line or a NUL byte in it
// would otherwise print without the password the user meant to give.
Failure ReadPassword(const std::string& file, std::string& password) {
    const bool standardInput = file == "-";
    const std::string source =
        standardInput ? std::string("standard input") : "the password file " + file;
    // The descriptor is closed below only if it was opened here; standard input stays open.
    int fd = STDIN_FILENO;
    if (!standardInput) {
        struct stat info {};
        if (Failure f = OpenRegularFile(file, "the password file ", fd, info, CliExit::Usage)) {
            return f;
        }
        if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
            WriteErrorLines("tessera: warning: other users can read the password file " + file);
        }
    }
    std::string text;
    int error = 0;
    bool nul = false;
    // No more than a password can be.
    while (text.size() <= kMaxPasswordBytes + 1) {
        char c = 0;
        // One byte at a time, so nothing after the first line is taken from standard input.
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Saved at once, because the close() below may change errno before the message is
            // built.
            error = errno;
        }
        if (got <= 0 || c == '\n') {
            break;
        }
        // The NUL is only noted here and reported after the line is read, so the message about
        // length comes first when both apply.
        nul = nul || c == '\0';
        text.push_back(c);
    }
    if (!standardInput) {
        close(fd);
    }
    if (error != 0) {
        return Fail(CliExit::Usage, "cannot read " + source + ": " + std::strerror(error));
    }
    // Must come before the length and emptiness tests: a line of only CR LF then counts as empty,
    // and a 32-byte password with CR LF is not called too long.
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    if (text.size() > kMaxPasswordBytes) {
        return Fail(CliExit::Usage, "the PDF password is longer than 32 bytes");
    }
    if (nul) {
        return Fail(CliExit::Usage, "the PDF password in " + source + " holds a NUL byte");
    }
    if (text.empty()) {
        return Fail(CliExit::Usage, source + " holds no PDF password (its first line is empty)");
    }
    password = text;
    return {};
}

// The limit and the permitted characters come from the language file. Characters are compared by
// range, so the locale does not widen what counts as a letter. An empty code passes, since all_of
// holds for no characters.
Failure CheckDeptCode(const std::string& code, Installation& in) {
    if (in.settings.deptCodeEnabled == 0) {
        return Fail(CliExit::Usage, "--dept-code: no supported model takes a department code");
    }
    const auto limit = static_cast<std::size_t>(in.language.DeptCodeLimit());
    const bool letters = in.language.DeptCodeAllowsLetters();
    const bool valid = std::all_of(code.begin(), code.end(), [&](char c) {
        return (c >= '0' && c <= '9') ||
               (letters && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')));
    });
    if (code.size() > limit || !valid) {
        return Fail(CliExit::Usage, "--dept-code '" + code + "': at most " + std::to_string(limit) +
                                        (letters ? " letters and digits" : " digits"));
    }
    return {};
}

// Each file is readable and of a type every chosen printer's model takes.
Failure CheckFiles(const std::vector<std::string>& files,
                   const std::vector<const ModelEntry*>& models, const PrintSettings& settings) {
    for (const std::string& file : files) {
        int fd = -1;
        struct stat info {};
        if (Failure f = OpenRegularFile(file, "", fd, info, CliExit::FileRejected)) {
            return f;
        }
        // Only the head of the file is read and the descriptor is closed again; the size handed on
        // comes from fstat, not from the bytes read.
        std::uint8_t first[kAdmissionBytes];
        const ssize_t got = read(fd, first, sizeof first);
        close(fd);
        for (const ModelEntry* model : models) {
            CPjlComposer composer(settings, 1);
            // All capabilities are given as true, so a feature one printer may lack does not
            // decide here. Only RESULT_NOT_SUPPORTED rejects the file; any other answer lets it
            // pass this check.
            composer.SetPrinter(model, PrinterCaps{true, true, true});
            // A failed read counts as no bytes. Fewer than two bytes are refused without asking
            // the composer, so an empty file is named here and not in the middle of a run.
            const std::size_t size = got > 0 ? static_cast<std::size_t>(got) : 0;
            if (size < 2 || composer.AdmitFile(file, std::span(first, size),
                                               static_cast<std::uint64_t>(info.st_size)) ==
                                RESULT_NOT_SUPPORTED) {
                std::string types;
                for (std::size_t i = 1; i < model->fileTypes.size(); ++i) {
                    types += (types.empty() ? "" : ", ") + model->fileTypes[i].name.str();
                }
                return Fail(CliExit::FileRejected, file + ": not a file the " +
                                                       model->modelName.str() + " prints (" +
                                                       types + ")");
            }
        }
    }
    return {};
}

// Codes without a case of their own share "not-sent"; the JSON gives the number beside the word,
// so they can still be told apart.
std::string_view ResultKeyword(std::uint16_t code) {
    switch (code) {
    case RESULT_SENT:
        return "sent";
    case RESULT_CANCELLED:
        return "cancelled";
    case RESULT_NO_HARD_DISK:
        return "no-hard-disk";
    case RESULT_NOT_SUPPORTED:
        return "not-supported";
    case RESULT_OPEN_ERROR:
        return "open-error";
    case RESULT_TOO_LARGE:
        return "too-large";
    case RESULT_OTHER_PRINTER:
        return "different-printer";
    default:
        return "not-sent";
    }
}

std::size_t TerminalWidth() {
    // Measured on standard error, where the progress bars are drawn, so redirecting standard
    // output does not change it. If that is no terminal, or it reports zero columns, 80 is used.
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

bool BarsWanted() {
    const char* term = std::getenv("TERM");
    // Bars need a terminal on standard error that is not "dumb". An unset TERM does not rule them
    // out.
    return isatty(STDERR_FILENO) == 1 && (term == nullptr || std::strcmp(term, "dumb") != 0);
}

// A printer of the run that does not answer (or a queue that cannot be found):
// the others print without it.
struct Unreachable {
    std::string printer;
    std::string message;
};

// Every printer is asked; one that does not answer is named and left out,
// any other problem ends the run before anything is sent.
Failure PrepareSettings(const CliOptions& options, Installation& in,
                        std::vector<const ModelEntry*>& models,
                        std::vector<Unreachable>& unreachable) {
    PrintSettings& s = in.settings;
    // Asked once: a server that cannot be used would make every queue wait.
    std::optional<LocalQueueList> queues;
    // Printers that pass are stored without gaps: if the second of three does not answer, slots 0
    // and 1 hold the first and the third. A slot number is therefore not the printer's place on
    // the command line.
    for (const std::string& printer : options.printers) {
        PrinterEntry entry;
        Failure f;
        if (LooksLikeAddress(printer)) {
            DeviceFacts facts;
            // Capabilities are not asked for, as only the entry is kept from these facts.
            f = AskNetworkPrinter(printer, in, facts, false);
            entry = facts.entry;
        } else {
            if (!queues) {
                queues = ListLocalQueues();
            }
            f = FindLocalPrinter(printer, *queues, in, entry);
        }
        // Only NoAnswer leaves a printer out. Any other failure, such as an unsupported model,
        // returns at once, even if earlier printers were accepted.
        if (f.code == CliExit::NoAnswer) {
            unreachable.push_back({printer, f.message});
            continue;
        }
        if (f) {
            return f;
        }
        entry.output = 1;
        entry.copies = options.copies;
        s.printers[s.printerCount++] = entry;
    }
    // With no printer left, the collected messages become the failure itself, joined by "; ". The
    // single lines below are then not written, so nothing is said twice.
    if (s.printerCount == 0) {
        std::string all;
        for (const Unreachable& u : unreachable) {
            all += (all.empty() ? "" : "; ") + u.message;
        }
        return Fail(CliExit::NoAnswer, all);
    }
    for (const Unreachable& u : unreachable) {
        WriteErrorLines(std::string(kProgram) + ": " + u.message + "; not printed there");
    }
    for (std::size_t i = 0; i < s.printerCount; ++i) {
        // Entry i of `models` belongs to printer i. The pointers lead into the model table of
        // `in`, which must stay as it is for as long as they are used.
        models.push_back(&ModelOf(in, s.printers[i]));
    }
    // Unset choices are those of a fresh profile.
    s.paperSize = in.Message(IsA4Country() == 1 ? keys::IDS_PAPER_A4 : keys::IDS_PAPER_LETTER);
    s.paperSource = in.Message(keys::IDS_AUTO_SEL);
    s.mediaType = in.Message(keys::IDS_DEFAULT);
    // Each row ties an option to a column of the model table and to the setting it fills. `wanted`
    // and `field` are references, so writing to `field` changes the print settings directly.
    const struct {
        std::string_view option;
        const std::optional<std::string>& wanted;
        std::vector<ChoiceEntry> ModelEntry::*table;
        FixedText<32>& field;
    } choices[] = {{"paper", options.paper, &ModelEntry::papers, s.paperSize},
                   {"tray", options.tray, &ModelEntry::trays, s.paperSource},
                   {"media", options.media, &ModelEntry::media, s.mediaType}};
    for (const auto& choice : choices) {
        if (choice.wanted) {
            // A fresh name for each option, because MatchChoice takes a name that is already set
            // for the choice of an earlier model.
            std::string name;
            if (Failure f =
                    MatchChoice(choice.option, *choice.wanted, models, choice.table, name)) {
                return f;
            }
            // The shown name is stored, even if the user gave the PJL value, so the setting has
            // the same form as the defaults set above.
            choice.field = name;
        }
    }
    s.copies = options.copies;
    s.collate = options.collate ? 1 : 0;
    s.copyMode = 1;
    s.duplex = options.duplex;
    if (options.passwordFile) {
        std::string password;
        if (Failure f = ReadPassword(*options.passwordFile, password)) {
            return f;
        }
        s.password = password;
    }
    if (options.deptCode) {
        if (Failure f = CheckDeptCode(*options.deptCode, in)) {
            return f;
        }
        s.deptCode = *options.deptCode;
    }
    s.userName = options.owner ? *options.owner : UserName();
    s.computerName = ComputerName();
    // Without a host address the field and its valid flag stay as they were, and the run is not
    // stopped.
    if (const std::optional<Ipv4Address> host = HostIPv4Address()) {
        s.hostAddress = FormatIpv4Padded(*host);
        s.hostAddressValid = 1;
    }
    s.progressAutoClose = 1;
    // Comes last, as it needs the models and the finished settings. It still runs before Print
    // starts any job, so one bad file means that no file is printed.
    return CheckFiles(options.files, models, s);
}

// Each network printer must report the serial number TSR stored with the
// printer at its address (read only: tessera stores nothing). A printer
// stored without one, or not stored at all, prints unchecked; asked for by
// --check-identity, that is said.
void TakeStoredSerialNumbers(Installation& in, bool said) {
    std::string company;
    in.setup.ReadString(company, 256, "Company", "Main");
    // Without a company name in the setup file, a default-constructed profile is searched instead
    // of one opened on the registry store.
    const UserProfile profile =
        company.empty() ? UserProfile() : UserProfile(RegistryStore(), company, "TSR");
    PrintSettings& s = in.settings;
    for (std::size_t i = 0; i < s.printerCount; ++i) {
        PrinterEntry& printer = s.printers[i];
        // Serial numbers are looked up by IP address, so local queues are passed over.
        if (printer.isLocal()) {
            continue;
        }
        printer.serialNumber = StoredSerialNumber(profile, printer.ipAddress);
        // The message appears only for --check-identity. When the setup file alone asks for the
        // check, a printer without a stored number prints without a word.
        if (printer.serialNumber.empty() && said) {
            WriteErrorLines(std::string(kProgram) + ": " + FormatIpv4(printer.ipAddress) +
                            ": no serial number is stored with this printer; its identity "
                            "is not checked");
        }
    }
}

int Print(const CliOptions& options) {
    Installation in;
    if (Failure f = LoadInstallation(in, options.timeout)) {
        return Report(f, options.json);
    }
    std::vector<const ModelEntry*> models;
    std::vector<Unreachable> unreachable;
    if (Failure f = PrepareSettings(options, in, models, unreachable)) {
        return Report(f, options.json);
    }
    // Either source can switch the check on and neither can switch it off for the other. It is set
    // before the link factory is made from `in.transport` below.
    in.transport.keepIdentity = in.transport.keepIdentity || options.checkIdentity;
    if (in.transport.keepIdentity) {
        TakeStoredSerialNumbers(in, options.checkIdentity);
    }
    FileList files;
    for (const std::string& file : options.files) {
        files.files[files.count++] = file;
    }
    auto board =
        std::make_unique<ProgressBoard>(BarsWanted(), TerminalWidth(), [](std::string_view text) {
            // Progress goes to standard error, so standard output holds only the results or the
            // JSON object.
            std::fwrite(text.data(), 1, text.size(), stderr);
        });
    // Installed only now: while the printers and files are being checked, a signal still ends the
    // program in the default way, and no job has been started yet.
    CatchInterrupts();
    CCliPrintWindows windows(std::move(board), HeadlessAnswerWait(in.settings.retryTime),
                             &g_interrupted);
    PrintRunContext context;
    context.settings = &in.settings;
    context.files = &files;
    context.models = &in.settings.models;
    context.windowHost = windows.handle();
    context.makeLink =
        PrinterLinkFactory(in.transport, LoadSnmpSettings(in.setup.contents(), in.setup.path()));
    context.makeReader = FileReaderFactory();
    PrintAll(context);

    const std::vector<PrintResult> results = windows.results();
    // The count matters because all_of also holds for an empty or short list. Two files on three
    // printers must give six results; five sent ones mean that a job is missing. A printer left
    // out earlier makes this false whatever the others did.
    const bool allSent =
        unreachable.empty() && results.size() == options.files.size() * options.printers.size() &&
        std::all_of(results.begin(), results.end(),
                    [](const PrintResult& r) { return r.resultCode == RESULT_SENT; });
    if (options.json) {
        JsonWriter json;
        json.BeginObject().Key("allSent").Bool(allSent).Key("results").BeginArray();
        for (const PrintResult& r : results) {
            json.BeginObject().Key("file").String(r.filePath.view());
            json.Key("printer")
                .String(r.addressText.view())
                .Key("model")
                .String(r.modelName.view());
            json.Key("location").String(r.location.view());
            json.Key("result").String(ResultKeyword(r.resultCode));
            json.Key("code").Number(r.resultCode);
            // Only where the setup asks the printer to report the job's end.
            json.Key("printed").Bool(r.printed);
            json.Key("printedPages").Number(r.printedPages);
            // The key is present only when there is a note, so scripts must allow for its absence.
            if (r.note != ResultNote::None) {
                json.Key("note").String(ResultNoteLine(r.note));
            }
            json.EndObject();
        }
        json.EndArray().Key("unreachable").BeginArray();
        for (const Unreachable& u : unreachable) {
            json.BeginObject().Key("printer").String(u.printer);
            json.Key("message").String(u.message).EndObject();
        }
        WriteOut(json.EndArray().EndObject().str());
    } else {
        std::vector<std::string> lines;
        for (const PrintResult& r : results) {
            lines.push_back(ResultLine(r));
        }
        WriteLines(lines);
    }
    // An interrupt that came after every job was complete cancelled nothing.
    if (g_interrupted && allSent) {
        WriteErrorLines("tessera: interrupted after every job was complete; nothing was cancelled");
    } else if (g_interrupted) {
        // An interrupted run gives its own exit status in place of NotAllSent. The results were
        // written above, so the user still sees which jobs got through.
        return static_cast<int>(CliExit::Interrupted);
    }
    return static_cast<int>(allSent ? CliExit::Ok : CliExit::NotAllSent);
}

} // namespace

// The limits, defaults and exit statuses in this text are written out by hand. A change to the
// options or to CliExit must be repeated here.
std::string UsageText() {
    return R"(Usage: tessera [OPTION]... COMMAND [ARGUMENT]...
Find Corvane printers and print PDF, TIFF, JPEG and TSW files on them directly.

Commands:
  discover [--timeout S] [--address A[-B]]... [--dns-sd]
                        list the supported printers on the local subnets, at
                        the listed addresses (and those announced by DNS-SD)
                        and on local queues
  status ADDRESS        model, location, status, capabilities, file types,
                        supplies, page count and alerts
  print --printer ADDRESS|QUEUE... [OPTION]... FILE...
                        print the files on every printer named

Options:
      --json            write the outcome as JSON on standard output
      --timeout S       seconds to wait for each SNMP answer (1-60, default 3)
      --address A[-B]   discover: also ask this address or range (repeatable)
      --dns-sd          discover: also ask the printers announced by DNS-SD
                        (through the Avahi daemon), as DnsSd=1 in TSR.ini does
      --printer P       print: a printer address or local queue (up to 8)
      --copies N        copies on each printer (1-999, default 1)
      --collate         collate the copies
      --duplex long|short  print on both sides, bound at the long or short edge
      --paper P         paper size, a name or PJL value the model lists
      --tray T          paper source, likewise
      --media M         media type, likewise
      --password-file F read the PDF password from the first line of F
                        (- for standard input); a password given on the
                        command line would be visible to other users
      --dept-code C     department code
      --owner O         job owner (default: your account name)
      --check-identity  print on a network printer only if it reports the
                        serial number stored with its address among TSR's
                        printers (as KeepIdentity=1 in TSR.ini)
  -h, --help            display this help and exit
      --version         output version information and exit

Exit status: 0 every file reached every printer (or the command succeeded),
1 some file did not reach some printer (or some printer did not answer and
was left out), 2 bad usage, 3 setup files missing or unusable, 4 a printer
does not answer or no such queue (print: none answers), 5 not a supported
model, 6 a file cannot be read or is of a type the printer does not take,
130 print interrupted (SIGINT or SIGTERM; the printer drops the job in
progress). With --json, standard output always carries one JSON object.
)";
}

std::string VersionText() {
    std::string version;
    GetFileVersionText(version);
    return "tessera (Tessera) " + version + "\n";
}

int RunCli(const std::vector<std::string>& args) {
    const ParsedArgs parsed = ParseArguments(args);
    if (!parsed.error.empty()) {
        // The raw arguments are searched for --json, since `options` is not valid when the error
        // is set.
        return Report(Fail(CliExit::Usage, parsed.error), AsksForJson(args));
    }
    const CliOptions& options = parsed.options;
    // Looked at before the command, so --help works without one and with any of them. If both are
    // given, help wins. Neither reads the setup files, and both print plain text even with --json.
    if (options.help || options.version) {
        const std::string text = options.help ? UsageText() : VersionText();
        const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        // The flush is part of the test: text may sit in the buffer, and an error such as a full
        // disk shows only when it is written out. Such an error gives exit status 1.
        return written && std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Every command has its case and there is no default, so a compiler can warn when a new one is
    // added to the enum but not here. None leaves the switch and ends as a usage error.
    switch (options.command) {
    case Command::Discover:
        return Discover(options);
    case Command::Status:
        return Status(options);
    case Command::Print:
        return Print(options);
    case Command::None:
        break;
    }
    return Report(Fail(CliExit::Usage, "no command given"), options.json);
}

} // namespace tsr::cli
