#include "app/TesseraApp.h"

#include "app/DialogTexts.h"
#include "app/IniFile.h"
#include "app/MessageBox.h"
#include "app/SysUtil.h"
#include "platform/AsciiText.h"
#include "platform/Shortcut.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <cstdio>
#include <span>

namespace tsr {
namespace {

constexpr std::string_view kSetupFileName = "TSR.ini";
constexpr std::string_view kMainSection = "Main";
constexpr std::size_t kNameSize = 256; // MutexName, Company: up to 255 bytes
constexpr std::size_t kMaxArgumentLength = 1024;
constexpr std::size_t kMaxPathLength = MAX_PATH_TEXT - 1;
constexpr int kDefaultRetryTime = 30;
constexpr int kMaxRetryTime = 1000;
constexpr int kDefaultAutoCloseTime = 60;
constexpr int kMaxAutoCloseTime = 100000;
constexpr std::string_view kLineBreak = "\r\n";

// Stand-ins for the windows and the print run until they exist: they show
// nothing and end as a user closing the window would.
class NoSelectPrinterDialog final : public SelectPrinterDialog {
public:
    DialogEnd Run(CTesseraApp&, PrintSettings&, std::vector<PrinterEntry>&) override {
        return DialogEnd::Cancel;
    }
};
class NoMainDialog final : public MainDialog {
public:
    DialogEnd Run(CTesseraApp&, PrintSettings&, FileList&) override { return DialogEnd::Cancel; }
};
class NoPrintRun final : public PrintRun {
public:
    void PrintAll(CTesseraApp&) override {}
};

Identity MachineIdentity() {
    return {UserName(), ComputerName(), HostIPv4Address()};
}

// A plain text of TSR.ini section Main; "" when missing.
std::string ReadSetupText(std::string_view key, std::size_t size) {
    IniFile setup;
    setup.SetFile(kSetupFileName);
    std::string text;
    setup.ReadString(text, size, key, kMainSection);
    return text;
}

} // namespace

RunDecision DecideRun(const PrintSettings& settings, const FileList& files) {
    if (settings.showDialog != 0 || files.count == 0) {
        return RunDecision::MainDialog;
    }
    const std::size_t count = std::min<std::size_t>(settings.printerCount, MAX_PRINTERS);
    const bool anyMarked = std::any_of(settings.printers.begin(), settings.printers.begin() + count,
                                       [](const PrinterEntry& p) { return p.output != 0; });
    return anyMarked ? RunDecision::PrintAtOnce : RunDecision::WarnThenMainDialog;
}

void SplitCopies(PrintSettings& settings) {
    const std::size_t count = std::min<std::size_t>(settings.printerCount, MAX_PRINTERS);
    auto printers = std::span(settings.printers).first(count);
    const unsigned copies = settings.copies;
    const auto marked = static_cast<unsigned>(std::count_if(
        printers.begin(), printers.end(), [](const PrinterEntry& p) { return p.output == 1; }));
    unsigned seen = 0;
    for (PrinterEntry& printer : printers) {
        if (printer.output != 1) {
            printer.copies = 0;
        } else if (settings.copyMode == 1) {
            printer.copies = static_cast<std::uint16_t>(copies);
        } else {
            const unsigned extra = seen < copies % marked ? 1 : 0;
            printer.copies = static_cast<std::uint16_t>(copies / marked + extra);
            ++seen;
        }
    }
}

bool IsSupportedExtension(std::string_view path, const ModelEntry& caps) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string_view extension = name.substr(dot + 1);
    return std::any_of(caps.fileTypes.begin(), caps.fileTypes.end(), [&](const FileTypeEntry& t) {
        return std::any_of(
            t.extensions.begin(),
            t.extensions.begin() + std::min<std::size_t>(t.extCount, t.extensions.size()),
            [&](const auto& e) { return EqualsIgnoreAsciiCase(e.view(), extension); });
    });
}

CommandLineResult ParseCommandLine(const std::vector<std::string>& args, const ModelEntry& caps,
                                   const SetupTexts& texts) {
    CommandLineResult result;
    std::string notSupported;
    std::string tooLong;
    // False when the 11th file ends the whole command line.
    auto take = [&](const std::string& path) {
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
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() >= kMaxArgumentLength) {
            tooLong.append(kLineBreak).append(arg);
            continue;
        }
        if (IsSupportedExtension(arg, caps)) {
            if (!take(arg)) {
                return result;
            }
            continue;
        }
        const ShortcutResolution link = ResolveShortcut(arg);
        if (link.isShortcut && IsSupportedExtension(link.path, caps)) {
            if (!take(link.path)) {
                return result;
            }
            continue;
        }
        notSupported.append(kLineBreak).append(CSysUtil::ShortDisplayName(link.path));
    }
    if (!notSupported.empty()) {
        result.messages.push_back(texts.notSupported + notSupported + std::string(kLineBreak));
    }
    if (!tooLong.empty()) {
        result.messages.push_back(texts.nameTooLong + std::string(kLineBreak) + tooLong);
    }
    return result;
}

