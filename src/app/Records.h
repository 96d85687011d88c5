#pragma once
// The plain records that hold the program's state. They are value types:
// zero-initialised, copied whole, no behaviour. Text fields keep their
// fixed widths (terminator included) through FixedText, which cuts on
// assignment. Tables are owned by value, so a copy is fully independent.

#include "platform/AsciiText.h"
#include "platform/FixedText.h"
#include "platform/Ipv4.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tsr {

inline constexpr int MAX_PRINTERS = 8;
inline constexpr int MAX_FILES = 10;
inline constexpr int MAX_PATH_TEXT = 260; // path width, terminator included

using PathText = FixedText<MAX_PATH_TEXT>;

enum PortKind : std::uint16_t {
    PORT_NETWORK = 0,
    PORT_LOCAL_USB = 1,   // local queue whose port name contains "USB"
    PORT_LOCAL_OTHER = 2, // any other local queue
};

// Device status codes shared by search, device queries and the windows.
enum DeviceStatus : std::int32_t {
    STATUS_READY = 0,
    STATUS_WARNING = 1,
    STATUS_UNKNOWN = 2,
    STATUS_ERROR = 3,
    STATUS_POWER_SAVE = 4,
    STATUS_POWER_OFF = -1,
};

struct PrinterEntry {
    FixedText<256> modelName;
    FixedText<256> location;
    std::uint16_t portKind = PORT_NETWORK; // any non-zero value is local
    Ipv4Address ipAddress{};
    FixedText<64> portName; // network: dotted address; local: spooler port name
    std::int32_t output = 0;
    std::uint16_t copies = 0; // 0..999
    std::int32_t status = 0;
    std::int32_t mark = 0;
    std::int32_t hasHardDisk = 0;
    std::uint16_t modelIndex = 0; // a hint: used only when the name there matches
    std::uint16_t optionBits = 0;
    FixedText<256> queueName;
    FixedText<256> driverName;
    // Network printers, where the setup keeps printers' identities: the
    // device's serial number when it was chosen; empty when it reported
    // none. Stored as a value of its own beside the printer's record.
    FixedText<256> serialNumber;

    bool isLocal() const { return portKind != PORT_NETWORK; }
    friend bool operator==(const PrinterEntry&, const PrinterEntry&) = default;
};

using FileEntry = PathText;

struct FileList {
    std::uint16_t count = 0;
    std::array<FileEntry, MAX_FILES> files{};
    friend bool operator==(const FileList&, const FileList&) = default;
};

struct AddressRange {
    Ipv4Address start{};
    Ipv4Address end{};
    std::int32_t useEnd = 0; // 1 = range start..end; 0 = the single address start
    friend bool operator==(const AddressRange&, const AddressRange&) = default;
};

struct ChoiceEntry {
    FixedText<32> name;  // shown to the user
    FixedText<16> value; // written into the job header; may be empty
    friend bool operator==(const ChoiceEntry&, const ChoiceEntry&) = default;
};

struct PortEntry {
    FixedText<16> name;
    friend bool operator==(const PortEntry&, const PortEntry&) = default;
};

enum FileKind : std::uint16_t {
    FILE_KIND_NONE = 0,
    FILE_KIND_TSW = 1,
    FILE_KIND_TIF = 2,
    FILE_KIND_PDF = 3,
    FILE_KIND_JPG = 4,
    FILE_KIND_TIFF_PAGE = 5, // used by the sender for one page of a split TIFF
};

struct FileTypeEntry {
    static constexpr int kMaxExtensions = 16;
    static constexpr int kMaxSignatures = 4;
    static constexpr int kMaxSignatureLength = 4;

    FixedText<32> name;
    std::uint8_t extCount = 0;
    std::array<FixedText<5>, kMaxExtensions> extensions{}; // without the dot
    FixedText<8> language;                                 // PJL language; may be empty
    std::uint8_t signatureCount = 0;
    std::array<std::uint8_t, kMaxSignatures> signatureLength{};
    std::array<std::array<std::uint8_t, kMaxSignatureLength>, kMaxSignatures> signatures{};
    std::uint16_t requiredOptions = 0;
    std::uint16_t fileKind = FILE_KIND_NONE;
    std::uint16_t errorPrint = 0; // 1 = ON, 2 = OFF, 0 = not set
    friend bool operator==(const FileTypeEntry&, const FileTypeEntry&) = default;

    // `extension` (without the dot, ignoring ASCII case) is one of the first
    // extCount extensions; an empty extension never is.
    bool ListsExtension(std::string_view extension) const {
        const auto listed = extensions.begin() + std::min<int>(extCount, kMaxExtensions);
        return !extension.empty() && std::any_of(extensions.begin(), listed, [&](const auto& e) {
            return EqualsIgnoreAsciiCase(e.view(), extension);
        });
    }
};

// One supported model with its tables; also the effective capabilities of a
// set of printers. The tables' counts are the vector sizes.
struct ModelEntry {
    FixedText<256> modelName;
    FixedText<8> version;
    std::vector<FileTypeEntry> fileTypes;
    std::vector<ChoiceEntry> papers;
    std::vector<ChoiceEntry> media;
    std::vector<ChoiceEntry> trays;
    std::vector<ChoiceEntry> bindings;
    std::vector<PortEntry> ports;
    std::uint16_t maxFileSizeMB = 0; // the loader keeps it at least 1
    friend bool operator==(const ModelEntry&, const ModelEntry&) = default;
};

struct PrintSettings {
    FixedText<256> userName;
    FixedText<16> computerName;
    FixedText<16> hostAddress; // "%03d.%03d.%03d.%03d"
    std::int32_t hostAddressValid = 0;
    std::uint16_t printerCount = 0;
    std::uint16_t copies = 0;
    std::int32_t collate = 0;
    std::int32_t copyMode = 0; // 1 = delivery, 0 = tandem
    FixedText<32> paperSize;
    FixedText<32> mediaType;
    FixedText<32> paperSource;
    std::uint16_t duplex = 0; // 0 one-sided, 1 long edge, 2 short edge
    std::int32_t savePassword = 0;
    FixedText<33> password;
    std::int32_t useIpOption = 0;
    std::uint16_t timeout = 0;
    std::uint16_t addressTotal = 0;
    std::vector<AddressRange> addressList; // addressCount is its size
    std::int32_t showDialog = 0;
    std::int32_t searchSettingsChanged = 0;
    std::int32_t editCopies = 0;
    std::array<PrinterEntry, MAX_PRINTERS> printers{};
    std::vector<PrinterEntry> found; // last search result; foundCount is its size
    // 1 while a search result is held, also once every printer in it has been
    // chosen (found is then empty): the select printer window searches no more.
    std::int32_t foundHeld = 0;
    std::int32_t printersChanged = 0;
    std::int32_t progressAutoClose = 0;
    ModelEntry effectiveCaps;
    std::vector<ModelEntry> models; // modelCount is its size
    std::int32_t deptCodeEnabled = 0;
    FixedText<501> deptCode;
    PathText languageFile;
    std::uint32_t retryTime = 0;
    std::uint32_t autoCloseTime = 0;
    friend bool operator==(const PrintSettings&, const PrintSettings&) = default;
};

} // namespace tsr
