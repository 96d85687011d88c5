// The main window with files and printers listed, its options window, and
// the about and supported-model windows of its context menu.

#include "Scenes.h"

#include "app/DialogTexts.h"
#include "app/MainRules.h"
#include "app/SetupTables.h"
#include "ui/AboutDlg.h"
#include "ui/OptionDlg.h"
#include "ui/SupportModelDlg.h"
#include "ui/TesseraDlg.h"

#include <QTreeWidget>

namespace tsr::screenshots {
namespace {

// What the windows ask of the program: the installed setup, a profile
// that stores nothing.
class SceneServices final : public QObject, public DialogServices {
public:
    // The setup file is loaded first, so the sample values below win over what it holds. The loop
    // appends at printerCount while the code after it addresses printers[2] directly, which is the
    // loop's third entry only if the count starts from 0.
    explicit SceneServices(const SceneContext& context) {
        LoadSetupFile(ReadSetupFile(), context.locale, settings, texts_);
        TextCatalogue language(context.languageFile);
        title_ = language.Message(keys::IDS_APP_TITLE);
        settings.copies = 3;
        settings.showDialog = 1;
        settings.paperSize = language.Message("IDS_PAPER_A4");
        settings.mediaType = language.Message("IDS_MEDIA_PLAIN");
        settings.paperSource = language.Message("IDS_TRAY_1");
        const char* models[] = {"Corvane ZR520", "Corvane ZR530", "Corvane ZR520"};
        const char* places[] = {"A-2.14", "B-0.03", "C-1.20"};
        for (int i = 0; i < 3; ++i) {
            PrinterEntry& p = settings.printers[settings.printerCount++];
            p.modelName = models[i];
            p.location = places[i];
            p.output = i < 2 ? 1 : 0;
            // Gives 2, 1 and 0: the first two add up to settings.copies, and the third printer,
            // whose output is 0, gets none.
            p.copies = static_cast<std::uint16_t>(2 - i); // three copies over two printers
            p.ipAddress = {192, 168, 10, static_cast<std::uint8_t>(25 + i)};
            p.portName = "192.168.10." + std::to_string(25 + i);
        }
        PrinterEntry& local = settings.printers[2];
        local.portKind = PORT_LOCAL_USB;
        local.portName = "usb://Corvane/ZR520";
        local.queueName = "Corvane_ZR520_Accounts";
        // Copied after the last sample value, so storedSettings() starts out equal to settings; a
        // later change to one does not reach the other.
        stored = settings;
        for (const char* file :
             {"/home/alice/Documents/Quarterly report.pdf", "/home/alice/Scans/contract-signed.tif",
              "/home/alice/Pictures/site plan.jpg"}) {
            files.files[files.count++] = file;
        }
    }
    const std::string& title() const override { return title_; }
    const SetupTexts& setupTexts() const override { return texts_; }
    const UserProfile& profile() const override { return profile_; }
    PrintSettings* storedSettings() override { return &stored; }
    void SaveAllSettings(const PrintSettings&) override {}
    void SaveSearchSettings(const PrintSettings&) override {}
    void SavePaperOptions(const PrintSettings&) override {}

    PrintSettings settings;
    PrintSettings stored;
    FileList files;
    std::unique_ptr<QWidget> window;

private:
    std::string title_;
    SetupTexts texts_;
    UserProfile profile_;
};

// The widget is built only when the scene's function is called, because kScenes is constructed
// before main() has made its QApplication. The returned SceneWindow shares ownership of the
// services, which own the window, so the raw widget pointer stays valid as long as the SceneWindow
// is kept.
template <class Make> Scene Window(std::string name, Make make) {
    return {std::move(name), [make](SceneContext& context) {
                auto services = std::make_shared<SceneServices>(context);
                services->window = make(*services);
                context.settle();
                return SceneWindow{services, services->window.get()};
            }};
}

// Constructing the list is what registers the scenes; the names become the picture file names.
const SceneList kScenes{
    Window("main-window",
           [](SceneServices& s) -> std::unique_ptr<QWidget> {
               auto dialog = std::make_unique<ui::CTesseraDlg>(s, s.settings, s.files, nullptr);
               auto* list = dialog->controlAs<QTreeWidget>(ui::CTesseraDlg::kFileList);
               // Index 1 is the second row. topLevelItem() returns null past the end, so the list
               // needs at least two files.
               list->topLevelItem(1)->setSelected(true);
               return dialog;
           }),
    Window("options",
           [](SceneServices& s) -> std::unique_ptr<QWidget> {
               // Static because the dialog gets a plain pointer into it and outlives this call.
               // Each call assigns it anew, and an empty result is passed on as a null pointer.
               static std::optional<ModelEntry> caps;
               caps = ui::BuildSelectionCaps(s.settings, std::nullopt);
               return std::make_unique<ui::COptionDlg>(s, s.settings, caps ? &*caps : nullptr);
           }),
    Window("about",
           [](SceneServices& s) -> std::unique_ptr<QWidget> {
               return std::make_unique<ui::CAboutDlg>(s.settings.languageFile.str());
           }),
    Window("supported-models",
           [](SceneServices& s) -> std::unique_ptr<QWidget> {
               return std::make_unique<ui::CSupportModelDlg>(s, &s.settings);
           }),
};

} // namespace
} // namespace tsr::screenshots
