/*
 * Drives one run of the program, from its arguments to an exit code. InitInstance reads the setup
 * file, takes the single-run lock, opens the user's store, loads settings and models, sorts the
 * arguments into files and messages, and then goes through the dialogs to the print run. The steps
 * share settings_, files_ and language_, and each relies on what earlier ones put there, so their
 * order matters. Problems with the stored settings can arise before a window title is known; they
 * are held back until then, or written to standard error if the run ends first. The free functions
 * take their input as parameters, and the class methods of the same names apply them to the run's
 * own state.
 */
#include "app/TesseraApp.h"

#include "app/CopyDistribution.h"
#include "app/DialogTexts.h"
#include "app/IniFile.h"
#include "app/MessageBox.h"
#include "platform/FileNames.h"
#include "platform/PrintableText.h"
#include "platform/Shortcut.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tsr {
namespace {

constexpr std::string_view kMainSection = "Main";
constexpr std::size_t kNameSize = 256; // MutexName, Company: up to 255 bytes
// An argument of this many bytes or more is reported as too long before its extension is looked
// at.
constexpr std::size_t kMaxArgumentLength = 1024;
constexpr std::size_t kMaxPathLength = MAX_PATH_TEXT - 1;
// The defaults replace a setup value outside its range; the value is not clamped to the nearest
// limit.
constexpr int kDefaultRetryTime = 30;
constexpr int kMaxRetryTime = 1000;
constexpr int kDefaultAutoCloseTime = 60;
constexpr int kMaxAutoCloseTime = 100000;
constexpr std::string_view kLineBreak = "\r\n";

// Stand-ins for the parts a caller leaves out: they show nothing. The
// selection ends as a user closing it would; the main dialog as one that
// could not be made, so the files named are printed.
class NoSelectPrinterDialog final : public SelectPrinterDialog {
public:
    DialogEnd Run(DialogServices&, PrintSettings&, std::vector<PrinterEntry>&) override {
        return DialogEnd::Cancel;
    }
};
class NoMainDialog final : public MainDialog {
public:
    DialogEnd Run(DialogServices&, PrintSettings&, FileList&) override { return DialogEnd::Other; }
};
class NoPrintRun final : public PrintRun {
public:
    PrintOutcome PrintAll(CTesseraApp&) override { return PrintOutcome::Unknown; }
};

Identity MachineIdentity() {
    return {UserName(), ComputerName(), HostIPv4Address()};
}

// A plain text of the setup file's section Main; "" when missing. A value
// with a control byte (a NUL cuts names short, a line feed splits them) is no
// name: it reads as "" and `why` says so.
std::string ReadSetupText(IniFile setup, std::string_view key, std::size_t size,
                          std::string* why = nullptr) {
    std::string text;
    setup.ReadString(text, size, key, kMainSection);
    // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 names, would
    // otherwise be negative and pass for control characters.
    const bool control = std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    // `why` is written only when the result is "", so a caller can use one string for several
    // reads and find it unchanged after a good one.
    if (why != nullptr) {
        if (control) {
            *why = setup.path().string() + ": [Main] " + std::string(key) +
                   " holds a control character";
        } else if (text.empty()) {
            *why = setup.path().string() + ": [Main] " + std::string(key) + " is missing or empty";
        }
    }
    return control ? std::string() : text;
}

// The language file the setup file names for `locale` ("" when it names none).
std::string SetupLanguageFile(const IniFile& setup, const LocaleNames& locale) {
    return LanguageFileFor(ReadSetupText(setup, "Language", MAX_PATH_TEXT), locale);
}

// That language file, read once.
TextCatalogue SetupLanguage(const IniFile& setup, const LocaleNames& locale) {
    TextCatalogue language(SetupLanguageFile(setup, locale));
    language.file().Load();
    return language;
}

// A message of the user's language file; "" when there is none.
std::string SetupLanguageMessage(std::string_view key) {
    TextCatalogue catalogue(UserLanguageFile());
    return catalogue.Exists() ? catalogue.Message(key) : std::string();
}

// Replaces the first "%s" only. A text without one gets the detail on a new line, so a translation
// that lacks the placeholder still shows it; an empty detail simply removes the placeholder.
std::string ReplacePlaceholder(std::string text, std::string_view detail) {
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, detail);
    } else if (!detail.empty()) {
        text.append(kLineBreak).append(detail);
    }
    return text;
}

