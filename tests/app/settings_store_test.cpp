/*
 * Checks how print settings travel between a user profile and a PrintSettings record: defaults,
 * limits, conversions, saving by flag and the scrambled password. The fixture provides an
 * installation for the setup and language files and a temporary registry folder for the stored
 * values. Tests write raw values through profile_ and read them with Load, or save a record
 * through Store and inspect what arrives. Both helpers build a new SettingsStore at each call, so
 * a changed setup file takes effect with the next one.
 */
#include "app/SettingsStore.h"
#include "app/SetupTables.h"

#include "support/InstallFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tsr {
namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    // As the application makes it: key and language file from the setup file.
    SettingsStore Store(bool a4 = true) const {
        IniFile setup = ReadSetupFile();
        std::string language;
        setup.ReadString(language, MAX_PATH_TEXT, "Language", "Main");
        // The empty locale makes Language=auto resolve to English.ini, the file these tests change
        // and remove.
        return SettingsStore(profile_, ReadPasswordKey(setup), LanguageFileFor(language, {}),
                             [a4] { return a4; });
    }
    PrintSettings Load(bool a4 = true) const {
        PrintSettings settings;
        EXPECT_TRUE(Store(a4).LoadSettings(settings));
        return settings;
    }

    test::InstallFixture install_;
    test::TempDir registry_;
    // The order of the members matters: profile_ is built on the path of registry_, so registry_
    // must be declared first.
    UserProfile profile_{RegistryStore(registry_.path()), "Corvane", "TSR"};
};

TEST_F(SettingsStoreTest, FreshProfileGivesDefaultsAndStoresThePaperTexts) {
    // Without A4 the default paper is Letter. Loading also writes the three paper texts back to
    // the profile, which the GetString checks below confirm.
    const PrintSettings s = Load(/*a4=*/false);
    EXPECT_EQ(s.printerCount, 0);
    EXPECT_EQ(s.copies, 1);
    EXPECT_EQ(s.collate, 0);
    EXPECT_EQ(s.copyMode, 0);
    EXPECT_EQ(s.paperSize, "Letter");
    EXPECT_EQ(s.paperSource, "Auto select");
    EXPECT_EQ(s.mediaType, "Printer default");
    EXPECT_EQ(s.savePassword, 0);
    EXPECT_EQ(s.progressAutoClose, 1);
    EXPECT_EQ(s.showDialog, 1);
    EXPECT_EQ(s.timeout, 3);
    EXPECT_TRUE(s.addressList.empty());
    EXPECT_EQ(profile_.GetString("", "Paper Size"), "Letter");
    EXPECT_EQ(profile_.GetString("", "Paper Source"), "Auto select");
    EXPECT_EQ(profile_.GetString("", "Media Type"), "Printer default");

    // Stored texts win over the locale from then on.
    EXPECT_EQ(Load(/*a4=*/true).paperSize, "Letter");
    // An empty text counts as not stored, so the locale decides again.
    profile_.WriteString("", "Paper Size", "");
    EXPECT_EQ(Load(/*a4=*/true).paperSize, "A4");
}

TEST_F(SettingsStoreTest, MissingLanguageFileReadsNothing) {
    install_.remove("English.ini");
    PrintSettings settings;
    settings.copies = 42;
    // The load gives up before it touches the record or stores any default: copies stays 42 and
    // Paper Size is still missing.
    EXPECT_FALSE(Store().LoadSettings(settings));
    EXPECT_EQ(settings.copies, 42);
    EXPECT_EQ(profile_.GetString("", "Paper Size", "none"), "none");
}

