/*
 * Converts the settings record to and from the user's profile, scrambling the password on the way.
 * A load takes one snapshot, fills the record from it and queues just the paper defaults it had to
 * supply. A save of the record goes the other way: the Add helpers queue values in a change set,
 * and the public method applies that set once. Printers and address ranges live in numbered
 * sections, so both directions must build the same section names and use the same keys. Those two
 * lists are written only while their changed flags are 1.
 */
#include "app/SettingsStore.h"

#include "app/DialogTexts.h"
#include "app/IniFile.h"
#include "platform/AsciiText.h"
#include "platform/Ipv4.h"
#include "platform/PaperLocale.h"

#include <algorithm>
#include <cstdio>

namespace tsr {
namespace {

constexpr std::string_view kRoot = "";
// A stored count above this is replaced by 1, not cut down to 999.
constexpr int kMaxStoredCopies = 999;
constexpr int kMaxAddressEntries = 0xFFFF; // the record counts them in 16 bits
constexpr std::string_view kSerialNumber = "Serial Number";

// At least two digits: index 7 gives "Printer07", index 100 gives "AddAddress100". Loading and
// saving both come through here, so a change of format would orphan the sections already stored.
std::string IndexedKey(std::string_view prefix, std::size_t index) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02zu", index);
    return std::string(prefix) + digits;
}

// The parse result is dropped on purpose: a malformed address is not reported, and the bytes that
// were not read stay zero.
Ipv4Address ParseAddress(const std::string& text) {
    Ipv4Address bytes{};
    ParseIpv4(text, Ipv4Syntax::Lenient, bytes); // a bad text keeps the bytes before the fault
    return bytes;
}

// Fills only what the profile keeps. Status, mark, hard disk, model index and option bits stay at
// their defaults.
PrinterEntry ReadPrinter(const UserProfile::Snapshot& profile, const std::string& section) {
    PrinterEntry printer;
    printer.modelName = profile.GetString(section, "Model Name");
    printer.location = profile.GetString(section, "Location");
    // A section without KindPort reads as 4, which is non-zero and so makes the entry a local
    // printer.
    printer.portKind = static_cast<std::uint16_t>(profile.GetInt(section, "KindPort", 4));
    if (printer.isLocal()) {
        printer.portName = profile.GetString(section, "Port");
        // The key names run crosswise to the fields: "Print Name" holds the driver name and
        // "Driver Name" the queue name. AddPrinters writes them the same way, so changing one side
        // alone would swap the two for existing profiles.
        printer.driverName = profile.GetString(section, "Print Name");
        printer.queueName = profile.GetString(section, "Driver Name");
    } else {
        const std::string address = profile.GetString(section, "IP address");
        // The port name keeps the address text as stored, even when the text does not parse
        // completely.
        printer.portName = address;
        printer.ipAddress = ParseAddress(address);
        printer.serialNumber = profile.GetString(section, kSerialNumber);
    }
    printer.output = profile.GetFlag(section, "OutPut", false) ? 1 : 0;
    // Going through unsigned lets one comparison catch both ends: -1 becomes a huge number and so
    // 1, as does 1000, while 0 and 999 are kept.
    const auto copies = static_cast<unsigned>(profile.GetInt(section, "PrnCopies", 1));
    printer.copies = static_cast<std::uint16_t>(copies > kMaxStoredCopies ? 1 : copies);
    return printer;
}

} // namespace

// All or nothing: a wrong length or a single bad digit gives the whole default key, never a mix of
// both.
PasswordKey ReadPasswordKey(IniFile setup) {
    std::string text;
    setup.ReadString(text, 64, "Password Key", "Main");
    if (text.size() != 8) {
        return kDefaultPasswordKey;
    }
    PasswordKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Two digits make one byte, high half first: "1F" gives 1 * 16 + 15 = 31.
        const int hi = HexDigitValue(text[2 * i]);
        const int lo = HexDigitValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return kDefaultPasswordKey;
        }
        key[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return key;
}

std::vector<std::uint8_t> ScramblePassword(std::string_view password, const PasswordKey& key) {
    std::vector<std::uint8_t> stored;
    if (password.empty()) {
        return stored;
    }
    for (std::size_t i = 0; i < password.size(); ++i) {
        // The key repeats every four bytes, so byte 4 uses key byte 0 again. A password byte equal
        // to its key byte gives 0, so a zero can occur inside the stored form and its length must
        // come from the vector.
        stored.push_back(static_cast<std::uint8_t>(password[i]) ^ key[i % key.size()]);
    }
    // The closing zero is not combined with the key, so UnscramblePassword can test for it
    // whatever the key is.
    stored.push_back(0);
    return stored;
}

