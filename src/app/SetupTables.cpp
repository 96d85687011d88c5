/*
 * Builds the model tables from the setup file, the language file it names and one file per model,
 * then works out which file types the chosen printers accept together. LoadSetupFile first opens
 * the files and reads each model's name, then fills the tables through ReadModelTables, and hands
 * the tables over only when all of it has succeeded. The model name links everything: it is the
 * section a model's tables are read from and the value by which FindModel ties a printer to its
 * model. RemoveUnsupportedPrinters and BuildEffectiveCaps work on the loaded models, so they
 * belong after a successful load.
 */
#include "app/SetupTables.h"

#include "platform/PrivateProfile.h"

#include "app/IniFile.h"
#include "platform/AsciiText.h"

#include <algorithm>
#include <string_view>

namespace tsr {
namespace {

constexpr std::string_view kSetupFileName = "TSR.ini";
constexpr std::string_view kMessageSection = "Message";

// Section and key texts are at most 255 bytes.
constexpr std::size_t kTextSize = 256;

// The number comes first: 3 and "File Name" give "3File Name".
std::string Key(int n, std::string_view suffix) {
    return std::to_string(n) + std::string(suffix);
}
// For entry m of the n-th item: 3, "File Ext" and 2 give "3File Ext2".
std::string Key(int n, std::string_view middle, int m) {
    return std::to_string(n) + std::string(middle) + std::to_string(m);
}

// A negative count becomes 0, so the loops that use it do not run; the upper bound keeps a wrong
// number in a file from growing a table without limit.
int Count(int value) {
    return std::clamp(value, 0, kMaxSetupTableEntries);
}

// Signature values are 32-bit patterns: decimal texts above INT_MAX, or
// negative ones, keep their low 32 bits instead of saturating.
std::uint32_t ParseSignatureValue(std::string_view text) {
    // Text without digits gives 0, and reading stops at the first character that is not a digit.
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos) {
        return 0;
    }
    const bool negative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+') {
        ++i;
    }
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Unsigned arithmetic wraps by definition, which is what keeps the low 32 bits:
        // "4294967296" gives 0.
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    }
    // Subtracting from zero gives the two's complement pattern, so "-1" becomes 0xFFFFFFFF.
    return negative ? 0u - value : value;
}

// The display text of a language key of section Message ("" when missing).
template <std::size_t N>
void ReadDisplayName(IniFile& languageFile, std::string_view key, FixedText<N>& out) {
    // Cleared first, so that an empty key leaves no earlier text behind.
    out.clear();
    if (!key.empty()) {
        languageFile.ReadString(out, key, kMessageSection);
    }
}

// The name must match exactly, case included. An unknown one gives 0, which adds nothing when
// ReadFileType combines the bits, so it is ignored without notice.
std::uint16_t OptionBit(std::string_view name) {
    static constexpr std::pair<std::string_view, std::uint16_t> kOptions[] = {
        {"Parallel", OPTION_PARALLEL}, {"USB", OPTION_USB},       {"Network", OPTION_NETWORK},
        {"MEM128", OPTION_MEM128},     {"MEM256", OPTION_MEM256}, {"FSIZE", OPTION_FSIZE},
        {"HDD", OPTION_HDD},
    };
    for (const auto& [optionName, bit] : kOptions) {
        if (name == optionName) {
            return bit;
        }
    }
    return 0;
}

// Matches exactly, case included. FILE_KIND_TIFF_PAGE has no name here, so a model file cannot ask
// for it.
std::uint16_t FileKindOf(std::string_view name) {
    static constexpr std::pair<std::string_view, std::uint16_t> kKinds[] = {{"TSW", FILE_KIND_TSW},
                                                                            {"TIF", FILE_KIND_TIF},
                                                                            {"PDF", FILE_KIND_PDF},
                                                                            {"JPG", FILE_KIND_JPG}};
    for (const auto& [kindName, kind] : kKinds) {
        if (name == kindName) {
            return kind;
        }
    }
    return FILE_KIND_NONE;
}

