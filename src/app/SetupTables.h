#pragma once
// The model table: loading TSR.ini and the model setup files it lists, and
// the capability rules built on the table (which stored printers survive,
// which file types the stored printers accept together).
//
// Everything except the two loaders is a pure function over records. The
// loaders read files through IniFile (paths relative to the program folder)
// and never throw; a failed load leaves the caller's records untouched.

#include "app/IniFile.h"
#include "app/LanguageChoice.h"
#include "app/Records.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tsr {

// Option names of `%dOption%d` and their bits in FileTypeEntry::requiredOptions.
enum FileTypeOption : std::uint16_t {
    OPTION_PARALLEL = 0x01,
    OPTION_USB = 0x02,
    OPTION_NETWORK = 0x04,
    OPTION_MEM128 = 0x08,
    OPTION_MEM256 = 0x10,
    OPTION_FSIZE = 0x20,
    OPTION_HDD = 0x80,
};

// The three language texts the run flow keeps for its command-line messages.
struct SetupTexts {
    std::string notSupported; // IDS_NOT_SUPPORT
    std::string nameTooLong;  // IDS_FILE_NAME_LONG
    std::string tooManyFiles; // IDS_FILE_OVER
};

// Counts in the setup files are bounded: larger counts are read as this many.
inline constexpr int kMaxSetupTableEntries = 999;

// The setup file TSR.ini in the program folder, read once (IniFile::Load):
// the run flow keeps this copy and hands every module its part, so no module
// looks for the file itself.
IniFile ReadSetupFile();

// Reads every model file the setup file names into settings.models,
// settings.languageFile and settings.deptCodeEnabled, and the three texts;
// `locale` chooses the language file when the setup file says "auto".
// False means a setup error: no language file, no models, a model file
// absent or empty, or one of the three texts missing.
// `why`, when given, says what was missing or unusable, naming the file.
bool LoadSetupFile(IniFile setup, const LocaleNames& locale, PrintSettings& settings,
                   SetupTexts& texts, std::string* why = nullptr);

// Reads one model's department-code flag, file size and file types. `modelFile`
// is the model's setup file, `languageFile` gives the display names; the
// model's name must already be set (it names the model section).
void LoadFileTypes(IniFile& modelFile, IniFile& languageFile, ModelEntry& model,
                   std::int32_t& deptCodeEnabled);

// The signature bytes of `%dFillter%d`: the last `length` bytes of the 32-bit
// value, most significant first. Length 0 gives no bytes (stored as zeros).
std::array<std::uint8_t, 4> SignatureBytes(std::uint32_t value, int length);

// Index of the printer's model: the hinted modelIndex when that model has the
// printer's name, else the first model of that name.
std::optional<std::size_t> FindModel(const std::vector<ModelEntry>& models,
                                     const PrinterEntry& printer);

// Drops stored printers whose model is not in settings.models, keeping order.
void RemoveUnsupportedPrinters(PrintSettings& settings);

// Fills settings.effectiveCaps from the stored printers' models.
void BuildEffectiveCaps(PrintSettings& settings);

// Starts `target` from `model`'s file types; every other list is left empty.
void CopyCaps(ModelEntry& target, const ModelEntry& model);

// Adds `model`'s file types to `target` by display name (the definition with
// more extensions wins), then moves types without a PJL language to the back.
void MergeCaps(ModelEntry& target, const ModelEntry& model);

} // namespace tsr