CTesseraApp::CTesseraApp(std::vector<std::string> args, AppParts parts)
    : m_args(std::move(args)), m_parts(std::move(parts)) {
    static NoSelectPrinterDialog noSelectPrinter;
    static NoMainDialog noMainDialog;
    static NoPrintRun noPrintRun;
    if (m_parts.selectPrinter == nullptr) {
        m_parts.selectPrinter = &noSelectPrinter;
    }
    if (m_parts.mainDialog == nullptr) {
        m_parts.mainDialog = &noMainDialog;
    }
    if (m_parts.printRun == nullptr) {
        m_parts.printRun = &noPrintRun;
    }
    if (!m_parts.identity) {
        m_parts.identity = MachineIdentity;
    }
}

CTesseraApp::~CTesseraApp() = default;

void CTesseraApp::ShowSetupError() {
    MessageBox::Show(std::string(kSetupErrorText), std::string(kSetupErrorCaption),
                     MessageBox::Icon::Error);
}

RunEnd CTesseraApp::InitInstance() {
    m_settings = PrintSettings{};
    m_files = FileList{};

    const std::string mutexName = ReadSetupText("MutexName", kNameSize);
    if (mutexName.empty()) {
        ShowSetupError();
        return RunEnd::SetupError;
    }
    if (!m_lock.Create(mutexName)) {
        return RunEnd::NoLock;
    }
    if (!m_lock.TryLock()) {
        ReportAlreadyRunning();
        m_lock.Destroy();
        return RunEnd::AlreadyRunning;
    }

    const std::string company = ReadSetupText("Company", kNameSize);
    if (company.empty()) {
        ShowSetupError();
        EndRun();
        return RunEnd::SetupError;
    }
    RegistryStore registry =
        m_parts.registryFolder.empty() ? RegistryStore() : RegistryStore(m_parts.registryFolder);
    std::string program = ProgramPath().stem().string();
    m_store.emplace(UserProfile(std::move(registry), company, program.empty() ? "TSR" : program),
                    ReadPasswordKey(), m_parts.isA4Country);

    IniFile setup;
    setup.SetFile(kSetupFileName);
    const int retryTime = setup.ReadInt("RetryTime", kMainSection);
    m_settings.retryTime = static_cast<std::uint32_t>(
        retryTime <= 0 || retryTime > kMaxRetryTime ? kDefaultRetryTime : retryTime);
    const int autoCloseTime = setup.ReadInt("AutoCloseTime", kMainSection);
    m_settings.autoCloseTime = static_cast<std::uint32_t>(
        autoCloseTime < 0 || autoCloseTime > kMaxAutoCloseTime ? kDefaultAutoCloseTime
                                                               : autoCloseTime);

    LoadSettings();
    if (!LoadSetupFile(m_settings, m_texts)) {
        ShowSetupError();
        EndRun();
        return RunEnd::SetupError;
    }
    TextCatalogue language(m_settings.languageFile.view());
    const std::string title = language.Exists() ? language.Message(keys::IDS_APP_TITLE) : "";
    if (title.empty()) {
        ShowSetupError();
        EndRun();
        return RunEnd::SetupError;
    }
    m_title = title;

    m_settings.found.clear();
    ReadIdentity();
    RemoveUnsupportedPrinters(m_settings);
    BuildEffectiveCaps(m_settings);
    ParseCommandLine();

    if (m_files.count == 0 && m_args.size() > 1) {
        EndRun();
        return RunEnd::NothingAccepted;
    }
    if (m_settings.printerCount == 0) {
        SelectPrintersFirstRun();
        if (m_settings.printerCount == 0) {
            EndRun();
            return RunEnd::NoPrinter;
        }
    }

    switch (DecideRun(m_settings, m_files)) {
    case RunDecision::WarnThenMainDialog:
        MessageBox::Show(language.Message(keys::IDS_SELECT_ERROR), m_title,
                         MessageBox::Icon::Warning);
        [[fallthrough]];
    case RunDecision::MainDialog:
        if (!RunMainDialog()) {
            PrintAll();
        }
        break;
    case RunDecision::PrintAtOnce:
        PrintAll();
        break;
    }
    EndRun();
    return RunEnd::Finished;
}