// XOR with the same key byte undoes itself. A different key is not noticed: it yields other text,
// not an error.
std::string UnscramblePassword(std::span<const std::uint8_t> stored, const PasswordKey& key) {
    std::string password;
    if (stored.empty() || stored.back() != 0) {
        return password;
    }
    // Stops before the closing zero. A stored form of just that zero gives an empty password.
    for (std::size_t i = 0; i + 1 < stored.size(); ++i) {
        password += static_cast<char>(stored[i] ^ key[i % key.size()]);
    }
    return password;
}

std::string StoredSerialNumber(const UserProfile& profile, const Ipv4Address& address) {
    const UserProfile::Snapshot stored = profile.Read();
    const int count = std::clamp(stored.GetInt(kRoot, "PrinterNum", 0), 0, MAX_PRINTERS);
    for (int i = 0; i < count; ++i) {
        const PrinterEntry printer =
            ReadPrinter(stored, IndexedKey("Printer", static_cast<std::size_t>(i)));
        // A local printer's address stays all zeros, so without the first test it would match a
        // search for the zero address. The comparison uses the parsed bytes, not the stored text.
        if (!printer.isLocal() && printer.ipAddress == address) {
            return printer.serialNumber.str();
        }
    }
    return {};
}

std::uint16_t CountAddresses(const std::vector<AddressRange>& list) {
    std::uint16_t total = 0;
    for (const AddressRange& range : list) {
        if (range.useEnd == 1) {
            // Only the last two bytes enter the sum. From 1.250 to 2.5 that is 506 to 517, so 517
            // - 506 + 1 = 12 addresses; the first two bytes are not compared.
            const unsigned first = range.start[2] * 256u + range.start[3];
            const unsigned last = range.end[2] * 256u + range.end[3];
            total = static_cast<std::uint16_t>(total + last - first + 1u);
        } else {
            total = static_cast<std::uint16_t>(total + 1u);
        }
    }
    return total;
}

SettingsStore::SettingsStore(UserProfile profile, PasswordKey key, std::string languageFile,
                             std::function<bool()> isA4Country)
    : profile_(std::move(profile)), key_(key), languageFile_(std::move(languageFile)),
      isA4Country_(std::move(isA4Country)) {
    // LoadSettings calls this without a test, and calling an empty std::function throws.
    if (!isA4Country_) {
        isA4Country_ = [] { return IsA4Country() == 1; };
    }
}