constexpr std::string_view kBuiltInUsage =
    "Usage: TSR [--help] [--version] [--] [FILE]...\r\n"
    "Prints the files on the stored printers, or opens the main window.\r\n"
    "Every argument is a file; -- ends the options.";

} // namespace

int ExitCode(RunEnd end) {
    switch (end) {
    case RunEnd::Finished:
        return 0;
    case RunEnd::SetupError:
        return 1;
    case RunEnd::NoLock:
        return 2;
    case RunEnd::AlreadyRunning:
        return 3;
    case RunEnd::NothingAccepted:
        return 4;
    case RunEnd::NoPrinter:
        return 5;
    case RunEnd::NotPrinted:
        return 6;
    case RunEnd::PrintFailed:
        return 7;
    }
    // Reached only by a value outside the enumeration; it counts as a setup error.
    return 1;
}

// Splits options from files. args[0], the program's name, is kept as it is, and unknown options
// stay in the list as files. "TSR --version -- --help" gives the action Version and the arguments
// "TSR" and "--help".
ProgramOptions ParseOptions(std::vector<std::string> args) {
    ProgramOptions options;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string& arg = args[i];
        if (i > 0 && !optionsEnd) {
            if (arg == "--") {
                optionsEnd = true;
                continue;
            }
            if (arg == "--help") {
                options.action = ProgramOptions::Action::Help;
                continue;
            }
            if (arg == "--version") {
                // Help wins over Version in either order: this test keeps an earlier --help, and a
                // later --help overwrites unconditionally.
                if (options.action == ProgramOptions::Action::Run) {
                    options.action = ProgramOptions::Action::Version;
                }
                continue;
            }
        }
        options.args.push_back(std::move(arg));
    }
    return options;
}

// Sets the program path from the environment, or to TSR in the program's folder when the variable
// is unset or empty. InitInstance later takes the profile's program name from that path, so this
// has to run before it.
void RunAsTsr() {
    const char* program = std::getenv(kRunAsVariable);
    SetProgramPath(program != nullptr && program[0] != '\0' ? std::filesystem::path(program)
                                                            : ProgramFolder() / "TSR");
    // Must follow the use of `program`, which points into the environment. Removing the variable
    // also keeps child processes from inheriting it.
    unsetenv(kRunAsVariable);
}

std::string UserLanguageFile() {
    return SetupLanguageFile(ReadSetupFile(), ProcessLocaleNames());
}

std::string UsageText() {
    const std::string text = SetupLanguageMessage(keys::IDS_USAGE);
    return text.empty() ? std::string(kBuiltInUsage) : text;
}

std::string VersionText() {
    std::string version;
    GetFileVersionText(version);
    const std::string text = SetupLanguageMessage(keys::IDS_VERSION);
    return "TSR " + ReplacePlaceholder(text.empty() ? "Version %s" : text, version);
}

int PrintOptionText(ProgramOptions::Action action) {
    const std::string text = action == ProgramOptions::Action::Help ? UsageText() : VersionText();
    const std::string lines = PrintableLines(text);
    // A short write gives 1, so a caller can pass the result on as the exit status.
    return std::fwrite(lines.data(), 1, lines.size(), stdout) == lines.size() ? 0 : 1;
}

