/*
 * Serves the handler's class object and writes or removes its registration. The configuration is
 * loaded once, in the constructor, and supplies the handler name, the menu texts and the company,
 * while registration and removal read the GUID from the setup file each time. Registration goes
 * through the class keys, the approval, the menu files and the installation key in that order, and
 * a failure at the approval or the menu files undoes the earlier registry writes, latest first.
 * Removal carries on past a failed deletion and joins the problems into one message.
 */
#include "shellext/TsrCMenuApp.h"

#include "app/IniFile.h"
#include "platform/AsciiText.h"

#include <new>

namespace tsr {
namespace {

// A null `why` means that the caller wants no reason; the text is then dropped.
bool Fail(std::string* why, std::string text) {
    if (why != nullptr) {
        *why = std::move(text);
    }
    return false;
}

// What went wrong with a registry change, for the caller's message.
std::string Describe(const RegResult& result, std::string_view what) {
    // The store's own message comes first; the general text for the status fills in when that
    // message is empty.
    return std::string(what) + ": " +
           (result.message.empty() ? RegStatusText(result.status) : result.message);
}

// A value registration writes: key and value name.
struct WrittenValue {
    std::string key;
    std::string name;
};

// Puts the values back as `before` held them, and removes the keys (and
// parents) that were not there before and are left empty.
RegStatus PutBack(RegHive& hive, const RegHive& before, const std::vector<WrittenValue>& written) {
    for (auto it = written.rbegin(); it != written.rend(); ++it) {
        const RegValue* old = before.GetValue(it->key, it->name);
        const RegStatus s = old != nullptr ? hive.SetValue(it->key, it->name, *old)
                                           : hive.DeleteValue(it->key, it->name);
        // A value that is already gone is as good as deleted, so NotFound does not stop the undo.
        if (s != RegStatus::Ok && s != RegStatus::NotFound) {
            return s;
        }
    }
    // Keys wait for a second pass because a key may go only when it holds no value and no subkey,
    // which is known once all the values are back.
    for (auto it = written.rbegin(); it != written.rend(); ++it) {
        std::string key = it->key;
        // Climbs from the key towards the root and stops at the first key that existed before or
        // still holds something. If CLSID was there before, a new CLSID\id\InProcServer32 is
        // removed, then CLSID\id, and the climb ends at CLSID. The empty string ends it above a
        // top-level key.
        while (!key.empty() && !before.HasKey(key) && hive.HasKey(key) &&
               hive.ValueNames(key).empty() && hive.SubKeys(key).empty()) {
            hive.DeleteKey(key);
            const std::size_t parent = key.rfind('\\');
            key = parent == std::string::npos ? std::string() : key.substr(0, parent);
        }
    }
    return RegStatus::Ok;
}

// String values written into one hive at once; Undo puts them back.
struct HiveWrite {
    Hive hive;
    std::vector<WrittenValue> values;
    // The whole hive as Apply found it, copied inside the update. Undo compares with it, so Apply
    // must have run on the same object first.
    RegHive before;

    // `data` runs parallel to `values` and must be at least as long, since data[i] is the text for
    // values[i]. The first value refused ends the loop and gives the update its status.
    RegResult Apply(const RegistryStore& registry, const std::vector<std::string>& data) {
        return registry.Update(hive, [&](RegHive& h) {
            before = h;
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (const RegStatus s = h.SetValue(values[i].key, values[i].name, data[i]);
                    s != RegStatus::Ok) {
                    return s;
                }
            }
            return RegStatus::Ok;
        });
    }
    // Works on the hive as it stands now and not by writing `before` back whole, so changes made
    // elsewhere in the hive since Apply are kept.
    void Undo(const RegistryStore& registry) const {
        registry.Update(hive, [&](RegHive& h) { return PutBack(h, before, values); });
    }
};

// Replaces each byte other than ASCII letters, digits, '-' and '_', so that no path separator or
// dot reaches a file name: "A.b/c" becomes "A_b_c". It goes byte by byte, so a two-byte UTF-8
// letter gives two underscores.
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
    config_ = LoadHandlerConfig(SetupFile(), setup_.registry, setup_.locale);
}

std::filesystem::path CTsrCMenuApp::SetupFile() const {
    return setup_.modulePath.parent_path() / "TSR.ini";
}