// Reads the n-th file type of a model. Keys count from 1 and arrays from 0, hence the m - 1 below.
FileTypeEntry ReadFileType(IniFile& modelFile, IniFile& languageFile, const std::string& section,
                           int n) {
    FileTypeEntry type;
    std::string text;
    modelFile.ReadString(text, kTextSize, Key(n, "File Name"), section);
    // The model file holds a language key, not the name itself; the name shown comes from the
    // language file.
    ReadDisplayName(languageFile, text, type.name);

    // The clamp keeps the index inside the extensions array, and the stored count is the clamped
    // one: 20 in the file means 16 here.
    const int extCount = std::clamp(modelFile.ReadInt(Key(n, "File ExtNum"), section), 0,
                                    FileTypeEntry::kMaxExtensions);
    type.extCount = static_cast<std::uint8_t>(extCount);
    for (int m = 1; m <= extCount; ++m) {
        modelFile.ReadString(type.extensions[m - 1], Key(n, "File Ext", m), section);
    }
    // A type without extensions skips this block and keeps the defaults: no language, no
    // signatures, no required options and kind NONE. ErrorPrint is read either way.
    if (extCount != 0) {
        modelFile.ReadString(type.language, Key(n, "Lang"), section);

        const int signatureCount = std::clamp(modelFile.ReadInt(Key(n, "FillterNum"), section), 0,
                                              FileTypeEntry::kMaxSignatures);
        type.signatureCount = static_cast<std::uint8_t>(signatureCount);
        for (int m = 1; m <= signatureCount; ++m) {
            const int length = std::clamp(modelFile.ReadInt(Key(n, "FillterLen", m), section), 0,
                                          FileTypeEntry::kMaxSignatureLength);
            modelFile.ReadString(text, kTextSize, Key(n, "Fillter", m), section);
            type.signatureLength[m - 1] = static_cast<std::uint8_t>(length);
            // The file gives a signature as a decimal number and a length: 626017350 with length 4
            // is 0x25504446, the bytes 25 50 44 46, which read "%PDF".
            type.signatures[m - 1] = SignatureBytes(ParseSignatureValue(text), length);
        }

        const int optionCount = Count(modelFile.ReadInt(Key(n, "OptionNum"), section));
        for (int m = 1; m <= optionCount; ++m) {
            modelFile.ReadString(text, kTextSize, Key(n, "Option", m), section);
            // The options add up: a type listing both USB and HDD carries both bits.
            type.requiredOptions |= OptionBit(text);
        }

        modelFile.ReadString(text, kTextSize, Key(n, "FileType"), section);
        type.fileKind = FileKindOf(text);
    }

    modelFile.ReadString(text, kTextSize, Key(n, "ErrorPrint"), section);
    // Unlike the other names, ON and OFF match in any case. Other text, or none, counts as not
    // set.
    type.errorPrint = EqualsIgnoreAsciiCase(text, "ON")    ? 1
                      : EqualsIgnoreAsciiCase(text, "OFF") ? 2
                                                           : 0;
    return type;
}

// A paper, media, tray or binding list: `%d<kind>Name` (language key) and
// `%d<kind>Cmd` (job-header value) for 1 .. `<kind>Num`.
std::vector<ChoiceEntry> ReadChoices(IniFile& modelFile, IniFile& languageFile,
                                     const std::string& section, std::string_view kind) {
    std::vector<ChoiceEntry> choices;
    if (section.empty()) {
        return choices; // a model without a name has no section of its own
    }
    const int count = Count(modelFile.ReadInt(std::string(kind) + "Num", section));
    std::string key;
    for (int m = 1; m <= count; ++m) {
        ChoiceEntry choice;
        // For entry 2 of kind "Paper" the keys are "2PaperName" and "2PaperCmd". An entry is added
        // even if its texts are missing, so the list is as long as the clamped count says.
        modelFile.ReadString(key, kTextSize, Key(m, kind) + "Name", section);
        ReadDisplayName(languageFile, key, choice.name);
        modelFile.ReadString(choice.value, Key(m, kind) + "Cmd", section);
        choices.push_back(choice);
    }
    return choices;
}

