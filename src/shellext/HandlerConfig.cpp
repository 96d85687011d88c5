/*
 * Fills a HandlerConfig in stages: the setup file gives the company and handler name, the model
 * files it lists give the extensions, the registry key named after the company gives the program's
 * path, and the .ini beside that program names the language file with the menu texts. A stage that
 * fails ends the reading, and the config is returned as far as it got with `ready` still false.
 * The helpers read fields that earlier stages set, so `company` and `companyPrefix` must be filled
 * before they run.
 */
#include "shellext/HandlerConfig.h"

#include "app/IniFile.h"
#include "app/SetupTables.h"
#include "platform/AsciiText.h"
#include "platform/FileNames.h"

#include <algorithm>
#include <optional>

namespace tsr {
namespace {

// A larger count in a model file is cut to this: with 40 given, the first 16 extensions are read.
constexpr int kMaxExtensionsPerType = 16;

// Extensions of the models the setup file lists; a model without a name or
// with fewer than two file types adds none, as in the program's own tables.
bool ReadExtensions(IniFile& setup, std::set<std::string>& out) {
    const int modelCount =
        std::min(setup.ReadInt("Model Num", "SUPPORT MODEL"), kMaxSetupTableEntries);
    // Having no models fails the whole load, while a listed model that adds nothing is merely
    // passed over: the result is then true even if `out` stays empty.
    if (modelCount <= 0) {
        return false;
    }
    const std::filesystem::path folder = setup.path().parent_path();
    std::string text;
    for (int j = 1; j <= modelCount; ++j) {
        setup.ReadString(text, 260, "Model" + std::to_string(j), "SUPPORT MODEL");
        IniFile model(folder / text);
        std::string machine;
        // The value is also the name of the section that holds the model's other keys, so without
        // it the model can't be read further.
        if (!model.ReadString(machine, 256, "Machine", "Main")) {
            continue;
        }
        const int types = std::min(model.ReadInt("Support file", machine), kMaxSetupTableEntries);
        if (types <= 1) {
            continue;
        }
        for (int n = 1; n <= types; ++n) {
            // Numbers start at 1: type 2 has its count in "2File ExtNum" and its extensions in
            // "2File Ext1", "2File Ext2" and so on.
            const std::string prefix = std::to_string(n) + "File Ext";
            const int count =
                std::clamp(model.ReadInt(prefix + "Num", machine), 0, kMaxExtensionsPerType);
            for (int m = 1; m <= count; ++m) {
                if (model.ReadString(text, 5, prefix + std::to_string(m), machine)) {
                    // Upper case matches what UpperExtension gives for a selected file; the set
                    // drops extensions that several models share.
                    out.insert(UpperAscii(text));
                }
            }
        }
    }
    return true;
}

// Program, GUID bin and GUID str of the installation key; false when the key
// or Program is missing.
bool ReadInstallationKey(const RegistryStore& registry, HandlerConfig& config) {
    RegHive machine;
    const std::string key = InstallationKey(config.company);
    if (!registry.Load(Hive::LocalMachine, machine) || !machine.HasKey(key)) {
        return false;
    }
    const auto program = machine.GetString(key, "Program");
    if (!program) {
        return false;
    }
    config.programPath = *program;
    // Only a value of exactly 16 bytes is taken. Otherwise classId keeps its zeros and the key
    // still counts as read.
    if (const auto bin = machine.GetBinary(key, "GUID bin"); bin && bin->size() == 16) {
        std::copy(bin->begin(), bin->end(), config.classId.begin());
    }
    if (const auto text = machine.GetString(key, "GUID str")) {
        // A text stored with its terminator ends there.
        config.classIdText = std::string_view(*text).substr(0, text->find('\0'));
    }
    return !config.programPath.empty();
}

// The menu text (the title, after the company in company mode) and the help
// text of one language file; nothing without a title.
std::optional<MenuTranslation> ReadMenuTexts(const std::filesystem::path& languageFile,
                                             const HandlerConfig& config) {
    IniFile file(languageFile);
    MenuTranslation texts;
    if (!file.ReadString(texts.name, 256, "IDS_APP_TITLE", "Message")) {
        return std::nullopt;
    }
    // With company "Foo" and title "Print" the menu shows "Foo Print".
    if (config.companyPrefix) {
        texts.name = config.company.str() + " " + texts.name;
    }
    // Read through the same fixed-size type as the config's help text, so translations obey the
    // same size limit.
    decltype(config.helpText) comment;
    file.ReadString(comment, "IDS_CONTEXTMENU", "Message");
    texts.comment = comment.str();
    return texts;
}

} // namespace

std::string InstallationKey(std::string_view company) {
    return "SOFTWARE\\" + std::string(company) + "\\Tessera Suite";
}

std::string UpperExtension(std::string_view path) {
    return UpperAscii(ExtensionOf(path));
}

// Works on bytes and not through the locale, so "pdf" becomes "PDF" under every locale and UTF-8
// sequences stay whole.
std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

HandlerConfig LoadHandlerConfig(const std::filesystem::path& setupFile,
                                const RegistryStore& registry, const LocaleNames& locale) {
    HandlerConfig config;
    IniFile setup(setupFile);
    setup.Load();
    if (!setup.ReadString(config.company, "Company", "Main") ||
        !setup.ReadString(config.handlerName, "REG_NAME", "Main")) {
        return config;
    }
    std::string mode;
    setup.ReadString(mode, 16, "Company Mode", "Main");
    config.companyPrefix = EqualsIgnoreAsciiCase(mode, "ON");

    if (!ReadExtensions(setup, config.extensions) || !ReadInstallationKey(registry, config)) {
        return config;
    }

    // /opt/suite/tsr gives /opt/suite/tsr.ini; the language files are looked for in that same
    // folder.
    std::filesystem::path programSetup(config.programPath.str());
    programSetup.replace_extension("ini");
    std::string language;
    IniFile(programSetup).ReadString(language, 260, "Language", "Main");
    const std::filesystem::path folder = programSetup.parent_path();
    const auto texts = ReadMenuTexts(folder / LanguageFileFor(language, locale), config);
    if (language.empty() || !texts) {
        return config;
    }
    config.menuText = texts->name;
    config.helpText = texts->comment;
    // The title is certain here, so the help text alone decides; menuText stays filled even when
    // the config is not ready.
    config.ready = !config.helpText.empty();
    if (IsAutoLanguage(language)) {
        if (auto fallback = ReadMenuTexts(folder / kFallbackLanguageFile, config)) {
            config.menuTexts.push_back(std::move(*fallback));
        }
        // A language whose file has no title is left out and does not affect `ready`.
        for (const LocaleLanguage& each : kLocaleLanguages) {
            if (auto translated = ReadMenuTexts(folder / each.file, config)) {
                translated->language = each.code;
                config.menuTexts.push_back(std::move(*translated));
            }
        }
    }
    return config;
}

} // namespace tsr