HRESULT CTsrCMenuApp::DllGetClassObject(const ClassId& classId, Interface iid,
                                        std::shared_ptr<CShellExtClassFactory>& result) {
    // Emptied first and filled only on S_OK, so a refused request does not leave the caller with
    // an earlier factory.
    result.reset();
    if (!config_.ready || classId != config_.classId) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    // The factory keeps references to config_ and objectCount_. With nothrow, a failed allocation
    // of the factory gives a null pointer and so a status code. If the interface is refused below,
    // the factory is destroyed on return.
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

// Takes the GUID from the file and does not ask whether config_ is ready. The conversion serves as
// a check only: the text is returned as read, because it becomes part of key names.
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

// Registration and removal both build their command here, so the two agree on id and names as long
// as the configuration is the same.
MenuCommand CTsrCMenuApp::MenuCommandFor(const std::string& classIdText) const {
    MenuCommand command;
    command.id = FileStem(config_.handlerName);
    command.name = config_.menuText.empty() ? config_.handlerName.str() : config_.menuText;
    command.comment = config_.helpText.str();
    // Copied before the loop, so scriptName keeps the configured text when an entry without a
    // language replaces `name`.
    command.scriptName = command.name;
    // Menu files serve every user: the fallback texts, and each language's.
    for (const MenuTranslation& texts : config_.menuTexts) {
        if (texts.language.empty()) {
            command.name = texts.name;
            command.comment = texts.comment;
        } else {
            command.translations.push_back(texts);
        }
    }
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
    const RegistryStore& registry = setup_.registry;
    const std::string server = ClassKey(*guid) + "\\InProcServer32";
    // The order must match the data passed to Apply below: the class key gets the handler name,
    // the server key the module path and the threading model, and the handler key the GUID, which
    // is where OpenWithContextMenu looks it up.
    HiveWrite classes{Hive::ClassesRoot,
                      {{ClassKey(*guid), ""},
                       {server, ""},
                       {server, "ThreadingModel"},
                       {ContextMenuHandlerKey(handlerName), ""}},
                      RegHive(HiveRootName(Hive::ClassesRoot))};
    if (const RegResult r =
            classes.Apply(registry, {handlerName, setup_.modulePath.string(), "Apartment", *guid});
        !r) {
        Fail(why, Describe(r, "cannot write the class keys"));
        return SELFREG_E_CLASS;
    }
    // A failure from here on takes back what was written.
    HiveWrite approved{
        Hive::LocalMachine, {{kApprovedKey, *guid}}, RegHive(HiveRootName(Hive::LocalMachine))};
    if (const RegResult r = approved.Apply(registry, {handlerName}); !r) {
        Fail(why, Describe(r, "cannot approve the handler"));
        classes.Undo(registry);
        return SELFREG_E_CLASS;
    }
    if (!InstallMenus(setup_.menuFolders, MenuCommandFor(*guid), why)) {
        approved.Undo(registry);
        classes.Undo(registry);
        return SELFREG_E_CLASS;
    }
    // The installer made the key; a failure here is not reported.
    const ClassId id = *ClassIdFromString(*guid);
    // Stores the identifier twice, as bytes and as text, the text only after the bytes succeeded.
    // If the key is missing, the update ends with NotFound before a value is set.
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
    // Everything that can go goes; what could not is reported together, so
    // no menu file is left calling a handler that is no longer registered.
    std::vector<std::string> problems;
    // The subkey goes before its parent. Every failure counts here, NotFound included, whereas the
    // handler key below may be missing.
    for (const std::string& key : {ClassKey(*guid) + "\\InProcServer32", ClassKey(*guid)}) {
        if (const RegResult r = setup_.registry.DeleteKey(Hive::ClassesRoot, key); !r) {
            problems.push_back(Describe(r, "cannot delete HKEY_CLASSES_ROOT\\" + key));
        }
    }
    const std::string handlerKey = ContextMenuHandlerKey(config_.handlerName);
    if (const RegResult r = setup_.registry.DeleteKey(Hive::ClassesRoot, handlerKey);
        !r && r.status != RegStatus::NotFound) {
        problems.push_back(Describe(r, "cannot delete HKEY_CLASSES_ROOT\\" + handlerKey));
    }
    // The message goes to a local string first, so that it joins the other problems and does not
    // take their place in `why`.
    if (std::string menus; !RemoveMenus(setup_.menuFolders, MenuCommandFor(*guid), &menus)) {
        problems.push_back(menus);
    }
    const RegResult approved = setup_.registry.Update(Hive::LocalMachine, [&](RegHive& h) {
        // A missing Approved key is left alone; a missing value fails.
        return h.HasKey(kApprovedKey) ? h.DeleteValue(kApprovedKey, *guid) : RegStatus::Ok;
    });
    if (!approved) {
        problems.push_back(Describe(approved, "cannot remove the approval"));
    }
    // The status of the two deletions is not looked at, so a missing key or value is no problem
    // here.
    setup_.registry.Update(Hive::LocalMachine, [&](RegHive& h) {
        const std::string key = InstallationKey(config_.company);
        h.DeleteValue(key, "GUID bin");
        h.DeleteValue(key, "GUID str");
        return RegStatus::Ok;
    });
    if (!problems.empty()) {
        std::string text;
        for (const std::string& problem : problems) {
            // The separator goes in front of each problem but the first: "a" and "b" give "a; b".
            text += (text.empty() ? "" : "; ") + problem;
        }
        Fail(why, text);
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

} // namespace tsr