// Printing at once needs three things: the dialog switched off, at least one file, and at least
// one marked printer. If only the mark is missing, the user is warned before the main dialog.
RunDecision DecideRun(const PrintSettings& settings, const FileList& files) {
    if (settings.showDialog != 0 || files.count == 0) {
        return RunDecision::MainDialog;
    }
    // The stored count is capped so that the range below stays inside the printers, whatever
    // number was loaded.
    const std::size_t count = std::min<std::size_t>(settings.printerCount, MAX_PRINTERS);
    const bool anyMarked = std::any_of(settings.printers.begin(), settings.printers.begin() + count,
                                       [](const PrinterEntry& p) { return p.output != 0; });
    return anyMarked ? RunDecision::PrintAtOnce : RunDecision::WarnThenMainDialog;
}

// Recomputes the copies of each stored printer from the total and the marks, unmarked printers
// included, so it has to run again whenever either changes. A copyMode of 1 means Delivery; other
// values mean Tandem.
void SplitCopies(PrintSettings& settings) {
    const std::size_t count = std::min<std::size_t>(settings.printerCount, MAX_PRINTERS);
    std::vector<bool> marked(count);
    for (std::size_t i = 0; i < count; ++i) {
        marked[i] = settings.printers[i].output == 1;
    }
    const std::vector<int> copies = DistributeCopies(
        marked, settings.copies, settings.copyMode == 1 ? CopyMode::Delivery : CopyMode::Tandem);
    for (std::size_t i = 0; i < count; ++i) {
        settings.printers[i].copies = static_cast<std::uint16_t>(copies[i]);
    }
}

bool IsSupportedExtension(std::string_view path, const ModelEntry& caps) {
    const std::string_view extension = ExtensionOf(path);
    return std::any_of(caps.fileTypes.begin(), caps.fileTypes.end(),
                       [&](const FileTypeEntry& t) { return t.ListsExtension(extension); });
}

// Sorts the arguments into accepted files and at most two messages, one for unsupported names and
// one for overlong ones. It shows nothing itself. Too many files replace the whole result with a
// single message.
CommandLineResult ParseCommandLine(const std::vector<std::string>& args, const ModelEntry& caps,
                                   const SetupTexts& texts) {
    CommandLineResult result;
    std::string notSupported;
    std::string tooLong;
    // False when the 11th file ends the whole command line.
    auto take = [&](const std::string& path) {
        // Tested before the length, so once the list is full even an overlong path ends the
        // command line. Paths refused for their length do not count towards the limit.
        if (result.files.count == MAX_FILES) {
            result.files = FileList{};
            result.messages = {texts.tooManyFiles};
            return false;
        }
        if (path.size() > kMaxPathLength) {
            tooLong.append(kLineBreak).append(path);
        } else {
            result.files.files[result.files.count++] = path;
        }
        return true;
    };
    // Starts at 1 because args[0] is the program's name.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() >= kMaxArgumentLength) {
            tooLong.append(kLineBreak).append(arg);
            continue;
        }
        // The argument's own extension is tried first, so a file of a supported type is taken as
        // named and never resolved as a shortcut.
        if (IsSupportedExtension(arg, caps)) {
            if (!take(arg)) {
                return result;
            }
            continue;
        }
        const ShortcutResolution link = ResolveShortcut(arg);
        // A shortcut is accepted by its target's extension, and the target's path goes into the
        // list, where take checks its length as well.
        if (link.isShortcut && IsSupportedExtension(link.path, caps)) {
            if (!take(link.path)) {
                return result;
            }
            continue;
        }
        notSupported.append(kLineBreak).append(ShortDisplayName(link.path));
    }
    if (!notSupported.empty()) {
        // Each refused name already starts with a line break, so the names follow the text one per
        // line.
        result.messages.push_back(texts.notSupported + notSupported + std::string(kLineBreak));
    }
    if (!tooLong.empty()) {
        // The extra line break leaves an empty line between the text and the first name.
        result.messages.push_back(texts.nameTooLong + std::string(kLineBreak) + tooLong);
    }
    return result;
}

