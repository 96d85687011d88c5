#pragma once
// The stored settings: PrintSettings to and from the user's profile. Every
// value, its default and its clamp:
//   root      PrinterNum (0, at most 8), Copies (1), Collate, CopyMode,
//             Paper Size / Paper Source / Media Type (language defaults,
//             written back when empty), Duplex (0), EncPassword, Use IP Option,
//             ProgressAutoClose (TRUE), Time Out (3), AddressNum (0),
//             ShowDialog (TRUE), EditCopies, DepCode (at most the language
//             file's LimitText)
//   Printer00 .. Printer07, AddAddress00 ..   one sub-key per entry
//   Printer%02d\Serial Number  a network printer's serial number, a value of
//             its own beside the record (written only where one is known or
//             one was stored before)
//
// The PDF password is stored scrambled with a 4-byte key from TSR.ini
// ("Password Key", eight hex digits). Scrambling only keeps it from being
// read at a glance; the profile file's 0600 permissions protect it.

#include "app/IniFile.h"
#include "app/Records.h"
#include "app/UserProfile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tsr {

using PasswordKey = std::array<std::uint8_t, 4>;

// The key used when TSR.ini names none (or names one that does not read).
inline constexpr PasswordKey kDefaultPasswordKey = {0x6B, 0x2E, 0xD3, 0x49};

// "Password Key" of the setup file's section Main.
PasswordKey ReadPasswordKey(IniFile setup);

// The stored form: each byte combined with key byte i mod 4, then one zero
// byte; an empty password is stored as no bytes.
std::vector<std::uint8_t> ScramblePassword(std::string_view password, const PasswordKey& key);
// The password of a stored form; "" when it is empty or lacks the final zero.
std::string UnscramblePassword(std::span<const std::uint8_t> stored, const PasswordKey& key);

// Single addresses the list covers: 1 per address, and for a range the
// difference of the last two bytes plus 1 (16 bits, wrapping).
std::uint16_t CountAddresses(const std::vector<AddressRange>& list);

// The serial number stored with the first stored network printer at
// `address`; "" when there is none or it has none.
std::string StoredSerialNumber(const UserProfile& profile, const Ipv4Address& address);

class SettingsStore {
public:
    // `languageFile` (named by the setup file) gives the default texts;
    // `isA4Country` picks the default paper; it is the locale's by default.
    SettingsStore(UserProfile profile, PasswordKey key, std::string languageFile,
                  std::function<bool()> isA4Country = nullptr);

    const UserProfile& profile() const { return profile_; }

    // Reads everything into `settings`. False, reading nothing, when the
    // language file is absent or empty.
    bool LoadSettings(PrintSettings& settings) const;

    // Options, password, department code (when enabled), then the printers
    // and the search settings as below.
    void SaveAllSettings(const PrintSettings& settings) const;
    // Only when settings.printersChanged is set.
    void SavePrinters(const PrintSettings& settings) const;
    // Only when settings.searchSettingsChanged is set.
    void SaveSearchSettings(const PrintSettings& settings) const;
    void SavePaperOptions(const PrintSettings& settings) const;
    void SaveProgressAutoClose(bool on) const;

    std::string ReadScrambledPassword() const;
    void WriteScrambledPassword(std::string_view password) const;

private:
    void AddPrinters(const PrintSettings& settings, UserProfile::Changes& changes) const;
    void AddSearchSettings(const PrintSettings& settings, UserProfile::Changes& changes) const;
    void AddPaperOptions(const PrintSettings& settings, UserProfile::Changes& changes) const;

    UserProfile profile_;
    PasswordKey key_;
    std::string languageFile_;
    std::function<bool()> isA4Country_;
};

} // namespace tsr
