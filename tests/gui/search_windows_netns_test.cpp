// The search windows on the real search, inside a private network namespace
// with virtual printers on its test subnets (support/TestNetns.h): the first
// opening of the select printer window finds them, and a search aborted in
// its window leaves no thread behind. A search that had to go on without
// DNS-SD says why.

#include "app/MessageBox.h"
#include "discovery/AvahiBrowser.h"
#include "discovery/qt/SearchingDlg.h"
#include "discovery/qt/SelectPrinterDlg.h"
#include "gui/ProfileServices.h"
#include "support/QtWait.h"
#include "support/TestNetns.h"
#include "vprinter/FakeSnmpAgent.h"

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <dirent.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using test::kSubnetA;
using test::kSubnetB;
using test::PrinterAddress;
using test::SubnetPrinter;

// The port is a parameter because it is known only once the agent has started.
SearchEnvironment Environment(std::uint16_t agentPort) {
    SearchEnvironment environment;
    environment.snmp.agentPort = agentPort;
    // This path and the status socket below do not exist, so the result does not depend on what
    // the machine has installed.
    environment.snmp.community.setupFile = "/nonexistent/TSR.ini";
    environment.addressTimeout = 300ms;
    environment.statusService = "/nonexistent/status.sock";
    return environment;
}

// ZR520 is the only model listed, so a printer that calls itself ZR999 is not expected among the
// found ones.
PrintSettings Settings() {
    PrintSettings settings;
    settings.languageFile = "English.ini";
    settings.timeout = 1;
    ModelEntry model;
    model.modelName = "Corvane ZR520";
    settings.models = {model};
    return settings;
}

// Threads of the process, without the ones Qt's global pool keeps for itself
// (it renders the images on them and lets them idle for a while).
std::size_t ThreadCount() {
    std::size_t count = 0;
    // Linux keeps one directory per thread of the process here.
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            // Skips "." and "..", which are no threads.
            if (entry->d_name[0] == '.') {
                continue;
            }
            // comm ends with a line break, so the name is compared by its beginning. "Thread
            // (pooled)" has 15 characters, just the length the kernel keeps of a thread name.
            const std::string name =
                test::ReadFile(std::string("/proc/self/task/") + entry->d_name + "/comm");
            // The comparison adds 1 for a thread outside the pool and 0 for a pooled one.
            count += name.rfind("Thread (pooled)", 0) != 0;
        }
        closedir(tasks);
    }
    return count;
}

TEST(SearchWindowsNetns, FirstOpeningFindsTheVirtualPrintersButNotTheChosenOne) {
    // Comes first, because a socket belongs to the network namespace in which it was created.
    TSR_RUN_IN_TEST_NAMESPACE();
    test::FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start(
        {SubnetPrinter(kSubnetA, 0, "Corvane ZR520"), SubnetPrinter(kSubnetA, 1, "Corvane ZR520"),
         SubnetPrinter(kSubnetB, 0, "Corvane ZR520"), SubnetPrinter(kSubnetB, 1, "Corvane ZR999")}))
        << agent.error();
    // The engine gets a function, not a finished environment, so the agent's port is read when the
    // function is called. The agent is captured by reference and declared earlier, so it outlives
    // the engine.
    CDeviceSearchEngine engine([&agent] { return Environment(agent.port()); });
    test::ProfileServices services;
    PrintSettings settings = Settings();
    // The second ZR520 on subnet A is already chosen. It answers the search like the others but
    // must be missing from the found list.
    settings.printerCount = 1;
    settings.printers[0].ipAddress = *ParseIpv4(PrinterAddress(kSubnetA, 1));
    settings.printers[0].portName = PrinterAddress(kSubnetA, 1);
    settings.printers[0].modelName = "Corvane ZR520";

    ui::CSelectPrinterDlg window(services, settings, engine);
    window.show();
    // Nothing clicks Search: with no earlier result, showing the window starts it. The window
    // writes the result into settings, which is what the wait looks at.
    ASSERT_TRUE(test::WaitUntil([&] { return !settings.found.empty(); }, 30s));
    QStringList ports;
    auto* found = window.controlAs<QTreeWidget>(ui::CSelectPrinterDlg::kFoundList);
    for (int i = 0; i < found->topLevelItemCount(); ++i) {
        ports << found->topLevelItem(i)->text(2);
    }
    // Printers may answer in any order, so the addresses are sorted before they are compared. Of
    // the four printers two remain: one is chosen already, one has an unlisted model.
    ports.sort();
    EXPECT_EQ(ports, (QStringList{QString::fromStdString(PrinterAddress(kSubnetA, 0)),
                                  QString::fromStdString(PrinterAddress(kSubnetB, 0))}));
    EXPECT_EQ(found->topLevelItem(0)->text(3), "Ready");
}