// The single entry an empty paper or media list gets.
std::vector<ChoiceEntry> DefaultChoiceIfEmpty(std::vector<ChoiceEntry> choices,
                                              IniFile& languageFile) {
    // The added entry has a name to show but an empty value. Trays and bindings do not pass
    // through here and may stay empty.
    if (choices.empty()) {
        ChoiceEntry choice;
        ReadDisplayName(languageFile, "IDS_DEFAULT", choice.name);
        choices.push_back(choice);
    }
    return choices;
}

// Expects the model's name to be set already, as it is the section that the tables are read from.
// The department code flag is shared by the models and passed on to LoadFileTypes.
void ReadModelTables(IniFile& modelFile, IniFile& languageFile, ModelEntry& model,
                     std::int32_t& deptCodeEnabled) {
    modelFile.ReadString(model.version, "Version", "Main");
    LoadFileTypes(modelFile, languageFile, model, deptCodeEnabled);
    const std::string section = model.modelName.str();
    model.papers =
        DefaultChoiceIfEmpty(ReadChoices(modelFile, languageFile, section, "Paper"), languageFile);
    model.media =
        DefaultChoiceIfEmpty(ReadChoices(modelFile, languageFile, section, "Media"), languageFile);
    model.trays = ReadChoices(modelFile, languageFile, section, "Tray");
    model.bindings = ReadChoices(modelFile, languageFile, section, "Binding");
    // A nameless model has no section to ask, the same rule as in ReadChoices.
    const int portCount = section.empty() ? 0 : Count(modelFile.ReadInt("PortNum", section));
    for (int m = 1; m <= portCount; ++m) {
        PortEntry port;
        modelFile.ReadString(port.name, Key(m, "PortName"), section);
        model.ports.push_back(port);
    }
}

} // namespace

namespace {

// A file the setup needs: it must be a regular file that can be read and is
// not empty. False, with `why` naming the file, otherwise.
bool UsableFile(const IniFile& file, std::string_view role, std::string* why) {
    // Loads the path again to learn its state, so that a missing file, one that cannot be read and
    // an empty one each get their own message.
    const LoadedProfile loaded = LoadProfile(file.path());
    std::string problem;
    if (loaded.state == ProfileFileState::Missing) {
        problem = file.path().string() + ": no such file";
    } else if (loaded.state != ProfileFileState::Ok) {
        problem = loaded.problem;
    } else if (file.Exists() == 0) {
        problem = file.path().string() + ": empty";
    }
    // The result depends on the problem text alone; `why` may be null when the caller wants no
    // message.
    if (!problem.empty() && why != nullptr) {
        *why = std::string(role) + " " + problem;
    }
    return problem.empty();
}

// Lets callers leave out `why` without a test at each message.
void Say(std::string* why, std::string text) {
    if (why != nullptr) {
        *why = std::move(text);
    }
}

} // namespace

// Reports no problem with the file itself; LoadSetupFile checks the entries it needs.
IniFile ReadSetupFile() {
    IniFile setup;
    setup.SetFile(kSetupFileName);
    setup.Load();
    return setup;
}

