#include "shellext/TsrCMenuApp.h"

#include "app/IniFile.h"
#include "platform/AsciiText.h"

#include <new>

namespace tsr {
namespace {

bool Fail(std::string* why, std::string text) {
    if (why != nullptr) {
        *why = std::move(text);
    }
    return false;
}

// What went wrong with a registry change, for the caller's message.
std::string Describe(const RegResult& result, std::string_view what) {
    return std::string(what) + ": " +
           (result.message.empty() ? RegStatusText(result.status) : result.message);
}

std::string FileStem(std::string_view name) {
    std::string stem;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        stem += plain ? c : '_';
    }
    return stem.empty() ? std::string("tessera-shell") : stem;
}

} // namespace

std::string ClassKey(std::string_view classIdText) {
    return "CLSID\\" + std::string(classIdText);
}

std::string ContextMenuHandlerKey(std::string_view handlerName) {
    return "*\\shellex\\ContextMenuHandlers\\" + std::string(handlerName);
}

CTsrCMenuApp::CTsrCMenuApp(ModuleSetup setup) : setup_(std::move(setup)) {
    config_ = LoadHandlerConfig(SetupFile(), setup_.registry);
}

std::filesystem::path CTsrCMenuApp::SetupFile() const {
    return setup_.modulePath.parent_path() / "TSR.ini";
}

HRESULT CTsrCMenuApp::DllGetClassObject(const ClassId& classId, Interface iid,
                                        std::shared_ptr<CShellExtClassFactory>& result) {
    result.reset();
    if (!config_.ready || classId != config_.classId) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    std::shared_ptr<CShellExtClassFactory> factory(
        new (std::nothrow) CShellExtClassFactory(config_, objectCount_, setup_.starter));
    if (!factory) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = factory->QueryInterface(iid);
    if (hr == S_OK) {
        result = std::move(factory);
    }
    return hr;
}

HRESULT CTsrCMenuApp::DllCanUnloadNow() const {
    return objectCount_ == 0 ? S_OK : S_FALSE;
}

std::optional<std::string> CTsrCMenuApp::ReadClassIdText(std::string* why) const {
    std::string text;
    IniFile(SetupFile()).ReadString(text, 128, "GUID", "Main");
    if (!ClassIdFromString(text)) {
        Fail(why, text.empty()
                      ? "no GUID in " + SetupFile().string()
                      : "GUID of " + SetupFile().string() + " is not a class identifier: " + text);
        return std::nullopt;
    }
    return text;
}

MenuCommand CTsrCMenuApp::MenuCommandFor(const std::string& classIdText) const {
    MenuCommand command;
    command.id = FileStem(config_.handlerName);
    command.name = config_.menuText.empty() ? config_.handlerName.str() : config_.menuText;
    command.comment = config_.helpText.str();
    command.launcher = setup_.modulePath.string();
    command.classId = classIdText;
    for (const std::string& extension : config_.extensions) {
        std::string lower;
        for (const char c : extension) {
            lower += LowerAscii(c);
        }
        command.extensions.push_back(lower);
    }
    return command;
}

HRESULT CTsrCMenuApp::RegisterFileMenu(std::string* why) {
    const auto guid = ReadClassIdText(why);
    if (!guid) {
        return SELFREG_E_CLASS;
    }
    const std::string handlerName = config_.handlerName.str();
    const RegResult classes = setup_.registry.Update(Hive::ClassesRoot, [&](RegHive& h) {
        RegStatus s = h.SetValue(ClassKey(*guid), "", handlerName);
        if (s == RegStatus::Ok) {
            s = h.SetValue(ClassKey(*guid) + "\\InProcServer32", "", setup_.modulePath.string());
        }
        if (s == RegStatus::Ok) {
            s = h.SetValue(ClassKey(*guid) + "\\InProcServer32", "ThreadingModel",
                           std::string("Apartment"));
        }
        if (s == RegStatus::Ok) {
            s = h.SetValue(ContextMenuHandlerKey(handlerName), "", *guid);
        }
        return s;
    });
    if (!classes) {
        Fail(why, Describe(classes, "cannot write the class keys"));
        return SELFREG_E_CLASS;
    }
    const RegResult approved =
        setup_.registry.WriteString(Hive::LocalMachine, kApprovedKey, *guid, handlerName);
    if (!approved) {
        Fail(why, Describe(approved, "cannot approve the handler"));
        return SELFREG_E_CLASS;
    }
    if (!InstallMenus(setup_.menuFolders, MenuCommandFor(*guid), why)) {
        return SELFREG_E_CLASS;
    }
    // The installer made the key; a failure here is not reported.
    const ClassId id = *ClassIdFromString(*guid);
    setup_.registry.Update(Hive::LocalMachine, [&](RegHive& h) {
        const std::string key = InstallationKey(config_.company);
        if (!h.HasKey(key)) {
            return RegStatus::NotFound;
        }
        const RegStatus s =
            h.SetValue(key, "GUID bin", std::vector<std::uint8_t>(id.begin(), id.end()));
        return s == RegStatus::Ok ? h.SetValue(key, "GUID str", *guid) : s;
    });
    return S_OK;
}

HRESULT CTsrCMenuApp::UnregisterFileMenu(std::string* why) {
    const auto guid = ReadClassIdText(why);
    if (!guid) {
        return SELFREG_E_CLASS;
    }
    for (const std::string& key : {ClassKey(*guid) + "\\InProcServer32", ClassKey(*guid)}) {
        if (const RegResult r = setup_.registry.DeleteKey(Hive::ClassesRoot, key); !r) {
            Fail(why, Describe(r, "cannot delete HKEY_CLASSES_ROOT\\" + key));
            return SELFREG_E_CLASS;
        }
    }
    const std::string handlerKey = ContextMenuHandlerKey(config_.handlerName);
    if (const RegResult r = setup_.registry.DeleteKey(Hive::ClassesRoot, handlerKey);
        !r && r.status != RegStatus::NotFound) {
        Fail(why, Describe(r, "cannot delete HKEY_CLASSES_ROOT\\" + handlerKey));
        return SELFREG_E_CLASS;
    }
    if (!RemoveMenus(setup_.menuFolders, MenuCommandFor(*guid), why)) {
        return SELFREG_E_CLASS;
    }
    const RegResult approved = setup_.registry.Update(Hive::LocalMachine, [&](RegHive& h) {
        // A missing Approved key is left alone; a missing value fails.
        return h.HasKey(kApprovedKey) ? h.DeleteValue(kApprovedKey, *guid) : RegStatus::Ok;
    });
    if (!approved) {
        Fail(why, Describe(approved, "cannot remove the approval"));
        return SELFREG_E_CLASS;
    }
    setup_.registry.Update(Hive::LocalMachine, [&](RegHive& h) {
        const std::string key = InstallationKey(config_.company);
        h.DeleteValue(key, "GUID bin");
        h.DeleteValue(key, "GUID str");
        return RegStatus::Ok;
    });
    return S_OK;
}

} // namespace tsr