TEST_F(SettingsStoreTest, PrinterValuesFollowTheirRules) {
    // Twelve printers are stored but a record takes eight, so the count is cut at loading.
    profile_.WriteInt("", "PrinterNum", 12);
    for (int i = 0; i < 12; ++i) {
        const std::string key = (i < 10 ? "Printer0" : "Printer") + std::to_string(i);
        profile_.WriteString(key, "Model Name", "Corvane ZR520");
        profile_.WriteInt(key, "KindPort", 0);
    }
    // The address text is kept as it stands for the port name, while its last number is reduced to
    // a byte: 300 - 256 = 44.
    profile_.WriteString("Printer00", "IP address", "192.168.1.300");
    // Which value feeds portName depends on KindPort: kind 0 takes IP address, kind 2 takes Port
    // and leaves the address at zero.
    profile_.WriteString("Printer00", "Port", "ignored for network printers");
    profile_.WriteString("Printer00", "OutPut", "true");
    profile_.WriteInt("Printer00", "PrnCopies", 1000);
    profile_.WriteInt("Printer01", "KindPort", 2);
    profile_.WriteString("Printer01", "IP address", "10.0.0.1");
    profile_.WriteString("Printer01", "Port", "usb://Corvane/ZR520");
    // The value names and the fields cross over: Print Name fills driverName and Driver Name fills
    // queueName. Swapping them would exchange the two for profiles already stored.
    profile_.WriteString("Printer01", "Print Name", "the driver");
    profile_.WriteString("Printer01", "Driver Name", "the queue");
    profile_.WriteString("Printer01", "OutPut", "TRUE");
    profile_.WriteInt("Printer01", "PrnCopies", 999);
    profile_.WriteString("Printer02", "Model Name", std::string(300, 'm'));

    const PrintSettings s = Load();
    ASSERT_EQ(s.printerCount, 8);
    const PrinterEntry& network = s.printers[0];
    EXPECT_EQ(network.portName, "192.168.1.300");
    EXPECT_EQ(network.ipAddress, (std::array<std::uint8_t, 4>{192, 168, 1, 44}));
    EXPECT_EQ(network.output, 0) << "only exactly TRUE is on";
    EXPECT_EQ(network.copies, 1) << "above 999 gives 1";
    EXPECT_TRUE(network.queueName.empty());

    const PrinterEntry& local = s.printers[1];
    EXPECT_EQ(local.portKind, 2);
    EXPECT_EQ(local.portName, "usb://Corvane/ZR520");
    EXPECT_EQ(local.driverName, "the driver");
    EXPECT_EQ(local.queueName, "the queue");
    EXPECT_EQ(local.ipAddress, (std::array<std::uint8_t, 4>{}));
    EXPECT_EQ(local.output, 1);
    EXPECT_EQ(local.copies, 999);
    EXPECT_EQ(s.printers[2].modelName.size(), 255u);

    profile_.WriteString("Printer00", "KindPort", "text, not a number");
    EXPECT_TRUE(Load().printers[0].isLocal()) << "a missing KindPort means local (4)";
}

TEST_F(SettingsStoreTest, AddressListCountsItsAddresses) {
    profile_.WriteInt("", "AddressNum", 3);
    profile_.WriteString("AddAddress00", "Use End Address", "TRUE");
    // The range crosses a byte: 250 to 255 gives six addresses and 0 to 5 six more, 12 in all.
    profile_.WriteString("AddAddress00", "Start Address", "10.0.1.250");
    profile_.WriteString("AddAddress00", "End Address", "10.0.2.5");
    // Without Use End Address this entry counts as one address, whatever its End Address says.
    profile_.WriteString("AddAddress01", "Start Address", "192.168.7.9");
    profile_.WriteString("AddAddress01", "End Address", "192.168.7.200");
    profile_.WriteString("AddAddress02", "Start Address", "172.16.5.");

    const PrintSettings s = Load();
    ASSERT_EQ(s.addressList.size(), 3u);
    EXPECT_EQ(s.addressTotal, 12 + 1 + 1);
    EXPECT_EQ(s.addressList[1].useEnd, 0);
    EXPECT_EQ(s.addressList[2].start, (std::array<std::uint8_t, 4>{172, 16, 5, 0}));

    EXPECT_EQ(CountAddresses({s.addressList[0]}), 12);
    AddressRange reversed;
    reversed.useEnd = 1;
    reversed.start = {10, 0, 0, 5};
    reversed.end = {10, 0, 0, 3};
    // 3 - 5 + 1 is -1, which is 0xFFFF in 16 bits.
    EXPECT_EQ(CountAddresses({reversed}), 0xFFFF) << "16 bits, wrapping";
}

