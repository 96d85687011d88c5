#pragma once
// What the main-window tests share: the shipped installation data in a temp
// folder, the settings as the program loads them, a stand-in for the
// application's dialog services with a private profile, and a way to answer
// a modal dialog that a click is about to open.

#include "app/MessageBox.h"
#include "app/SetupTables.h"
#include "app/TesseraApp.h"
#include "support/InstallFixture.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace tsr::test {

struct FakeServices : DialogServices {
    explicit FakeServices(const std::filesystem::path& registry)
        : profile_(RegistryStore(registry), "Corvane", "TSR") {}
    const std::string& title() const override { return title_; }
    const SetupTexts& setupTexts() const override { return texts; }
    const UserProfile& profile() const override { return profile_; }
    PrintSettings* storedSettings() override { return &stored; }
    void SaveAllSettings(const PrintSettings& settings) override {
        ++saveAll;
        stored = settings;
    }
    void SaveSearchSettings(const PrintSettings&) override { ++saveSearch; }
    void SavePaperOptions(const PrintSettings&) override { ++savePaper; }

    std::string title_ = "Tessera Direct Print";
    SetupTexts texts;
    UserProfile profile_;
    PrintSettings stored;
    int saveAll = 0;
    int saveSearch = 0;
    int savePaper = 0;
};

struct FakeSelect : SelectPrinterDialog {
    std::function<DialogEnd(PrintSettings&, std::vector<PrinterEntry>&)> answer;
    DialogEnd Run(DialogServices&, PrintSettings& settings,
                  std::vector<PrinterEntry>& chosen) override {
        return answer ? answer(settings, chosen) : DialogEnd::Cancel;
    }
};

// Runs `act` on the modal dialog of type T once it is shown (polled, so a
// dialog that opens later in the same click is found too).
template <class T> void WhenModal(std::function<void(T&)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBox::Reset();
        SetupTexts texts;
        ASSERT_TRUE(LoadSetupFile(ReadSetupFile(), LocaleNames{}, settings_, texts));
        settings_.copies = 1;
        settings_.showDialog = 1;
        services_.stored = settings_;
    }
    void TearDown() override { MessageBox::Reset(); }

    // A network printer of `model` at 127.0.0.<n>, checked.
    static PrinterEntry Printer(std::string_view model, int n) {
        PrinterEntry p;
        p.modelName = model;
        p.ipAddress = {127, 0, 0, static_cast<std::uint8_t>(n)};
        p.portName = "127.0.0." + std::to_string(n);
        p.output = 1;
        p.copies = 1;
        return p;
    }
    // Stores and works on these printers.
    void UsePrinters(const std::vector<PrinterEntry>& printers) {
        settings_.printerCount = static_cast<std::uint16_t>(printers.size());
        for (std::size_t i = 0; i < printers.size(); ++i) {
            settings_.printers[i] = printers[i];
        }
        services_.stored = settings_;
    }
    void AddFiles(int count) {
        for (int i = 0; i < count; ++i) {
            files_.files[files_.count++] = "/docs/file" + std::to_string(i) + ".pdf";
        }
    }

    InstallFixture install_;
    TempDir registry_;
    FakeServices services_{registry_.path()};
    PrintSettings settings_;
    FileList files_;
};

} // namespace tsr::test