void CTesseraApp::EndRun() {
    FreeTables();
    m_lock.Destroy();
}

void CTesseraApp::ReportAlreadyRunning() {
    IniFile setup;
    setup.SetFile(kSetupFileName);
    if (setup.Exists() != 0) {
        TextCatalogue language(ReadSetupText("Language", MAX_PATH_TEXT));
        const std::string title = language.Message(keys::IDS_APP_TITLE);
        if (!title.empty()) {
            MessageBox::Show(language.Message(keys::IDS_DOUBLE), title, MessageBox::Icon::Error);
            return;
        }
    }
    ShowSetupError();
}

void CTesseraApp::ReadIdentity() {
    const Identity identity = m_parts.identity();
    m_settings.userName = identity.userName;
    m_settings.computerName = identity.computerName;
    m_settings.hostAddressValid = 0;
    m_settings.hostAddress.clear();
    if (identity.hostAddress) {
        const auto& a = *identity.hostAddress;
        char text[16];
        std::snprintf(text, sizeof text, "%03d.%03d.%03d.%03d", a[0], a[1], a[2], a[3]);
        m_settings.hostAddress = text;
        m_settings.hostAddressValid = 1;
    }
}

void CTesseraApp::ParseCommandLine() {
    CommandLineResult result = tsr::ParseCommandLine(m_args, m_settings.effectiveCaps, m_texts);
    m_files = result.files;
    for (const std::string& message : result.messages) {
        MessageBox::Show(message, m_title, MessageBox::Icon::Error);
    }
}

bool CTesseraApp::IsSupportedExtension(std::string_view path) const {
    return tsr::IsSupportedExtension(path, m_settings.effectiveCaps);
}

void CTesseraApp::SelectPrintersFirstRun() {
    std::vector<PrinterEntry> chosen;
    if (m_parts.selectPrinter->Run(*this, m_settings, chosen) == DialogEnd::Ok) {
        const std::size_t count = std::min<std::size_t>(chosen.size(), MAX_PRINTERS);
        m_settings.printerCount = static_cast<std::uint16_t>(count);
        for (std::size_t i = 0; i < count; ++i) {
            m_settings.printers[i] = chosen[i];
            m_settings.printers[i].output = 1; // newly chosen printers start checked
        }
        m_settings.printersChanged = 1;
        SplitCopies();
        SavePrinters(m_settings);
    }
    if (m_settings.searchSettingsChanged == 1) {
        SaveSearchSettings(m_settings);
    }
}

void CTesseraApp::SplitCopies() {
    tsr::SplitCopies(m_settings);
}

bool CTesseraApp::RunMainDialog() {
    PrintSettings working = m_settings;
    switch (m_parts.mainDialog->Run(*this, working, m_files)) {
    case DialogEnd::Ok:
        SaveAllSettings(working);
        return m_files.count == 0;
    case DialogEnd::Cancel:
        if (m_settings.searchSettingsChanged == 1) {
            SaveSearchSettings(m_settings);
        }
        return true;
    case DialogEnd::Other:
        break;
    }
    return false;
}

void CTesseraApp::PrintAll() {
    m_parts.printRun->PrintAll(*this);
}

void CTesseraApp::FreeTables() {
    m_settings.models.clear();
    m_settings.effectiveCaps = ModelEntry{};
    m_settings.addressList.clear();
    m_settings.found.clear();
}

bool CTesseraApp::LoadSettings() {
    if (!m_store || !m_store->LoadSettings(m_settings)) {
        return false;
    }
    m_progressAutoClose = m_settings.progressAutoClose;
    return true;
}

void CTesseraApp::SaveAllSettings(const PrintSettings& settings) {
    if (m_store) {
        m_store->SaveAllSettings(settings);
    }
    if (&settings != &m_settings) {
        m_settings = settings;
    }
}

void CTesseraApp::SavePrinters(const PrintSettings& settings) {
    if (m_store) {
        m_store->SavePrinters(settings);
    }
}

void CTesseraApp::SaveSearchSettings(const PrintSettings& settings) {
    if (m_store) {
        m_store->SaveSearchSettings(settings);
    }
}

void CTesseraApp::SavePaperOptions(const PrintSettings& settings) {
    if (m_store) {
        m_store->SavePaperOptions(settings);
    }
}

void CTesseraApp::SaveProgressAutoClose(bool on) {
    m_progressAutoClose = on ? 1 : 0;
    if (m_store) {
        m_store->SaveProgressAutoClose(on);
    }
}

const UserProfile& CTesseraApp::profile() const {
    static const UserProfile none;
    return m_store ? m_store->profile() : none;
}

} // namespace tsr