// Clears the model tables and the effective capabilities, so LoadSetupFile and BuildEffectiveCaps
// have to run after this, not before. The language file is checked first because it supplies the
// paper defaults and the length limit of the department code.
bool SettingsStore::LoadSettings(PrintSettings& s) const {
    TextCatalogue texts(languageFile_);
    if (languageFile_.empty() || !texts.Exists()) {
        return false;
    }
    s.models.clear();
    s.effectiveCaps = ModelEntry{};

    const UserProfile::Snapshot profile = profile_.Read();
    UserProfile::Changes defaults;
    // An empty paper text takes the language file's default, stored at once.
    auto paperText = [&](auto& field, std::string_view key, std::string_view defaultKey) {
        // What is written back is the field, not the catalogue text, so the profile gets the
        // default as cut to the field's width.
        field = profile.GetString(kRoot, key);
        if (field.empty()) {
            field = texts.Message(defaultKey);
            defaults.SetString(kRoot, key, field.view());
        }
    };

    // The clamp also guards the indexing of the printers array below: a stored 12 reads as 8.
    s.printerCount = static_cast<std::uint16_t>(
        std::clamp(profile.GetInt(kRoot, "PrinterNum", 0), 0, MAX_PRINTERS));
    s.copies = static_cast<std::uint16_t>(profile.GetInt(kRoot, "Copies", 1));
    s.collate = profile.GetFlag(kRoot, "Collate", false) ? 1 : 0;
    s.copyMode = profile.GetFlag(kRoot, "CopyMode", false) ? 1 : 0;
    paperText(s.paperSize, "Paper Size",
              isA4Country_() ? keys::IDS_PAPER_A4 : keys::IDS_PAPER_LETTER);
    paperText(s.paperSource, "Paper Source", keys::IDS_AUTO_SEL);
    paperText(s.mediaType, "Media Type", keys::IDS_DEFAULT);
    s.duplex = static_cast<std::uint16_t>(profile.GetInt(kRoot, "Duplex", 0));
    const auto stored = profile.GetBinary(kRoot, "EncPassword");
    // An absent value and a damaged one both give an empty password. Whether to save it has no
    // stored value of its own: it follows from there being a password.
    s.password = stored ? UnscramblePassword(*stored, key_) : std::string();
    s.savePassword = s.password.empty() ? 0 : 1;
    s.useIpOption = profile.GetFlag(kRoot, "Use IP Option", false) ? 1 : 0;
    s.progressAutoClose = profile.GetFlag(kRoot, "ProgressAutoClose", true) ? 1 : 0;
    s.timeout = static_cast<std::uint16_t>(profile.GetInt(kRoot, "Time Out", 3));
    const int addressCount =
        std::clamp(profile.GetInt(kRoot, "AddressNum", 0), 0, kMaxAddressEntries);
    s.showDialog = profile.GetFlag(kRoot, "ShowDialog", true) ? 1 : 0;
    s.editCopies = profile.GetFlag(kRoot, "EditCopies", false) ? 1 : 0;
    // Read into a plain string first, so that the full stored length is tested. A code over the
    // limit is dropped whole, since a shortened one would be a different code.
    const std::string deptCode = profile.GetString(kRoot, "DepCode");
    s.deptCode = deptCode.size() <= static_cast<std::size_t>(texts.DeptCodeLimit()) ? deptCode
                                                                                    : std::string();

    // Resets all the slots, so those past the count keep nothing from an earlier load.
    s.printers = {};
    for (std::size_t i = 0; i < s.printerCount; ++i) {
        s.printers[i] = ReadPrinter(profile, IndexedKey("Printer", i));
    }

    s.addressList.assign(static_cast<std::size_t>(addressCount), AddressRange{});
    for (std::size_t i = 0; i < s.addressList.size(); ++i) {
        const std::string section = IndexedKey("AddAddress", i);
        AddressRange& range = s.addressList[i];
        range.useEnd = profile.GetFlag(section, "Use End Address", false) ? 1 : 0;
        range.start = ParseAddress(profile.GetString(section, "Start Address"));
        range.end = ParseAddress(profile.GetString(section, "End Address"));
    }
    // The total is not stored; it is derived from the ranges just read.
    s.addressTotal = CountAddresses(s.addressList);

    // Loading can therefore write to the profile, but only the paper texts that were empty.
    profile_.Apply(defaults);
    return true;
}

void SettingsStore::AddPaperOptions(const PrintSettings& s, UserProfile::Changes& changes) const {
    changes.SetString(kRoot, "Paper Size", s.paperSize.view());
    changes.SetString(kRoot, "Paper Source", s.paperSource.view());
    changes.SetString(kRoot, "Media Type", s.mediaType.view());
    changes.SetInt(kRoot, "Duplex", s.duplex);
}

// Queues nothing unless the flag is exactly 1. The record is const here, so resetting the flag is
// up to the caller. When the list gets shorter, the old sections stay in the profile, and
// PrinterNum keeps them from being read.
void SettingsStore::AddPrinters(const PrintSettings& s, UserProfile::Changes& changes) const {
    if (s.printersChanged != 1) {
        return;
    }
    const std::size_t count = std::min<std::size_t>(s.printerCount, MAX_PRINTERS);
    // Needed only to see whether a slot already holds a serial number that must be overwritten.
    const UserProfile::Snapshot stored = profile_.Read();
    changes.SetInt(kRoot, "PrinterNum", static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const PrinterEntry& printer = s.printers[i];
        const std::string section = IndexedKey("Printer", i);
        changes.SetString(section, "Model Name", printer.modelName.view());
        changes.SetString(section, "Location", printer.location.view());
        changes.SetInt(section, "KindPort", printer.portKind);
        if (printer.isLocal()) {
            changes.SetString(section, "Print Name", printer.driverName.view());
            changes.SetString(section, "Driver Name", printer.queueName.view());
        } else {
            changes.SetString(section, "IP address", FormatIpv4(printer.ipAddress));
        }
        // Written for network printers too, although ReadPrinter takes their port name from "IP
        // address".
        changes.SetString(section, "Port", printer.portName.view());
        changes.SetFlag(section, "OutPut", printer.output == 1);
        changes.SetInt(section, "PrnCopies", printer.copies);
        // The serial number belongs to the printer, not to its place in the
        // list: one left by an earlier printer there is cleared. A profile
        // that never held one gets none.
        const std::string_view serial = printer.isLocal() ? "" : printer.serialNumber.view();
        if (!serial.empty() || !stored.GetString(section, kSerialNumber).empty()) {
            changes.SetString(section, kSerialNumber, serial);
        }
    }
}

