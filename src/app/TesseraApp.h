#pragma once
// CTesseraApp: one run of the program, from start to exit. InitInstance makes
// sure this is the only running copy, reads the setup file, the stored
// settings, the model tables and the language file, learns who and where
// the user is, takes the files of the command line, and then shows the main
// dialog or prints at once, as the settings say.
//
// The windows and the print run are reached through the interfaces below,
// so the run flow is driven headless in tests; message boxes go through
// MessageBox. Runs on the GUI thread; dialogs see it as DialogServices; the
// print run's threads read the settings and files through the pointers
// PrintAll hands them.

#include "app/DialogTexts.h"
#include "app/IniFile.h"
#include "app/Records.h"
#include "app/SettingsStore.h"
#include "app/SetupTables.h"
#include "platform/InstanceLock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsr {

class CTesseraApp;

// What a dialog may ask of the application: the caption of its message
// boxes, the setup texts, the store of window layouts, and saving the
// settings it edits. GUI thread.
class DialogServices {
public:
    virtual ~DialogServices() = default;
    virtual const std::string& title() const = 0;
    virtual const SetupTexts& setupTexts() const = 0;
    virtual const UserProfile& profile() const = 0;
    // The application's settings: what the main dialog compares against, and
    // where its Select... leaves the search result and the search settings.
    // None: the dialog keeps its own copy of what it was given.
    virtual PrintSettings* storedSettings() { return nullptr; }
    // Also makes `settings` the application's settings.
    virtual void SaveAllSettings(const PrintSettings& settings) = 0;
    virtual void SaveSearchSettings(const PrintSettings& settings) = 0;
    virtual void SavePaperOptions(const PrintSettings& settings) = 0;
};

// How a modal dialog ended: OK, Cancel, or anything else (the window could
// not be created, or its loop ended on a quit request).
enum class DialogEnd { Ok, Cancel, Other };

// The select printer dialog, run once at first start (no printer stored).
class SelectPrinterDialog {
public:
    virtual ~SelectPrinterDialog() = default;
    // Modal on `settings` (it may change the search settings and the last
    // search result there, and sets searchSettingsChanged when the user
    // edited the search settings). On Ok, `chosen` holds the chosen printers
    // in print order (at most MAX_PRINTERS are taken).
    virtual DialogEnd Run(DialogServices& app, PrintSettings& settings,
                          std::vector<PrinterEntry>& chosen) = 0;
};

// The main dialog.
class MainDialog {
public:
    virtual ~MainDialog() = default;
    // Modal on `working`, a copy of the application's settings, and on
    // `files`, edited in place. On Ok the application takes `working` back
    // whole. Apply saves through app.SaveAllSettings(working).
    virtual DialogEnd Run(DialogServices& app, PrintSettings& working, FileList& files) = 0;
};

// What became of a print run's files, as far as its result window knows.
enum class PrintOutcome { AllSent, NotAllSent, Unknown };

// The print run: the result window and one sender per printer marked for
// output with copies above 0; returns when the result window has closed.
// Called on the GUI thread, which must go on handling its events meanwhile.
class PrintRun {
public:
    virtual ~PrintRun() = default;
    virtual PrintOutcome PrintAll(CTesseraApp& app) = 0;
};

// Who and where the user is.
struct Identity {
    std::string userName;
    std::string computerName;
    std::optional<Ipv4Address> hostAddress;
};

// Everything the run flow takes from outside; each empty member gets the
// real one (the interfaces get stand-ins that show nothing).
struct AppParts {
    SelectPrinterDialog* selectPrinter = nullptr;
    MainDialog* mainDialog = nullptr;
    PrintRun* printRun = nullptr;
    std::function<Identity()> identity;
    std::function<bool()> isA4Country;
    // The user's locale, which chooses the language file with Language=auto.
    std::function<LocaleNames()> locale;
    // Where the registry hives live; the environment's folders when empty.
    std::filesystem::path registryFolder;
};

// How a run ended. Every end but Finished is a run that printed nothing or
// not everything, and says why (a message box, standard error always).
enum class RunEnd {
    SetupError,      // setup file, models or language file missing or unusable
    NoLock,          // the single-instance lock could not be created
    AlreadyRunning,  // another copy holds the lock
    NothingAccepted, // files were named and none was accepted
    NoPrinter,       // no printer stored and none chosen
    NotPrinted,      // the main dialog ended without printing, or could not be shown
                     // and no file was named
    PrintFailed,     // printed, but not every file was sent (cancelled, refused, error)
    Finished,        // printed, every file sent (or the result is not known)
};

// The process exit status of each end: 0 Finished, 1 SetupError, 2 NoLock,
// 3 AlreadyRunning, 4 NothingAccepted, 5 NoPrinter, 6 NotPrinted,
// 7 PrintFailed.
int ExitCode(RunEnd end);

// The options in front of the files: --help and --version, and "--", after
// which everything is a file. Any other argument is a file (the program has
// no other switches), so only "--" has to protect a file named "--help".
struct ProgramOptions {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    std::vector<std::string> args; // args[0] and the files; "--" taken out
};
ProgramOptions ParseOptions(std::vector<std::string> args);