CTesseraApp::CTesseraApp(std::vector<std::string> args, AppParts parts)
    : args_(std::move(args)), parts_(std::move(parts)) {
    static NoSelectPrinterDialog noSelectPrinter;
    static NoMainDialog noMainDialog;
    static NoPrintRun noPrintRun;
    if (parts_.selectPrinter == nullptr) {
        parts_.selectPrinter = &noSelectPrinter;
    }
    if (parts_.mainDialog == nullptr) {
        parts_.mainDialog = &noMainDialog;
    }
    if (parts_.printRun == nullptr) {
        parts_.printRun = &noPrintRun;
    }
    if (!parts_.identity) {
        parts_.identity = MachineIdentity;
    }
    if (!parts_.locale) {
        parts_.locale = ProcessLocaleNames;
    }
}

CTesseraApp::~CTesseraApp() = default;

// The detail goes to standard error while the box shows a fixed text, so this works even when no
// language file could be read.
void CTesseraApp::ShowSetupError(std::string_view why) {
    if (!why.empty()) {
        WriteErrorLines(why);
    }
    MessageBox::Show(std::string(kSetupErrorText), std::string(kSetupErrorCaption),
                     MessageBox::Icon::Error);
}

// Uses `fallback` both when there is no language file and when the file lacks the key, so the
// caller gets a text either way.
std::string CTesseraApp::LanguageText(std::string_view key, std::string_view fallback,
                                      std::string_view detail) {
    const std::string text = language_.Exists() ? language_.Message(key) : std::string();
    return ReplacePlaceholder(text.empty() ? std::string(fallback) : text, detail);
}

void CTesseraApp::SayWhy(std::string_view key, std::string_view fallback) {
    WriteErrorLines(LanguageText(key, fallback));
}

// Handler for the store's read and write problems. Until ShowHeldProblems has run they are only
// queued, because the title and language may not be ready; afterwards each distinct problem is
// shown once.
void CTesseraApp::OnProfileProblem(ProfileAccess access, const std::string& message) {
    {
        // The lock covers only the lists. It is released before the box opens, so another report
        // does not have to wait until the user closes it.
        std::lock_guard lock(problemMutex_);
        if (!showProblems_) {
            heldProblems_.emplace_back(access, message);
            return;
        }
        // The same broken file answers every read: say it once.
        const auto problem = std::pair(access, message);
        // The access is part of the comparison, so the same message is shown once for reading and
        // once for saving.
        if (std::find(shownProblems_.begin(), shownProblems_.end(), problem) !=
            shownProblems_.end()) {
            return;
        }
        shownProblems_.push_back(problem);
    }
    const bool read = access == ProfileAccess::Read;
    MessageBox::Show(
        LanguageText(read ? keys::IDS_SETTINGS_BAD : keys::IDS_SETTINGS_NOT_SAVED,
                     read ? "The stored settings cannot be read; the program goes on with the "
                            "default settings.\r\n%s"
                          : "The settings could not be saved.\r\n%s",
                     message),
        title_, read ? MessageBox::Icon::Warning : MessageBox::Icon::Error);
}

void CTesseraApp::ShowHeldProblems() {
    std::vector<std::pair<ProfileAccess, std::string>> held;
    {
        // The switch and the swap happen under one lock: a report from another thread either lands
        // in the queue before the swap or is shown directly, and none is left behind.
        std::lock_guard lock(problemMutex_);
        showProblems_ = true;
        held.swap(heldProblems_);
    }
    for (const auto& [access, message] : held) {
        // Called without the lock, since OnProfileProblem takes the same mutex itself. Going
        // through it also drops repeats among the held problems.
        OnProfileProblem(access, message);
    }
}

