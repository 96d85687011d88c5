#pragma once
// What the context-menu handler knows, read once when the handler module
// loads: the setup file TSR.ini beside the module (company, handler name,
// company mode, the supported models' extensions), the installation key in
// HKEY_LOCAL_MACHINE (program, class identifier) and the program's language
// file (menu and help texts), chosen for the user's locale as the program
// chooses it. Without all of it the handler is not ready and offers nothing.
// Reads files and the registry store; never writes.

#include "app/LanguageChoice.h"
#include "platform/FixedText.h"
#include "platform/RegistryStore.h"
#include "shellext/ClassId.h"
#include "shellext/MenuFileTexts.h"

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tsr {

struct HandlerConfig {
    FixedText<100> company;
    FixedText<256> handlerName;       // REG_NAME
    bool companyPrefix = false;       // Company Mode = ON
    std::set<std::string> extensions; // upper case, without the dot
    FixedText<260> programPath;
    ClassId classId{};          // GUID bin; zeros when absent
    FixedText<128> classIdText; // GUID str
    std::string menuText;       // in the user's language
    FixedText<260> helpText;    // IDS_CONTEXTMENU, in the user's language
    // With Language=auto, the texts of every language file there is, for the
    // menu files that each user reads in his own language: the fallback
    // file's first, with no language code.
    std::vector<MenuTranslation> menuTexts;
    bool ready = false;
};

// "SOFTWARE\<company>\Tessera Suite" in HKEY_LOCAL_MACHINE.
std::string InstallationKey(std::string_view company);

// `setupFile` is the TSR.ini beside the handler module; model files are
// relative to its folder. `locale` is the user's. Fields are filled as far
// as the reading got.
HandlerConfig LoadHandlerConfig(const std::filesystem::path& setupFile,
                                const RegistryStore& registry, const LocaleNames& locale);

// The upper-cased extension of a path's file name ("" when it has none).
std::string UpperExtension(std::string_view path);

// `text` with a-z upper-cased (other bytes as they are).
std::string UpperAscii(std::string_view text);

} // namespace tsr
