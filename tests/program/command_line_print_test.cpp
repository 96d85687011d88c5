// Printing straight from the command line: with ShowDialog off, stored
// printers and files named, the run prints at once on every stored printer
// in parallel, through the program's own print run and setup file.

#include "app/TesseraApp.h"
#include "print/engine/EnginePrintRun.h"
#include "snmp/SnmpClient.h"
#include "support/InstallFixture.h"
#include "support/LoopbackPrinters.h"
#include "support/PrintFixtures.h"
#include "support/ScriptedPrintWindows.h"
#include "vprinter/VirtualPrinter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;

// The test runs the application object inside the test process against two virtual printers on
// loopback. Settings are written first, because InitInstance is expected to read the printers and
// the ShowDialog flag from the same registry folder and finish without asking. Afterwards the
// scripted windows reveal which settings and layout functions the run handed them and which
// results they were shown. The last step compares those results with what the printers received.
TEST(CommandLinePrint, PrintsAtOnceOnEveryStoredPrinter) {
    test::InstallFixture install;
    test::TempDir registry;
    test::TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);

    const auto printers = test::StartLoopbackPrinters(registry.path() / "jobs", 2);
    ASSERT_TRUE(printers);
    // One port number serves both printers, because they differ by loopback address instead.
    install.set_value("TSR.ini", "Transport", "RawPort", std::to_string(printers->raw(0).port()));
    install.set_value("TSR.ini", "SNMP", "AgentPort", std::to_string(printers->snmpPort()));

    UserProfile profile(RegistryStore(registry.path()), "Corvane", "TSR");
    SettingsStore store(profile, kDefaultPasswordKey, "English.ini", [] { return true; });
    PrintSettings stored;
    stored.printersChanged = 1;
    for (std::uint8_t i = 0; i < 2; ++i) {
        PrinterEntry& p = stored.printers[stored.printerCount++];
        p.modelName = "Corvane ZR520";
        p.ipAddress = {127, 0, 0, static_cast<std::uint8_t>(i + 2)};
        p.output = 1;
        p.copies = 1;
    }
    store.SavePrinters(stored);
    ASSERT_TRUE(profile.WriteFlag("", "ShowDialog", false));

    const std::string pdf = install.write("docs/report.pdf", "%PDF-1.4\nhello\n").string();
    const std::string tsw = install.write("docs/scan.tsw", test::TestData("TSW", 30000)).string();
    test::ScriptedPrintWindows windows;
    // The run is built from the factory of the windows object, which is declared first and so is
    // destroyed after it.
    CEnginePrintRun run(windows.Factory());
    AppParts parts;
    parts.printRun = &run;
    parts.identity = [] { return Identity{"alice", "WS01", std::nullopt}; };
    parts.isA4Country = [] { return true; };
    parts.registryFolder = registry.path();
    CTesseraApp app({(install / "TSR").string(), pdf, tsw}, parts);
    EXPECT_EQ(app.InitInstance(), RunEnd::Finished);

    // The run's windows got the application's live flag and its layout store.
    const std::optional<PrintWindowKit> kit = windows.kit();
    ASSERT_TRUE(kit);
    // Comparing addresses shows that the windows share the application's own objects. A copy with
    // equal values would miss later changes.
    EXPECT_EQ(kit->settings, &app.settings());
    EXPECT_EQ(kit->progressAutoClose, &app.progressAutoClose());
    const ResultLayout defaults{1, 2, 300, 200, {140, 80, 110, 140}};
    // Nothing has been stored yet, so loading has to hand back exactly the defaults it was given.
    EXPECT_EQ(kit->loadResultLayout(defaults), defaults);
    const ResultLayout moved{10, 20, 640, 480, {100, 90, 80, 70}};
    kit->storeResultLayout(moved);
    EXPECT_EQ(kit->loadResultLayout(defaults), moved);
    // Kept under their names in the profile, and read back from them.
    const UserProfile::Snapshot named = profile.Read();
    const std::pair<const char*, int> values[] = {
        {"MainLeft", 10},      {"MainTop", 20},      {"MainWidth", 640},   {"MainHeight", 480},
        {"ColumnWidth0", 100}, {"ColumnWidth1", 90}, {"ColumnWidth2", 80}, {"ColumnWidth3", 70},
    };
    for (const auto& [name, value] : values) {
        EXPECT_EQ(named.GetInt("Settings\\ResultDlg", name, -1), value) << name;
    }
    // Four columns are stored, numbered from 0, so a fifth name must be absent and the read gives
    // its fallback of -1.
    EXPECT_EQ(named.GetInt("Settings\\ResultDlg", "ColumnWidth4", -1), -1);
    // Writing past the kit shows that loading reads the profile again. A layout cached by the
    // store call would still give 640.
    ASSERT_TRUE(profile.WriteInt("Settings\\ResultDlg", "MainWidth", 700));
    EXPECT_EQ(kit->loadResultLayout(defaults).width, 700);

    std::vector<std::pair<std::string, std::string>> rows;
    for (const PrintResult& r : windows.results()) {
        EXPECT_EQ(r.resultCode, RESULT_SENT) << r.addressText.str() << " " << r.filePath.str();
        rows.emplace_back(r.addressText.str(), r.filePath.str());
    }
    // The printers work in parallel, so rows may arrive in varying order. What is fixed is one
    // sent row for each pair of printer and file.
    EXPECT_THAT(rows, ::testing::UnorderedElementsAre(
                          std::pair("127.0.0.2", pdf), std::pair("127.0.0.2", tsw),
                          std::pair("127.0.0.3", pdf), std::pair("127.0.0.3", tsw)));
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(printers->raw(i).WaitForJobs(2, 10s));
        const auto jobs = printers->raw(i).jobs();
        // The second job on each printer is the second file named, so the order within one printer
        // is kept. The same TestData call gives the bytes to compare with.
        EXPECT_EQ(test::SplitJob(test::ReadFile(jobs[1].file)).data, test::TestData("TSW", 30000));
    }
}

} // namespace
} // namespace tsr