// Carries out the whole run and returns how it ended. Once the lock is held, each return must be
// preceded by EndRun, which writes out held problems, clears the tables and gives up the lock; a
// new early return needs the same call.
RunEnd CTesseraApp::InitInstance() {
    settings_ = PrintSettings{};
    files_ = FileList{};
    setup_ = ReadSetupFile();
    const LocaleNames locale = parts_.locale();
    language_ = SetupLanguage(setup_, locale);

    std::string why;
    const std::string mutexName = ReadSetupText(setup_, "MutexName", kNameSize, &why);
    if (mutexName.empty()) {
        ShowSetupError(why);
        return RunEnd::SetupError;
    }
    if (!lock_.Create(mutexName)) {
        MessageBox::Show(LanguageText(keys::IDS_LOCK_ERROR,
                                      "The program cannot make sure that it runs only once.\r\n%s",
                                      lock_.error()),
                         title_, MessageBox::Icon::Error);
        return RunEnd::NoLock;
    }
    // Comes before the user's store is opened, so a second instance neither reads nor writes the
    // stored settings.
    if (!lock_.TryLock()) {
        ReportAlreadyRunning();
        lock_.Destroy();
        return RunEnd::AlreadyRunning;
    }

    const std::string company = ReadSetupText(setup_, "Company", kNameSize, &why);
    if (company.empty()) {
        ShowSetupError(why);
        EndRun();
        return RunEnd::SetupError;
    }
    RegistryStore registry =
        parts_.registryFolder.empty() ? RegistryStore() : RegistryStore(parts_.registryFolder);
    // The stored settings are filed under the company and the program's file name without its
    // extension; "TSR" stands in when the program's path is unknown.
    std::string program = ProgramPath().stem().string();
    UserProfile profile(std::move(registry), company, program.empty() ? "TSR" : program);
    // The handler keeps `this`, so the app object must stay in place for as long as the store
    // exists. It is set before LoadSettings so that problems from the first read are caught.
    profile.SetProblemHandler([this](ProfileAccess access, const std::string& message) {
        OnProfileProblem(access, message);
    });
    store_.emplace(std::move(profile), ReadPasswordKey(setup_), SetupLanguageFile(setup_, locale),
                   parts_.isA4Country);

    IniFile setup = setup_;
    const int retryTime = setup.ReadInt("RetryTime", kMainSection);
    // From 1 to 1000 is accepted: 1000 is kept, while 0 and 1001 both become 30.
    settings_.retryTime = static_cast<std::uint32_t>(
        retryTime <= 0 || retryTime > kMaxRetryTime ? kDefaultRetryTime : retryTime);
    const int autoCloseTime = setup.ReadInt("AutoCloseTime", kMainSection);
    // Unlike the retry time, 0 is accepted here; -1 and 100001 become 60.
    settings_.autoCloseTime = static_cast<std::uint32_t>(
        autoCloseTime < 0 || autoCloseTime > kMaxAutoCloseTime ? kDefaultAutoCloseTime
                                                               : autoCloseTime);

    // The result is not needed: when nothing can be loaded, the run goes on with the values
    // settings_ already has.
    LoadSettings();
    if (!LoadSetupFile(setup_, locale, settings_, texts_, &why)) {
        ShowSetupError(why);
        EndRun();
        return RunEnd::SetupError;
    }
    const std::string title = language_.Exists() ? language_.Message(keys::IDS_APP_TITLE) : "";
    if (title.empty()) {
        ShowSetupError(settings_.languageFile.str() + ": [Message] IDS_APP_TITLE is missing");
        EndRun();
        return RunEnd::SetupError;
    }
    // Set before the held problems are shown, because their boxes use it as the caption.
    title_ = title;
    ShowHeldProblems();

    settings_.found.clear();
    settings_.foundHeld = 0;
    ReadIdentity();
    // This order is required: unsupported printers are dropped using the models just loaded, the
    // capabilities are built from the printers that remain, and the command line is then checked
    // against those capabilities.
    RemoveUnsupportedPrinters(settings_);
    BuildEffectiveCaps(settings_);
    ParseCommandLine();

    // Arguments were given but none was accepted. ParseCommandLine has already shown the reasons,
    // so the run ends without a further message.
    if (files_.count == 0 && args_.size() > 1) {
        EndRun();
        return RunEnd::NothingAccepted;
    }
    // True on a first run, and also when RemoveUnsupportedPrinters has dropped the last stored
    // printer.
    if (settings_.printerCount == 0) {
        SelectPrintersFirstRun();
        if (settings_.printerCount == 0) {
            SayWhy(keys::IDS_NO_PRINTER,
                   "No printer is stored and none was chosen: nothing was printed.");
            EndRun();
            return RunEnd::NoPrinter;
        }
    }

    bool print = true;
    switch (DecideRun(settings_, files_)) {
    case RunDecision::WarnThenMainDialog:
        MessageBox::Show(language_.Message(keys::IDS_SELECT_ERROR), title_,
                         MessageBox::Icon::Warning);
        [[fallthrough]];
    case RunDecision::MainDialog:
        // RunMainDialog returns true when there is nothing to print, hence the negation.
        print = !RunMainDialog();
        break;
    case RunDecision::PrintAtOnce:
        break;
    }
    RunEnd end = RunEnd::Finished;
    if (print && files_.count == 0) {
        // The main dialog ended otherwise with no file: an empty run, nothing printed.
        PrintAll();
        print = false;
    }
    if (!print) {
        SayWhy(keys::IDS_NOT_PRINTED,
               "Nothing was printed: the main window was closed or cannot be shown.");
        // NotPrinted means that no file was handed to the print run; PrintFailed below means that
        // the run reported files not sent. An Unknown outcome leaves the end at Finished.
        end = RunEnd::NotPrinted;
    } else if (PrintAll() == PrintOutcome::NotAllSent) {
        SayWhy(keys::IDS_PRINT_FAILED, "Not every file was printed.");
        end = RunEnd::PrintFailed;
    }
    EndRun();
    return end;
}

