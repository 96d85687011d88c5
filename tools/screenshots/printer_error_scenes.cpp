// The printer-error window: a network printer that cannot be reached, one
// that does not take data, and a local queue whose name takes two lines.

#include "Scenes.h"

#include "print/qt/PrinterErrorWnd.h"

namespace tsr::screenshots {
namespace {

Scene PrinterError(std::string name, std::string printerText, SenderText text) {
    return {std::move(name), [printerText, text](SceneContext& context) {
                auto window = std::make_shared<ui::CPrinterErrorWnd>(
                    SenderWindowStart{context.asker, printerText},
                    DialogTexts(context.languageFile, keys::IDD_PRINT_EXE.section));
                window->handle().post(WM_PRN_SENDER_TEXT, static_cast<WParam>(text));
                window->handle().post(WM_PRN_SENDER_SHOW);
                context.settle();
                return SceneWindow{window, window.get()};
            }};
}

const SceneList kScenes{
    PrinterError("printer-error-communication", "Corvane ZR520 (192.168.10.25)",
                 SenderText::CommunicationError),
    PrinterError("printer-error-busy", "Corvane ZR520 (192.168.10.25)", SenderText::PrinterBusy),
    PrinterError("printer-error-local-queue",
                 "Corvane ZR520 PS\n(usb://Corvane/ZR520?serial=4711 (Corvane_ZR520_Office))",
                 SenderText::PrinterBusy),
};

} // namespace
} // namespace tsr::screenshots
