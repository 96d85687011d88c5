// The print run with its sender threads, against fake printers and files.

#include "print/PrintMessages.h"
#include "print/engine/PrintRun.h"
#include "support/FakePrintPeers.h"
#include "support/PrintFixtures.h"
#include "support/ScriptedPrintWindows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace tsr {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Checks which configured printers take part in a print run and what each of them delivers. The
// fixture fills the settings and the file list, and its context directs each sender to a fake
// printer and fake files, while scripted windows record results and progress. Files must be added
// before the run starts, and the checks read the records once PrintAll has returned. The last test
// checks the printer selection by itself, without a run.
PrinterEntry Printer(std::uint8_t lastByte, std::int32_t output, std::uint16_t copies) {
    PrinterEntry p;
    p.modelName = "Corvane ZR520";
    p.ipAddress = {10, 0, 0, lastByte};
    p.output = output;
    p.copies = copies;
    return p;
}

class PrintRunTest : public ::testing::Test {
protected:
    // Slots 0 and 3 alone can print, since slot 1 has output 0 and slot 2 has 0 copies. All four
    // still get a fake device, so a wrongly chosen printer would leave events behind.
    PrintRunTest() {
        settings_.retryTime = 1;
        settings_.autoCloseTime = 42;
        settings_.printers[0] = Printer(1, 1, 1);
        settings_.printers[1] = Printer(2, 0, 1); // output off
        settings_.printers[2] = Printer(3, 1, 0); // no copies
        settings_.printers[3] = Printer(4, 1, 2);
        settings_.printerCount = 4;
        for (std::uint8_t i = 1; i <= 4; ++i) {
            devices_[i] = std::make_unique<test::FakePrinter>();
        }
    }

    PrintRunContext Context() {
        return test::RunContext(
            settings_, list_, models_, windows_.handle(),
            [this](const PrintTarget& target, MessageLoop& loop, TargetHandle notify) {
                return devices_.at(target.address[3])->factory()(target, loop, notify);
            },
            files_.factory());
    }

    void AddFile(const std::string& name, const std::string& bytes) {
        test::FakeFile file;
        file.bytes = bytes;
        files_.Add(name, file);
        // The count doubles as the next free slot, so files are listed in the order they are
        // added.
        list_.files[list_.count++] = name;
    }

    PrintSettings settings_;
    FileList list_;
    std::vector<ModelEntry> models_{test::TestModel()};
    test::FakeFiles files_;
    test::ScriptedPrintWindows windows_;
    std::map<std::uint8_t, std::unique_ptr<test::FakePrinter>> devices_;
};

TEST_F(PrintRunTest, TwoPrintersAndThreeFilesGiveSixResultsAndSixJobs) {
    AddFile("/d/a.tsw", test::TestData("TSW", 20000));
    AddFile("/d/b.tsw", test::TestData("TSW", 100));
    AddFile("/d/c.tsw", test::TestData("TSW", 9000));
    PrintAll(Context());

    EXPECT_EQ(windows_.resultWindowsStarted(), 1);
    // The value is autoCloseTime from the fixture's settings.
    EXPECT_EQ(windows_.allDone(), 42u);
    const auto results = windows_.results();
    ASSERT_EQ(results.size(), 6u);
    std::map<std::string, std::vector<std::string>> filesByPrinter;
    for (const PrintResult& r : results) {
        EXPECT_EQ(r.resultCode, RESULT_SENT);
        filesByPrinter[r.addressText.str()].push_back(r.filePath.str());
    }
    // Results of the two senders may interleave, so file order is checked within each printer's
    // group.
    EXPECT_THAT(filesByPrinter["10.0.0.1"], ElementsAre("/d/a.tsw", "/d/b.tsw", "/d/c.tsw"));
    EXPECT_THAT(filesByPrinter["10.0.0.4"], ElementsAre("/d/a.tsw", "/d/b.tsw", "/d/c.tsw"));

    EXPECT_EQ(devices_[1]->jobs().size(), 3u);
    EXPECT_EQ(devices_[4]->jobs().size(), 3u);
    EXPECT_TRUE(devices_[2]->events().empty());
    EXPECT_TRUE(devices_[3]->events().empty());

    std::vector<std::pair<int, int>> ordinals;
    for (const auto& p : windows_.progress()) {
        ordinals.emplace_back(p.start.ordinal, p.start.senderCount);
        EXPECT_EQ(p.of(WM_PRN_FINISHED).size(), 1u);
    }
    // Ordinals number the senders, not the settings slots: slots 0 and 3 give 0 and 1 of 2. Either
    // sender may report first.
    EXPECT_THAT(ordinals, UnorderedElementsAre(std::pair(0, 2), std::pair(1, 2)));
}

TEST_F(PrintRunTest, AnEmptyFileListStartsNoSender) {
    PrintAll(Context());
    EXPECT_EQ(windows_.resultWindowsStarted(), 1);
    EXPECT_TRUE(windows_.senders().empty());
    // With no files the result window still starts, but no completion is reported to it.
    EXPECT_FALSE(windows_.allDone().has_value());
}

TEST(PrintingPrinters, TakesMarkedPrintersWithCopiesInListOrder) {
    PrintSettings settings;
    settings.printers[0] = Printer(1, 0, 1);
    settings.printers[1] = Printer(2, 1, 1);
    settings.printers[2] = Printer(3, 1, 5);
    settings.printers[3] = Printer(4, 1, 1); // beyond the stored count
    settings.printerCount = 3;
    const auto printing = PrintingPrinters(settings);
    ASSERT_EQ(printing.size(), 2u);
    // Comparing addresses shows that the selection points into the settings' own entries, so it is
    // usable only while those settings exist.
    EXPECT_EQ(printing[0], &settings.printers[1]);
    EXPECT_EQ(printing[1], &settings.printers[2]);
}

} // namespace
} // namespace tsr