// TSR hands a run with a display to the windowed program beside it, which
// runs as TSR: the user's profile is named after the program, and TSR's path
// comes along in kRunAsVariable.
inline constexpr const char* kWindowedProgram = "tsr-gui";
inline constexpr const char* kRunAsVariable = "TSR_RUN_AS";
// In the windowed program: takes TSR's path out of the environment (programs
// started later do not see it); without it, the TSR beside this program.
void RunAsTsr();

// The texts of --help and --version: the language file's (IDS_USAGE,
// IDS_VERSION) when the setup file names one, else built in.
std::string UsageText();
std::string VersionText();
// Writes the text of --help or --version to standard output; the exit status.
int PrintOptionText(ProgramOptions::Action action);

// The language file this process's user gets from the setup file ("" when
// it names none).
std::string UserLanguageFile();

// What to do once the files and printers are known.
enum class RunDecision { MainDialog, PrintAtOnce, WarnThenMainDialog };
RunDecision DecideRun(const PrintSettings& settings, const FileList& files);

// Distributes settings.copies over the stored printers by the copy mode.
void SplitCopies(PrintSettings& settings);

// The extension of `path` (after the last dot of its last part, without
// the dot) is one of the extensions of `caps`' file types, ignoring case.
bool IsSupportedExtension(std::string_view path, const ModelEntry& caps);

// The command line, argument by argument: the accepted files and the
// message texts to show, in order (each with the error icon).
struct CommandLineResult {
    FileList files;
    std::vector<std::string> messages;
};
CommandLineResult ParseCommandLine(const std::vector<std::string>& args, const ModelEntry& caps,
                                   const SetupTexts& texts);

// The built-in texts, the only ones not taken from the language file.
inline constexpr std::string_view kSetupErrorText =
    "Failed to load the setup file.\r\nThe application will now close.\r\nPerform installation "
    "again. ";
inline constexpr std::string_view kSetupErrorCaption = "Tessera Tool";

class CTesseraApp final : public DialogServices {
public:
    // `args` are the process arguments; args[0] is the program and is ignored.
    explicit CTesseraApp(std::vector<std::string> args, AppParts parts = {});
    ~CTesseraApp() override;
    CTesseraApp(const CTesseraApp&) = delete;
    CTesseraApp& operator=(const CTesseraApp&) = delete;

    // The whole run.
    RunEnd InitInstance();

    void ReportAlreadyRunning();
    void ParseCommandLine();
    bool IsSupportedExtension(std::string_view path) const;
    void SelectPrintersFirstRun();
    void SplitCopies();
    // true = stop (nothing to print), false = print.
    bool RunMainDialog();
    PrintOutcome PrintAll();
    void FreeTables();

    // The settings store operations on this run's profile. SaveAllSettings
    // also makes `settings` this run's settings.
    bool LoadSettings();
    void SaveAllSettings(const PrintSettings& settings) override;
    void SavePrinters(const PrintSettings& settings);
    void SaveSearchSettings(const PrintSettings& settings) override;
    void SavePaperOptions(const PrintSettings& settings) override;
    // GUI thread (the result window calls it): stores the flag and updates
    // the live copy the progress windows read.
    void SaveProgressAutoClose(bool on);

    PrintSettings& settings() { return settings_; }
    FileList& files() { return files_; }
    const std::string& title() const override { return title_; }
    const SetupTexts& setupTexts() const override { return texts_; }
    PrintSettings* storedSettings() override { return &settings_; }
    // The setup file as this run read it (at the start of InitInstance).
    const IniFile& setup() const { return setup_; }
    std::atomic<int>& progressAutoClose() { return progressAutoClose_; }
    // The store for window layouts (empty until the company is known).
    const UserProfile& profile() const override;

private:
    void ShowSetupError(std::string_view why = {});
    // A message of the language file with "%s" replaced by `detail`; until
    // the language file is known, the built-in `fallback` with the detail.
    std::string LanguageText(std::string_view key, std::string_view fallback,
                             std::string_view detail = {});
    // Store problems: held until the title is known, then shown once each.
    void OnProfileProblem(ProfileAccess access, const std::string& message);
    void ShowHeldProblems();
    // A plain line on standard error saying why nothing (more) was printed.
    void SayWhy(std::string_view key, std::string_view fallback);
    void ReadIdentity();
    // Releases everything the run holds.
    void EndRun();

    std::vector<std::string> args_;
    AppParts parts_;
    IniFile setup_;
    TextCatalogue language_;
    PrintSettings settings_;
    FileList files_;
    SetupTexts texts_;
    std::string title_{kSetupErrorCaption};
    std::atomic<int> progressAutoClose_{0};
    InstanceLock lock_;
    std::optional<SettingsStore> store_;
    std::mutex problemMutex_;
    bool showProblems_ = false;
    std::vector<std::pair<ProfileAccess, std::string>> heldProblems_;
    std::vector<std::pair<ProfileAccess, std::string>> shownProblems_;
};

} // namespace tsr