// On failure the models and `texts` keep their old contents, but the department code flag is
// already 0 and the language file name may already be replaced. The IniFile is taken by value, so
// the caller's object is not affected.
bool LoadSetupFile(IniFile setup, const LocaleNames& locale, PrintSettings& settings,
                   SetupTexts& texts, std::string* why) {
    settings.deptCodeEnabled = 0;
    PathText languageName;
    setup.ReadString(languageName, "Language", "Main");
    // The name in the setup file is only the input; the result of LanguageFileFor is what gets
    // recorded, opened and tested for being empty.
    languageName = LanguageFileFor(languageName.view(), locale);
    settings.languageFile = languageName;
    IniFile languageFile;
    languageFile.SetFile(languageName.view());
    languageFile.Load();
    if (languageName.empty()) {
        Say(why, setup.path().string() + ": [Main] Language is missing");
        return false;
    }
    if (!UsableFile(languageFile, "language file", why)) {
        return false;
    }

    const int modelCount = setup.ReadInt("Model Num", "SUPPORT MODEL");
    if (modelCount <= 0) {
        Say(why, setup.path().string() + ": [SUPPORT MODEL] Model Num is missing or below 1");
        return false;
    }
    std::vector<IniFile> modelFiles;
    std::vector<ModelEntry> models;
    // One missing name or unusable file fails the whole load, not just that model. Names are read
    // in this pass and tables in the next, so no table is read before every file has passed.
    for (int j = 1; j <= modelCount; ++j) {
        PathText name;
        setup.ReadString(name, "Model" + std::to_string(j), "SUPPORT MODEL");
        IniFile modelFile;
        modelFile.SetFile(name.view());
        modelFile.Load();
        if (name.empty()) {
            Say(why, setup.path().string() + ": [SUPPORT MODEL] Model" + std::to_string(j) +
                         " is missing");
            return false;
        }
        if (!UsableFile(modelFile, "model setup file", why)) {
            return false;
        }
        ModelEntry model;
        modelFile.ReadString(model.modelName, "Machine", "Main");
        models.push_back(std::move(model));
        // Both vectors grow together, so index j below means the same model in each.
        modelFiles.push_back(std::move(modelFile));
    }

    std::int32_t deptCodeEnabled = 0;
    for (std::size_t j = 0; j < models.size(); ++j) {
        ReadModelTables(modelFiles[j], languageFile, models[j], deptCodeEnabled);
    }

    // Read into a local so that `texts` is not left half filled. The test stops at the first
    // missing text, which is why the message names all three.
    SetupTexts read;
    if (!languageFile.ReadString(read.notSupported, kTextSize, "IDS_NOT_SUPPORT",
                                 kMessageSection) ||
        !languageFile.ReadString(read.nameTooLong, kTextSize, "IDS_FILE_NAME_LONG",
                                 kMessageSection) ||
        !languageFile.ReadString(read.tooManyFiles, kTextSize, "IDS_FILE_OVER", kMessageSection)) {
        Say(why, languageFile.path().string() +
                     ": [Message] IDS_NOT_SUPPORT, IDS_FILE_NAME_LONG or IDS_FILE_OVER is missing");
        return false;
    }
    // From here nothing can fail, so models, flag and texts change together.
    settings.models = std::move(models);
    settings.deptCodeEnabled = deptCodeEnabled;
    texts = std::move(read);
    return true;
}

void LoadFileTypes(IniFile& modelFile, IniFile& languageFile, ModelEntry& model,
                   std::int32_t& deptCodeEnabled) {
    std::string text;
    modelFile.ReadString(text, kTextSize, "Department Code", "Main");
    // Only the exact text "TRUE" counts, and the flag is never lowered here, so one model asking
    // for department codes enables them for all.
    if (text == "TRUE") {
        deptCodeEnabled = 1;
    }
    const std::string section = model.modelName.str();
    // Set before the early returns, so a repeated call starts afresh and a nameless model still
    // has a size limit of 1.
    model.fileTypes.clear();
    model.maxFileSizeMB = 1;
    if (section.empty()) {
        return; // a model without a name has no section of its own
    }
    // Kept within 1 to 65535 to fit the 16-bit field: 0 becomes 1 and 70000 becomes 65535.
    const int fileSize = modelFile.ReadInt("File Size", section);
    model.maxFileSizeMB =
        static_cast<std::uint16_t>(fileSize <= 0 ? 1 : std::min(fileSize, 0xFFFF));
    const int typeCount = Count(modelFile.ReadInt("Support file", section));
    // Types are read from a count of 2 upwards; 0 and 1 both leave the table empty.
    if (typeCount < 2) {
        return;
    }
    for (int n = 1; n <= typeCount; ++n) {
        model.fileTypes.push_back(ReadFileType(modelFile, languageFile, section, n));
    }
}

// Takes the low `length` bytes of the value, highest first. Bytes past the length stay zero.
std::array<std::uint8_t, 4> SignatureBytes(std::uint32_t value, int length) {
    std::array<std::uint8_t, 4> bytes{};
    length = std::clamp(length, 0, 4);
    for (int i = 0; i < length; ++i) {
        // For 0xFFD8FF with length 3 the shifts are 16, 8 and 0, giving FF D8 FF. The clamp above
        // keeps the shift at 24 or less and the index inside the array.
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * (length - 1 - i)));
    }
    return bytes;
}

