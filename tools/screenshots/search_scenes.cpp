// The search windows with canned results (no network is searched): the
// searching window part-way, the search settings with an address list, and
// the select printer window with printers found and chosen, also sorted, and
// with a found printer's supplies tool tip shown over its status cell.

#include "Scenes.h"

#include "app/DialogTexts.h"
#include "discovery/qt/SearchSettingDlg.h"
#include "discovery/qt/SearchingDlg.h"
#include "discovery/qt/SelectPrinterDlg.h"
#include "qt/IpAddressCtrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QToolTip>
#include <QTreeWidget>

#include <map>

namespace tsr::screenshots {
namespace {

PrinterEntry Network(std::string_view model, std::string_view location, Ipv4Address address,
                     std::int32_t status) {
    PrinterEntry entry;
    entry.modelName = model;
    entry.location = location;
    entry.ipAddress = address;
    entry.portName = FormatIpv4(address);
    entry.status = status;
    return entry;
}

// A local queue is told by its port kind, port and queue name; the IP address keeps its default.
// Location and status are fixed, as one such printer is enough for the scenes.
PrinterEntry Local(std::string_view model, std::string_view port, std::string_view queue) {
    PrinterEntry entry;
    entry.modelName = model;
    entry.location = "B-0.03";
    entry.portKind = PORT_LOCAL_USB;
    entry.portName = port;
    entry.queueName = queue;
    entry.status = STATUS_READY;
    return entry;
}

// The last field is 1 for a range with both ends given; Single() sets it to 0 and leaves the end
// empty.
AddressRange Range(Ipv4Address start, Ipv4Address end) {
    return AddressRange{start, end, 1};
}

AddressRange Single(Ipv4Address address) {
    return AddressRange{address, {}, 0};
}

// Layout writes go nowhere: the scenes leave no profile behind.
class NoProfile final : public DialogServices {
public:
    // The catalogue is a temporary that goes away with this initialiser, so the title is copied
    // into a member, to which title() can return a reference.
    explicit NoProfile(const std::string& languageFile)
        : title_(TextCatalogue(languageFile).Message(keys::IDS_APP_TITLE)) {}
    const std::string& title() const override { return title_; }
    const SetupTexts& setupTexts() const override { return texts_; }
    const UserProfile& profile() const override { return profile_; }
    void SaveAllSettings(const PrintSettings&) override {}
    void SaveSearchSettings(const PrintSettings&) override {}
    void SavePaperOptions(const PrintSettings&) override {}

private:
    std::string title_;
    SetupTexts texts_;
    UserProfile profile_;
};

// Owns what a search window is built on (services, engine, request and settings) along with the
// window itself. The scenes return it as the shared owner in their SceneWindow, so these objects
// last as long as the picture needs them.
struct Holder : QObject {
    explicit Holder(const SceneContext& context) : services(context.languageFile) {}
    NoProfile services;
    // Begins with an empty search result; the supplies scene adds its data through SetSupplies().
    CCannedSearchEngine engine{SearchResult{}, false};
    SearchRequest request;
    PrintSettings settings;
    std::unique_ptr<QWidget> window; // goes first
    std::unique_ptr<QWidget> dialog; // the window a picture was taken of
    ~Holder() override {
        // The windows have to go before the members they were given references to. Resetting them
        // here also fixes their order: window first, then dialog, where plain member destruction
        // would take dialog first.
        window.reset();
        dialog.reset();
    }
};

SceneWindow Searching(SceneContext& context) {
    auto holder = std::make_shared<Holder>(context);
    holder->request.languageFile = context.languageFile;
    holder->request.timeout = 3;
    auto window = std::make_unique<ui::CSearchingDlg>(holder->request, holder->engine);
    // Calling the ticks by hand brings the window part-way at once, without waiting for time to
    // pass.
    for (int i = 0; i < 3; ++i) {
        window->ProgressTick();
        window->AnimationTick();
    }
    window->show();
    context.settle();
    // Taken before the move, which leaves the local pointer null; the widget itself stays at the
    // same address.
    QWidget* widget = window.get();
    holder->window = std::move(window);
    return {holder, widget};
}

SceneWindow SearchSettings(SceneContext& context) {
    auto holder = std::make_shared<Holder>(context);
    // In spite of its name this is a reference: the dialog works on the holder's own request,
    // which lives as long as the dialog does.
    SearchRequest& copy = holder->request;
    copy.languageFile = context.languageFile;
    copy.timeout = 3;
    copy.useIpOption = 1;
    // Shows both kinds of entry. The last range crosses an octet boundary: 250 to 255 in
    // 172.16.200 and 0 to 10 in 172.16.201, 17 addresses in all.
    copy.addressList = {Range({192, 168, 10, 1}, {192, 168, 10, 120}), Single({10, 20, 0, 5}),
                        Range({172, 16, 200, 250}, {172, 16, 201, 10})};
    auto window = std::make_unique<ui::CSearchSettingDlg>(copy);
    // The cast is unchecked, so kStart and kEnd have to name CIpAddressCtrl controls. The two
    // fields get the ends of the first range in the list.
    static_cast<CIpAddressCtrl*>(window->control(ui::CSearchSettingDlg::kStart))
        ->setAddress({192, 168, 10, 1});
    static_cast<CIpAddressCtrl*>(window->control(ui::CSearchSettingDlg::kEnd))
        ->setAddress({192, 168, 10, 120});
    window->show();
    context.settle();
    QWidget* widget = window.get();
    holder->window = std::move(window);
    return {holder, widget};
}

// Sorted: by location after a found printer was chosen, which stays chosen.
SceneWindow SelectPrinter(SceneContext& context, bool sorted) {
    // The sort order is kept outside the window, so it is cleared here; otherwise a scene that
    // sorted earlier in the run could decide the order of this one.
    ui::FoundSort() = {};
    auto holder = std::make_shared<Holder>(context);
    PrintSettings& settings = holder->settings;
    settings.languageFile = context.languageFile;
    // The count has to match the slots filled below, as the printers sit in an array that does not
    // know how many are in use.
    settings.printerCount = 2;
    settings.printers[0] = Network("Corvane ZR520", "A-2.14", {192, 168, 10, 25}, STATUS_READY);
    settings.printers[1] =
        Local("Corvane ZR410", "usb://Corvane/ZR410?serial=4711", "Corvane_ZR410_Office");
    // The locations are deliberately out of order and one is empty, so sorting by location visibly
    // moves the rows. Each printer has a different status.
    settings.found = {
        Network("Corvane ZR530", "C-1.20", {192, 168, 10, 102}, STATUS_POWER_SAVE),
        Network("Corvane ZR520", "D-0.40/0.41", {10, 20, 0, 5}, STATUS_ERROR),
        Network("Corvane ZR410", "B-1.11", {192, 168, 10, 7}, STATUS_WARNING),
        Network("Corvane ZR520", "", {172, 16, 201, 3}, STATUS_READY),
    };
    auto window =
        std::make_unique<ui::CSelectPrinterDlg>(holder->services, settings, holder->engine);
    window->show();
    context.settle();
    if (sorted) {
        auto* found = window->controlAs<QTreeWidget>(ui::CSelectPrinterDlg::kFoundList);
        // Chosen before sorting, so the picture shows whether the choice follows its printer, here
        // the one at D-0.40/0.41, or stays with the row number.
        found->setCurrentItem(found->topLevelItem(1));
        window->SortBy(1);
        context.settle();
    }
    QWidget* widget = window.get();
    holder->window = std::move(window);
    return {holder, widget};
}

// A printer short of toner and one with a paper jam (what the virtual
// printer's toner-low and paper-jam profiles publish).
std::map<std::uint32_t, PrinterSupplies> CannedSupplies() {
    PrinterSupplies low;
    low.answered = true;
    // The black toner entry differs from the other printer's only in its last number, 480 here
    // against 9600 there. That is 4 against 80 percent of the 12000 before it, which makes this
    // printer the one short of toner.
    low.supplies = {SupplyEntry{"1.1", "Black toner cartridge", 3, 21, 7, 12000, 480},
                    SupplyEntry{"1.2", "Drum unit", 3, 9, 7, 60000, 4200},
                    SupplyEntry{"1.3", "Waste toner box", 4, 4, 19, -2, -3}};
    low.alerts = {AlertEntry{"1.2", 3, 13, 1, -2, 8, "Paper jam in the fuser area"}};
    PrinterSupplies fine;
    fine.answered = true;
    fine.supplies = {SupplyEntry{"1.1", "Black toner cartridge", 3, 21, 7, 12000, 9600}};
    return {{Ipv4ToHost({10, 20, 0, 5}), low}, {Ipv4ToHost({192, 168, 10, 102}), fine}};
}

// The window with the tool tip over the printer's status cell: a tool tip is
// a window of its own, so both are drawn into one picture.
SceneWindow SelectPrinterSupplies(SceneContext& context) {
    ui::FoundSort() = {};
    auto holder = std::make_shared<Holder>(context);
    // Given to the engine before the dialog exists, so the data is there whenever the dialog first
    // asks for it.
    holder->engine.SetSupplies(CannedSupplies());
    PrintSettings& settings = holder->settings;
    settings.languageFile = context.languageFile;
    settings.printerCount = 1;
    settings.printers[0] = Network("Corvane ZR520", "A-2.14", {192, 168, 10, 25}, STATUS_READY);
    settings.found = {
        Network("Corvane ZR530", "C-1.20", {192, 168, 10, 102}, STATUS_READY),
        Network("Corvane ZR520", "D-0.40/0.41", {10, 20, 0, 5}, STATUS_ERROR),
        Network("Corvane ZR410", "B-1.11", {192, 168, 10, 7}, STATUS_WARNING),
    };
    auto window =
        std::make_unique<ui::CSelectPrinterDlg>(holder->services, settings, holder->engine);
    window->show();
    // The tool tip text is read from the item further down, so the dialog needs this chance to
    // fill its rows first.
    context.settle();
    auto* found = window->controlAs<QTreeWidget>(ui::CSelectPrinterDlg::kFoundList);
    QTreeWidgetItem* item = found->topLevelItem(1);
    // A point in viewport coordinates: 8 pixels into column 3, at half the height of the row. It
    // serves twice, mapped to the screen for Qt and to the dialog for the picture.
    const QPoint cell(found->header()->sectionViewportPosition(3) + 8,
                      found->visualItemRect(item).center().y());
    QToolTip::showText(found->viewport()->mapToGlobal(cell), item->toolTip(3), found->viewport());
    context.settle();
    QWidget* tip = nullptr;
    // Qt offers no public access to its tool tip window, so it is looked up by class name among
    // the top-level widgets. If none is visible, tip stays null and the picture shows the dialog
    // alone.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->inherits("QTipLabel") && top->isVisible()) {
            tip = top;
        }
    }
    const QPixmap dialog = window->grab();
    const qreal ratio = dialog.devicePixelRatio();
    // Layout is done in device-independent pixels from here on; only the pixmap's own size is
    // scaled by the ratio.
    const QSize size = dialog.deviceIndependentSize().toSize();
    QRect area(QPoint(0, 0), size);
    QPoint tipAt;
    QPixmap tipPicture;
    if (tip != nullptr) {
        tipPicture = tip->grab();
        // Where Qt puts it beside the pointer, whatever room the screen has.
        tipAt = found->viewport()->mapTo(window.get(), cell) + QPoint(2, 16);
        // Widens the picture where the tip reaches past the dialog: a 600 x 400 dialog with a 200
        // x 60 tip at (500, 380) makes an area of 700 x 440.
        area = area.united(QRect(tipAt, tipPicture.deviceIndependentSize().toSize()));
    }
    QPixmap picture(area.size() * ratio);
    // Set before painting, so the painter's coordinates are device-independent too. At a ratio of
    // 2, an area of 700 x 440 is backed by 1400 x 880 pixels.
    picture.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, and the corners covered by neither dialog nor tip would
    // show them.
    picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label; a pixmap
        // should not be copied while it is being painted on.
        QPainter painter(&picture);
        // Subtracting the area's corner keeps both parts in the picture even if the tip began left
        // of or above the dialog.
        painter.drawPixmap(-area.topLeft(), dialog);
        if (tip != nullptr) {
            painter.drawPixmap(tipAt - area.topLeft(), tipPicture);
        }
    }
    // The tip has been grabbed and is no longer needed; left visible, it could be found by a later
    // search for tool tips.
    QToolTip::hideText();
    window->hide();
    // A label showing the finished picture takes the dialog's place. It copies title, icon and
    // font because Framed() reads these from the widget it is given, and its fixed size keeps the
    // picture from being cropped or padded.
    auto shown = std::make_unique<QLabel>();
    shown->setPixmap(picture);
    shown->setFixedSize(area.size());
    shown->setWindowTitle(window->windowTitle());
    shown->setWindowIcon(window->windowIcon());
    shown->setFont(window->font());
    QWidget* widget = shown.get();
    holder->window = std::move(shown);
    holder->dialog = std::move(window);
    return {holder, widget};
}

const SceneList kScenes{
    {"searching", Searching},
    {"search-settings", SearchSettings},
    {"select-printer", [](SceneContext& c) { return SelectPrinter(c, false); }},
    {"select-printer-sorted", [](SceneContext& c) { return SelectPrinter(c, true); }},
    {"select-printer-supplies", SelectPrinterSupplies},
};

} // namespace
} // namespace tsr::screenshots