// Shared ending for a run that holds the lock. The lock is given up last, so another instance
// cannot start while this one is still clearing up.
void CTesseraApp::EndRun() {
    {
        // The run ended before a box could be shown: standard error still hears it.
        std::lock_guard lock(problemMutex_);
        for (const auto& held : heldProblems_) {
            WriteErrorLines(held.second);
        }
        heldProblems_.clear();
    }
    FreeTables();
    lock_.Destroy();
}

// Reads the title from the language file because title_ is not set this early in InitInstance.
// Without a setup file or a title it falls back to the setup error box.
void CTesseraApp::ReportAlreadyRunning() {
    if (setup_.Exists() != 0) {
        const std::string title = language_.Exists() ? language_.Message(keys::IDS_APP_TITLE) : "";
        if (!title.empty()) {
            MessageBox::Show(language_.Message(keys::IDS_DOUBLE), title, MessageBox::Icon::Error);
            return;
        }
    }
    ShowSetupError();
}

void CTesseraApp::ReadIdentity() {
    const Identity identity = parts_.identity();
    settings_.userName = identity.userName;
    settings_.computerName = identity.computerName;
    // The address is reset first, so when the machine reports none, no loaded value is left beside
    // a flag of 0.
    settings_.hostAddressValid = 0;
    settings_.hostAddress.clear();
    if (identity.hostAddress) {
        settings_.hostAddress = FormatIpv4Padded(*identity.hostAddress);
        settings_.hostAddressValid = 1;
    }
}

void CTesseraApp::ParseCommandLine() {
    // The tsr:: prefix is needed: inside the class the plain name finds this method, which hides
    // the free function.
    CommandLineResult result = tsr::ParseCommandLine(args_, settings_.effectiveCaps, texts_);
    files_ = result.files;
    for (const std::string& message : result.messages) {
        MessageBox::Show(message, title_, MessageBox::Icon::Error);
    }
}