TEST_F(SettingsStoreTest, DepartmentCodeLongerThanTheLimitIsDropped) {
    // Nine characters are one too many; the code is then dropped as a whole, not shortened.
    profile_.WriteString("", "DepCode", "123456789");
    EXPECT_EQ(Load().deptCode, "");
    profile_.WriteString("", "DepCode", "12345678");
    EXPECT_EQ(Load().deptCode, "12345678");
    // The limit is a setting of the language file: with 3 the eight characters that passed just
    // before are refused.
    install_.set_value("English.ini", "DeptCode", "LimitText", "3");
    EXPECT_EQ(Load().deptCode, "");
}

TEST_F(SettingsStoreTest, PasswordScrambling) {
    const PasswordKey key = ReadPasswordKey(ReadSetupFile());
    EXPECT_EQ(key, kDefaultPasswordKey);
    // Each 'k' meets key byte 0x6B and scrambles to a zero byte.
    const std::string password = "kXkYk";
    const auto stored = ScramblePassword(password, key);
    // One closing zero is added. Since the scrambled text may hold zero bytes itself, as here, its
    // end is found by the size and not by the first zero.
    ASSERT_EQ(stored.size(), password.size() + 1);
    EXPECT_EQ(stored[0], 0);
    EXPECT_EQ(stored.back(), 0);
    EXPECT_EQ(UnscramblePassword(stored, key), password);
    EXPECT_TRUE(ScramblePassword("", key).empty());
    EXPECT_EQ(UnscramblePassword(std::vector<std::uint8_t>{0x10, 0x20}, key), "")
        << "no final zero: no password";

    const SettingsStore store = Store();
    store.WriteScrambledPassword(password);
    EXPECT_EQ(store.ReadScrambledPassword(), password);
    const PrintSettings s = Load();
    EXPECT_EQ(s.password, password);
    EXPECT_EQ(s.savePassword, 1);

    // The key is a setting; another key reads the stored bytes differently.
    install_.set_value("TSR.ini", "Main", "Password Key", "00112233");
    EXPECT_EQ(ReadPasswordKey(ReadSetupFile()), (PasswordKey{0x00, 0x11, 0x22, 0x33}));
    EXPECT_NE(Store().ReadScrambledPassword(), password);
    // Seven digits, nine digits, digits that are not hex and an empty value: none is used in part,
    // the built-in key replaces each.
    for (const char* bad : {"0011223", "001122334", "0011ZZ33", ""}) {
        install_.set_value("TSR.ini", "Main", "Password Key", bad);
        EXPECT_EQ(ReadPasswordKey(ReadSetupFile()), kDefaultPasswordKey) << bad;
    }
}

// Values such as 7 copies, a time-out of 12 and showDialog 0 differ from the defaults, so one lost
// on the way shows up in the comparison.
PrintSettings FullRecord() {
    PrintSettings s;
    s.copies = 7;
    s.collate = 1;
    s.copyMode = 1;
    s.paperSize = "A5";
    s.paperSource = "Tray 2";
    s.mediaType = "Thick paper";
    s.duplex = 2;
    s.savePassword = 1;
    s.password = "secret";
    s.useIpOption = 1;
    s.timeout = 12;
    s.showDialog = 0;
    s.editCopies = 1;
    s.progressAutoClose = 1;
    s.deptCodeEnabled = 1;
    s.deptCode = "4711";
    s.printersChanged = 1;
    s.searchSettingsChanged = 1;
    s.printerCount = 2;
    PrinterEntry& network = s.printers[0];
    network.modelName = "Corvane ZR520";
    network.location = "2nd floor";
    network.ipAddress = {10, 1, 2, 3};
    // Must agree with ipAddress, because loading derives both from one stored text.
    network.portName = "10.1.2.3";
    network.output = 1;
    network.copies = 3;
    network.serialNumber = "CV520-0042";
    PrinterEntry& local = s.printers[1];
    local.modelName = "Corvane ZR410";
    local.portKind = PORT_LOCAL_USB;
    local.portName = "usb://Corvane/ZR410";
    local.queueName = "ZR410";
    local.driverName = "Corvane ZR410 raw";
    local.copies = 4;
    AddressRange range;
    range.useEnd = 1;
    range.start = {10, 0, 1, 250};
    range.end = {10, 0, 2, 5};
    AddressRange single;
    single.start = {192, 168, 0, 9};
    s.addressList = {range, single};
    // Loading counts the addresses anew, so this must be the true sum: 12 for the range and 1 for
    // the single address.
    s.addressTotal = 13;
    return s;
}