// The stored index is tried first, with its range checked before use, and counts only if the name
// there agrees. Otherwise the list is searched from the start, and the first of several equal
// names wins.
std::optional<std::size_t> FindModel(const std::vector<ModelEntry>& models,
                                     const PrinterEntry& printer) {
    if (printer.modelIndex < models.size() &&
        models[printer.modelIndex].modelName == printer.modelName) {
        return printer.modelIndex;
    }
    for (std::size_t i = 0; i < models.size(); ++i) {
        if (models[i].modelName == printer.modelName) {
            return i;
        }
    }
    return std::nullopt;
}

// Closes the gaps in place and keeps the order: with A, B, C and B unknown, C moves to slot 1,
// slot 2 is cleared and the count becomes 2. With no models loaded every printer is removed.
void RemoveUnsupportedPrinters(PrintSettings& settings) {
    const std::size_t count = std::min<std::size_t>(settings.printerCount, MAX_PRINTERS);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const PrinterEntry& printer = settings.printers[i];
        const bool known = std::any_of(
            settings.models.begin(), settings.models.end(),
            [&](const ModelEntry& model) { return model.modelName == printer.modelName; });
        if (known) {
            // `kept` never passes `i`, so a move cannot overwrite an entry that is still to be
            // checked.
            if (kept != i) {
                settings.printers[kept] = printer;
            }
            ++kept;
        }
    }
    for (std::size_t i = kept; i < count; ++i) {
        settings.printers[i] = PrinterEntry{};
    }
    // printersChanged is not touched, so the removal alone does not make SavePrinters write the
    // shorter list.
    settings.printerCount = static_cast<std::uint16_t>(kept);
}

// Only the file types are carried over. The name, papers, media, trays, bindings, ports and size
// limit of the target go back to their defaults.
void CopyCaps(ModelEntry& target, const ModelEntry& model) {
    target = ModelEntry{};
    target.fileTypes = model.fileTypes;
}

// Forms the union of the file types, matched by their display name. Of two with the same name the
// one with more extensions replaces the other whole; on a tie the one already there stays.
void MergeCaps(ModelEntry& target, const ModelEntry& model) {
    for (const FileTypeEntry& type : model.fileTypes) {
        auto same = std::find_if(target.fileTypes.begin(), target.fileTypes.end(),
                                 [&](const FileTypeEntry& t) { return t.name == type.name; });
        if (same == target.fileTypes.end()) {
            target.fileTypes.push_back(type);
        } else if (same->extCount < type.extCount) {
            *same = type;
        }
    }
    // Types with a PJL language move to the front, and within both groups the order is kept. This
    // happens only on a merge, so a single model's types stay in file order.
    std::stable_partition(target.fileTypes.begin(), target.fileTypes.end(),
                          [](const FileTypeEntry& t) { return !t.language.empty(); });
}

void BuildEffectiveCaps(PrintSettings& settings) {
    const std::vector<ModelEntry>& models = settings.models;
    const std::size_t count = std::min<std::size_t>(settings.printerCount, MAX_PRINTERS);
    settings.effectiveCaps = ModelEntry{};
    // A single printer of unknown model gets empty capabilities; it does not fall back to the
    // first model as the case below does.
    if (count == 1) {
        if (const auto index = FindModel(models, settings.printers[0])) {
            CopyCaps(settings.effectiveCaps, models[*index]);
        }
        return;
    }
    // Holds each model once by name, in the order of the printers, so two printers of one model
    // need no merge.
    std::vector<std::size_t> collected;
    for (std::size_t i = 0; i < count; ++i) {
        const auto index = FindModel(models, settings.printers[i]);
        if (index && std::none_of(collected.begin(), collected.end(), [&](std::size_t c) {
                return models[c].modelName == models[*index].modelName;
            })) {
            collected.push_back(*index);
        }
    }
    // Reached with no printers at all, or with several of which none is known: the first supported
    // model then stands in.
    if (collected.empty()) {
        if (!models.empty()) {
            CopyCaps(settings.effectiveCaps, models.front());
        }
        return;
    }
    CopyCaps(settings.effectiveCaps, models[collected.front()]);
    for (std::size_t i = 1; i < collected.size(); ++i) {
        MergeCaps(settings.effectiveCaps, models[collected[i]]);
    }
}

} // namespace tsr