bool CTesseraApp::IsSupportedExtension(std::string_view path) const {
    return tsr::IsSupportedExtension(path, settings_.effectiveCaps);
}

// Only Ok changes the printers, but changed search settings are saved however the dialog ends.
void CTesseraApp::SelectPrintersFirstRun() {
    std::vector<PrinterEntry> chosen;
    if (parts_.selectPrinter->Run(*this, settings_, chosen) == DialogEnd::Ok) {
        const std::size_t count = std::min<std::size_t>(chosen.size(), MAX_PRINTERS);
        settings_.printerCount = static_cast<std::uint16_t>(count);
        for (std::size_t i = 0; i < count; ++i) {
            settings_.printers[i] = chosen[i];
            settings_.printers[i].output = 1; // newly chosen printers start checked
        }
        settings_.printersChanged = 1;
        // Must come before the save, so that the printers are stored with their share of the
        // copies.
        SplitCopies();
        SavePrinters(settings_);
    }
    if (settings_.searchSettingsChanged == 1) {
        SaveSearchSettings(settings_);
    }
}

void CTesseraApp::SplitCopies() {
    tsr::SplitCopies(settings_);
}

// Returns true when nothing is to be printed: the dialog was cancelled, or confirmed with an empty
// file list. Other returns false, and the run goes on with settings_ unchanged.
bool CTesseraApp::RunMainDialog() {
    // The dialog edits a copy of the settings, so Cancel discards its changes to them. The file
    // list is passed directly, and changes to it remain.
    PrintSettings working = settings_;
    switch (parts_.mainDialog->Run(*this, working, files_)) {
    case DialogEnd::Ok:
        SaveAllSettings(working);
        return files_.count == 0;
    case DialogEnd::Cancel:
        if (settings_.searchSettingsChanged == 1) {
            SaveSearchSettings(settings_);
        }
        return true;
    case DialogEnd::Other:
        break;
    }
    return false;
}

PrintOutcome CTesseraApp::PrintAll() {
    return parts_.printRun->PrintAll(*this);
}

void CTesseraApp::FreeTables() {
    settings_.models.clear();
    settings_.effectiveCaps = ModelEntry{};
    settings_.addressList.clear();
    settings_.found.clear();
    settings_.foundHeld = 0;
}

bool CTesseraApp::LoadSettings() {
    if (!store_ || !store_->LoadSettings(settings_)) {
        return false;
    }
    // Kept separately from settings_; SaveProgressAutoClose later updates this value and the
    // store, but not settings_.
    progressAutoClose_ = settings_.progressAutoClose;
    return true;
}

void CTesseraApp::SaveAllSettings(const PrintSettings& settings) {
    if (store_) {
        store_->SaveAllSettings(settings);
    }
    // Adopts the saved settings for the rest of the run, so printing after the main dialog uses
    // what was confirmed. The address test skips copying settings_ onto itself.
    if (&settings != &settings_) {
        settings_ = settings;
    }
}

void CTesseraApp::SavePrinters(const PrintSettings& settings) {
    if (store_) {
        store_->SavePrinters(settings);
    }
}

void CTesseraApp::SaveSearchSettings(const PrintSettings& settings) {
    if (store_) {
        store_->SaveSearchSettings(settings);
    }
}

void CTesseraApp::SavePaperOptions(const PrintSettings& settings) {
    if (store_) {
        store_->SavePaperOptions(settings);
    }
}

void CTesseraApp::SaveProgressAutoClose(bool on) {
    progressAutoClose_ = on ? 1 : 0;
    if (store_) {
        store_->SaveProgressAutoClose(on);
    }
}

const UserProfile& CTesseraApp::profile() const {
    // Gives callers something valid to refer to before InitInstance has created the store. A
    // reference into the store itself ends when the store is replaced by another InitInstance or
    // destroyed with the app.
    static const UserProfile none;
    return store_ ? store_->profile() : none;
}

} // namespace tsr