// The ranges are saved only here. Both ends are written even when the end is not in use, so it
// survives switching the range off.
void SettingsStore::AddSearchSettings(const PrintSettings& s, UserProfile::Changes& changes) const {
    if (s.searchSettingsChanged != 1) {
        return;
    }
    changes.SetFlag(kRoot, "Use IP Option", s.useIpOption == 1);
    changes.SetInt(kRoot, "Time Out", s.timeout);
    changes.SetInt(kRoot, "AddressNum", static_cast<int>(s.addressList.size()));
    for (std::size_t i = 0; i < s.addressList.size(); ++i) {
        const AddressRange& range = s.addressList[i];
        const std::string section = IndexedKey("AddAddress", i);
        changes.SetString(section, "Start Address", FormatIpv4(range.start));
        changes.SetString(section, "End Address", FormatIpv4(range.end));
        changes.SetFlag(section, "Use End Address", range.useEnd == 1);
    }
}

// The IP option and the timeout are written here whatever the changed flag says; the address
// ranges still depend on it. The progress window's auto-close choice is not included and has its
// own method.
void SettingsStore::SaveAllSettings(const PrintSettings& s) const {
    UserProfile::Changes changes;
    changes.SetInt(kRoot, "Copies", s.copies);
    changes.SetFlag(kRoot, "Collate", s.collate == 1);
    changes.SetFlag(kRoot, "CopyMode", s.copyMode == 1);
    AddPaperOptions(s, changes);
    // With saving switched off this stores the empty form, which replaces a password saved
    // earlier.
    changes.SetBinary(kRoot, "EncPassword",
                      ScramblePassword(s.savePassword == 1 ? s.password.view() : "", key_));
    changes.SetFlag(kRoot, "Use IP Option", s.useIpOption == 1);
    changes.SetInt(kRoot, "Time Out", s.timeout);
    changes.SetFlag(kRoot, "ShowDialog", s.showDialog == 1);
    changes.SetFlag(kRoot, "EditCopies", s.editCopies == 1);
    // While department codes are disabled the stored code is left as it is, not erased.
    if (s.deptCodeEnabled == 1) {
        changes.SetString(kRoot, "DepCode", s.deptCode.view());
    }
    AddPrinters(s, changes);
    AddSearchSettings(s, changes);
    profile_.Apply(changes);
}

void SettingsStore::SavePrinters(const PrintSettings& s) const {
    UserProfile::Changes changes;
    AddPrinters(s, changes);
    profile_.Apply(changes);
}

void SettingsStore::SaveSearchSettings(const PrintSettings& s) const {
    UserProfile::Changes changes;
    AddSearchSettings(s, changes);
    profile_.Apply(changes);
}

void SettingsStore::SavePaperOptions(const PrintSettings& s) const {
    UserProfile::Changes changes;
    AddPaperOptions(s, changes);
    profile_.Apply(changes);
}

void SettingsStore::SaveProgressAutoClose(bool on) const {
    profile_.WriteFlag(kRoot, "ProgressAutoClose", on);
}

// Returns the readable password, despite the name; "" stands for both an absent and a damaged
// value.
std::string SettingsStore::ReadScrambledPassword() const {
    const auto stored = profile_.Read().GetBinary(kRoot, "EncPassword");
    return stored ? UnscramblePassword(*stored, key_) : std::string();
}

// Does not look at savePassword. The next LoadSettings sets that flag if the password written here
// is not empty.
void SettingsStore::WriteScrambledPassword(std::string_view password) const {
    profile_.WriteBinary(kRoot, "EncPassword", ScramblePassword(password, key_));
}

} // namespace tsr
