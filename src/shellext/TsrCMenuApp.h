#pragma once
// The handler module: what the context-menu library does when it is loaded
// (LoadHandlerConfig, once) and its exports, keeping their names and results.
//   DllGetClassObject    a class factory for the registered class, when ready
//   DllCanUnloadNow      S_OK when no factory or handler lives, else S_FALSE
//   DllRegisterServer    RegisterFileMenu
//   DllUnregisterServer  UnregisterFileMenu
//   RegisterFileMenu     class keys in HKEY_CLASSES_ROOT, the Approved value
//                        in HKEY_LOCAL_MACHINE, the file managers' menu files,
//                        the class identifier in the installation key; 0 or
//                        SELFREG_E_CLASS, and then what it wrote is taken back
//   UnregisterFileMenu   the reverse, as far as it goes: 0, or SELFREG_E_CLASS
//                        with every part it could not remove
//   OpenBeforeInstall    1 when RegisterFileMenu gave 0, else 0
//   OpenAfterInstall     1 when UnregisterFileMenu gave 0, else 0
// The class identifier is the GUID of TSR.ini beside the module; the
// module's own path stands for the library's (the launcher). Factories and
// handlers refer to the module and must not outlive it. One thread.

#include "platform/RegistryStore.h"
#include "shellext/FileManagerMenus.h"
#include "shellext/HandlerConfig.h"
#include "shellext/ProgramStart.h"
#include "shellext/ShellExt.h"

#include <filesystem>
#include <memory>
#include <string>

namespace tsr {

// HKEY_CLASSES_ROOT keys of the registration, for a GUID text and handler name.
std::string ClassKey(std::string_view classIdText);
std::string ContextMenuHandlerKey(std::string_view handlerName);
inline constexpr const char* kApprovedKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

struct ModuleSetup {
    std::filesystem::path modulePath; // the launcher; TSR.ini is beside it
    RegistryStore registry;
    MenuFolders menuFolders;
    ProgramStarter starter = StartProgram;
    LocaleNames locale; // the user's: it chooses the language of the menu texts
};

class CTsrCMenuApp {
public:
    explicit CTsrCMenuApp(ModuleSetup setup);
    CTsrCMenuApp(const CTsrCMenuApp&) = delete;
    CTsrCMenuApp& operator=(const CTsrCMenuApp&) = delete;

    const HandlerConfig& config() const { return config_; }
    const RegistryStore& registry() const { return setup_.registry; }

    HRESULT DllGetClassObject(const ClassId& classId, Interface iid,
                              std::shared_ptr<CShellExtClassFactory>& result);
    HRESULT DllCanUnloadNow() const;
    HRESULT DllRegisterServer() { return RegisterFileMenu(); }
    HRESULT DllUnregisterServer() { return UnregisterFileMenu(); }
    // `why`, when given, says what failed.
    HRESULT RegisterFileMenu(std::string* why = nullptr);
    HRESULT UnregisterFileMenu(std::string* why = nullptr);
    int OpenBeforeInstall(void*, void*, void*) { return RegisterFileMenu() == S_OK ? 1 : 0; }
    int OpenAfterInstall(void*, void*, void*) { return UnregisterFileMenu() == S_OK ? 1 : 0; }

private:
    std::filesystem::path SetupFile() const;
    // The GUID text of TSR.ini, when it converts.
    std::optional<std::string> ReadClassIdText(std::string* why) const;
    MenuCommand MenuCommandFor(const std::string& classIdText) const;

    ModuleSetup setup_;
    HandlerConfig config_;
    int objectCount_ = 0;
};

} // namespace tsr