TEST_F(SettingsStoreTest, SavingThenLoadingGivesTheSameRecord) {
    const PrintSettings saved = FullRecord();
    Store().SaveAllSettings(saved);
    PrintSettings loaded = Load();
    // Not stored: the flags that asked for the save and the setup-file flag.
    loaded.printersChanged = 1;
    loaded.searchSettingsChanged = 1;
    loaded.deptCodeEnabled = 1;
    EXPECT_EQ(loaded, saved);

    // Without a saved password the value is emptied.
    PrintSettings noPassword = saved;
    // The record still carries the password text; the cleared flag alone must empty the stored
    // one.
    noPassword.savePassword = 0;
    Store().SaveAllSettings(noPassword);
    EXPECT_EQ(Load().password, "");
    EXPECT_EQ(Load().savePassword, 0);
}

TEST_F(SettingsStoreTest, SavesWriteOnlyWhatTheirFlagsAsk) {
    PrintSettings s = FullRecord();
    // Each flag guards its own part: the printers, the address list and the department code stay
    // unwritten while the other options are saved.
    s.printersChanged = 0;
    s.searchSettingsChanged = 0;
    s.deptCodeEnabled = 0;
    Store().SaveAllSettings(s);
    PrintSettings loaded = Load();
    EXPECT_EQ(loaded.printerCount, 0);
    EXPECT_TRUE(loaded.addressList.empty());
    EXPECT_EQ(loaded.deptCode, "");
    EXPECT_EQ(loaded.timeout, 12) << "the time-out is an option as well";

    s.searchSettingsChanged = 1;
    s.timeout = 30;
    Store().SaveSearchSettings(s);
    loaded = Load();
    EXPECT_EQ(loaded.timeout, 30);
    EXPECT_EQ(loaded.addressList, s.addressList);

    s.paperSize = "B5 (JIS)";
    s.duplex = 1;
    Store().SavePaperOptions(s);
    Store().SaveProgressAutoClose(false);
    loaded = Load();
    EXPECT_EQ(loaded.paperSize, "B5 (JIS)");
    EXPECT_EQ(loaded.duplex, 1);
    EXPECT_EQ(loaded.progressAutoClose, 0);
}

// The serial number is a value of its own beside the printer's record and
// goes where its printer goes; a profile that never held one gets none.
TEST_F(SettingsStoreTest, SerialNumberStaysWithItsPrinter) {
    PrintSettings s = FullRecord();
    s.printers[0].serialNumber = "";
    Store().SavePrinters(s);
    // The raw hive text is searched because GetString returns an empty text for a missing value
    // and an empty one alike.
    const std::string hive = test::ReadFile(registry_.path() / "HKEY_CURRENT_USER.reg");
    EXPECT_EQ(hive.find("Serial Number"), std::string::npos) << hive;

    s.printers[0].serialNumber = "CV520-0042";
    Store().SavePrinters(s);
    EXPECT_EQ(profile_.GetString("Printer00", "Serial Number"), "CV520-0042");
    EXPECT_EQ(StoredSerialNumber(profile_, {10, 1, 2, 3}), "CV520-0042");
    EXPECT_EQ(StoredSerialNumber(profile_, {10, 1, 2, 4}), "");

    // The network printer moves down: its serial number with it, and the
    // local queue in its old place has none.
    std::swap(s.printers[0], s.printers[1]);
    Store().SavePrinters(s);
    // The default none would show if the value were missing. It is empty instead: the old number
    // has been overwritten, so it cannot pass to the local queue.
    EXPECT_EQ(profile_.GetString("Printer00", "Serial Number", "none"), "");
    EXPECT_EQ(profile_.GetString("Printer01", "Serial Number"), "CV520-0042");
    const PrintSettings loaded = Load();
    EXPECT_EQ(loaded.printers[0].serialNumber, "");
    EXPECT_EQ(loaded.printers[1].serialNumber, "CV520-0042");
    EXPECT_EQ(StoredSerialNumber(profile_, {10, 1, 2, 3}), "CV520-0042");

    // A local queue has none, whatever its sub-key holds.
    profile_.WriteString("Printer00", "Serial Number", "written by hand");
    EXPECT_EQ(Load().printers[0].serialNumber, "");
}

} // namespace
} // namespace tsr