TEST(SearchWindowsNetns, AbortedSearchEndsItsWindowAndLeavesNoThread) {
    TSR_RUN_IN_TEST_NAMESPACE();
    test::FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start({SubnetPrinter(kSubnetA, 0, "Corvane ZR520")})) << agent.error();
    // Counted after the agent has started and before the engine exists, so threads of the agent
    // are part of the base and threads of the search are not.
    const std::size_t before = ThreadCount();
    {
        // The inner block destroys the window first and then the engine; the threads are counted
        // after both are gone.
        CDeviceSearchEngine engine([&agent] { return Environment(agent.port()); });
        SearchRequest request = MakeSearchRequest(Settings());
        request.useIpOption = 1; // listed addresses: one worker thread each
        // The agent has its one printer at index 0, so none of the listed addresses from 20 to 29
        // belongs to a virtual printer.
        request.addressList = {{*ParseIpv4(PrinterAddress(kSubnetA, 20)),
                                *ParseIpv4(PrinterAddress(kSubnetA, 29)), 1}};
        ui::CSearchingDlg window(request, engine);
        window.show();
        // Pressed straight after showing, so that the abort falls into the broadcast, before there
        // is an array to return.
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_TRUE(window.aborted());
        EXPECT_TRUE(window.isVisible()) << "it waits for the search's report";
        // The window closes with the search's report, so the event loop has to run until that
        // arrives.
        ASSERT_TRUE(test::WaitUntil([&] { return !window.isVisible(); }, 30s));
        EXPECT_EQ(window.result(), QDialog::Rejected) << "aborted in the broadcast: no array";
    }
    // A thread may take a moment to disappear from /proc, hence the wait. Fewer threads than
    // before are accepted too, as others may have ended meanwhile.
    EXPECT_TRUE(test::WaitUntil([&] { return ThreadCount() <= before; }, 5s))
        << ThreadCount() << " threads, " << before << " before";
}

TEST(SearchWindowsNetns, DnsSdUnavailableIsShownOverTheFoundPrinters) {
    TSR_RUN_IN_TEST_NAMESPACE();
    MessageBox::Reset();
    test::TempDir dir;
    // Nothing listens at this path in the fresh directory, so a connection to the system bus fails
    // even where a real bus is running.
    const std::string noBus = "unix:path=" + (dir / "no-bus").string();
    // Set before the engine is made, and declared before it and the window, so it stays in place
    // for as long as they live.
    test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", noBus.c_str());
    test::FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start({SubnetPrinter(kSubnetA, 0, "Corvane ZR520")})) << agent.error();
    CDeviceSearchEngine engine([&agent] {
        SearchEnvironment environment = Environment(agent.port());
        environment.dnsSd = std::make_shared<CAvahiBrowser>();
        return environment;
    });
    test::ProfileServices services;
    PrintSettings settings = Settings();
    ui::CSelectPrinterDlg window(services, settings, engine);
    window.show();
    ASSERT_TRUE(test::WaitUntil([&] { return !settings.found.empty(); }, 30s));
    // There is no further wait: the box must have been shown by the time the found list is filled.
    const std::vector<MessageBox::Request> shown = MessageBox::TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    // The first line carries the reason, the second what it means for the list.
    EXPECT_EQ(shown[0].text, "DNS-SD unavailable: the Avahi daemon is not running\nThe search went "
                             "on without it; the printers it found otherwise are listed.");
    EXPECT_EQ(shown[0].caption, "Tessera Direct Print");
    EXPECT_EQ(shown[0].icon, MessageBox::Icon::Warning);
    // The lost DNS-SD part must not cost the printer that the SNMP agent answered for.
    EXPECT_EQ(window.controlAs<QTreeWidget>(ui::CSelectPrinterDlg::kFoundList)->topLevelItemCount(),
              1);
    // This test has no fixture, so it clears the shared box record itself.
    MessageBox::Reset();
}

} // namespace
} // namespace tsr
