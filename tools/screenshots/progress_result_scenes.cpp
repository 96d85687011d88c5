// The progress window while its sender reaches the printer, while a file
// goes out, with a path too long for its label, and at the end with its
// Close button; the result window with one row of every outcome, and the
// same rows sorted by status with one selected.

#include "Scenes.h"

#include "app/DialogTexts.h"
#include "print/qt/ProgressWnd.h"
#include "print/qt/ResultWnd.h"
#include "qt/ColouredRowList.h"

#include <QHeaderView>

#include <atomic>

namespace tsr::screenshots {
namespace {

// Both objects are handed to the windows by address through Kit(), so they need to outlive every
// window, and a change made by one scene is still there for the next.
std::atomic<int> gAutoClose{0};
PrintSettings gSettings;

// The kit copies the language file name but only points at the two globals above, so a value
// changed after this call is still seen through it.
PrintWindowKit Kit(const SceneContext& context) {
    PrintWindowKit kit;
    kit.languageFile = context.languageFile;
    kit.settings = &gSettings;
    kit.progressAutoClose = &gAutoClose;
    return kit;
}

// The lambda captures printer, path, percent and finished by value, since it runs long after this
// function has returned. The name is moved into the scene and not used inside.
Scene Progress(std::string name, std::string printer, std::string path, int percent,
               bool finished) {
    return {std::move(name), [=](SceneContext& context) {
                ProgressStart start;
                start.sender = context.asker;
                start.printerText = printer;
                start.filePath = path;
                start.senderCount = 1;
                DialogTexts texts(context.languageFile, keys::IDD_PROGRESS.section);
                auto window = std::make_shared<ui::CProgressWnd>(start, Kit(context), texts);
                // The second number is ten times the percentage, to go with the 1000 before it: 42
                // gives 420, and 100 gives the full 1000.
                window->handle().post(WM_PRN_PROGRESS, 1000, 10 * percent);
                if (finished) {
                    // Posted behind the progress message, so the window hears of its last progress
                    // before it hears of the end.
                    window->handle().post(WM_PRN_FINISHED);
                }
                // The messages above were only posted; running the event loop here lets the window
                // handle them before it is handed over.
                context.settle();
                return SceneWindow{window, window.get()};
            }};
}

// While the sender is still trying to reach its printer.
Scene Connecting(std::string name, std::string printer) {
    // No progress message is posted here, so the window keeps the state OpenConnectingWindow()
    // gave it.
    return {std::move(name), [=](SceneContext& context) {
                SenderWindowStart start{context.asker, printer, 0, 1};
                std::shared_ptr<ui::CProgressWnd> window =
                    ui::OpenConnectingWindow(Kit(context), start);
                context.settle();
                return SceneWindow{window, window.get()};
            }};
}

// Fills what the outcomes have in common. The printed flag, page count and note keep their
// defaults; Results() sets them on the two rows that need them.
PrintResult Row(std::string_view model, std::string_view location, std::string_view address,
                std::string_view path, std::uint16_t code) {
    PrintResult r;
    r.modelName = model;
    r.location = location;
    r.addressText = address;
    r.filePath = path;
    r.resultCode = code;
    // Set on every row, whatever its code, so the one with RESULT_TOO_LARGE has a limit to go with
    // it.
    r.sizeLimitMB = 40;
    return r;
}

// A negative sortColumn leaves the rows as they arrived; otherwise it is the index of the header
// section to sort by, 4 being the status column.
Scene Results(std::string name, int sortColumn) {
    return {std::move(name), [=](SceneContext& context) {
                DialogTexts texts(context.languageFile, keys::IDD_DLG_RESULT.section);
                // Stays set for the rest of the run. The progress scenes do not see it, because
                // scenes are made in name order and "progress-" comes before "result-".
                gSettings.progressAutoClose = 1;
                auto window = std::make_shared<ui::CResultWnd>(context.asker, Kit(context), texts);
                const PrintResult rows[] = {
                    Row("Corvane ZR520", "A-2.14", "192.168.10.25",
                        "/home/alice/reports/quarterly.pdf", RESULT_SENT),
                    Row("Corvane ZR520", "A-2.14", "192.168.10.25",
                        "/home/alice/scans/contract.tif", RESULT_CANCELLED),
                    Row("Corvane ZR530", "B-0.03", "192.168.10.31",
                        "/home/alice/reports/quarterly.pdf", RESULT_NO_HARD_DISK),
                    Row("Corvane ZR530", "B-0.03", "192.168.10.31", "/home/alice/photo.jpg",
                        RESULT_NOT_SUPPORTED),
                    Row("Corvane ZR520 PS", "", "usb://Corvane/ZR520 (Corvane_ZR520_Office)",
                        "/home/alice/missing.pdf", RESULT_OPEN_ERROR),
                    Row("Corvane ZR520 PS", "", "usb://Corvane/ZR520 (Corvane_ZR520_Office)",
                        "/home/alice/scans/archive-2026.tif", RESULT_TOO_LARGE),
                    Row("Corvane ZR540", "C-3.05", "192.168.10.40", "/home/alice/notes.pdf", 9),
                    Row("Corvane ZR530", "D-1.02", "192.168.10.52", "/home/alice/payroll.pdf",
                        RESULT_OTHER_PRINTER),
                    Row("Corvane ZR540", "C-3.05", "192.168.10.40", "/home/alice/handout.pdf",
                        RESULT_SENT),
                    Row("Corvane ZR540", "C-3.05", "192.168.10.40", "/home/alice/agenda.pdf",
                        RESULT_SENT),
                };
                // Takes each row by value, as the table is const and two rows are altered.
                // RESULT_SENT thus appears in three forms: plain for the first quarterly.pdf, with
                // 12 printed pages for handout.pdf, and with a note for agenda.pdf.
                for (PrintResult row : rows) {
                    if (row.filePath.view().ends_with("handout.pdf")) {
                        row.printed = true; // the printer reported the job's end
                        row.printedPages = 12;
                    } else if (row.filePath.view().ends_with("agenda.pdf")) {
                        row.note = ResultNote::EndedAbruptly;
                    }
                    // Each message needs a heap copy of its own, since the loop variable is gone
                    // by the time settle() has the message handled.
                    auto record = std::make_unique<PrintResult>(row);
                    PostOwned(window->handle(), WM_PRN_RESULT, record);
                }
                window->handle().post(WM_PRN_ALL_DONE, 0);
                // Has to come before the sorting below: the list has no rows until the posted
                // results have been handled, and topLevelItem(0) would be null.
                context.settle();
                if (sortColumn >= 0) {
                    // The sent row, selected, moves with the sort.
                    window->list().setCurrentItem(window->list().topLevelItem(0));
                    // Emitting the header's signal runs the slots a mouse click on that column
                    // would run, so the window sorts in its own way. main() settles once more
                    // before it takes the picture.
                    emit window->list().header()->sectionClicked(sortColumn);
                }
                return SceneWindow{window, window.get()};
            }};
}

const SceneList kScenes{
    Connecting("progress-connecting", "Corvane ZR520 (192.168.10.25)"),
    Progress("progress-printing", "Corvane ZR520 (192.168.10.25)",
             "/home/alice/reports/quarterly.pdf", 42, false),
    Progress("progress-long-path", "Corvane ZR520 PS\n(usb://Corvane/ZR520 (Corvane_ZR520_Office))",
             "/home/alice/projects/2026/customer-correspondence/signed-contracts/"
             "contract-0042-final.pdf",
             77, false),
    Progress("progress-finished", "Corvane ZR520 (192.168.10.25)", "/home/alice/scans/contract.tif",
             100, true),
    Results("result-every-outcome", -1),
    Results("result-sorted-by-status", 4),
};

} // namespace
} // namespace tsr::screenshots
