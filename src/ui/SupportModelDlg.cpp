/*
 * Fills a read-only table of models once, in the constructor, and writes the layout back when the
 * dialog ends. Column widths pass through the profile under the same section and keys in both
 * directions: the constructor reads them over the defaults and done() stores the current ones.
 */
#include "ui/SupportModelDlg.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

namespace tsr::ui {
namespace {

using qt::ControlKind;
using S = CSupportModelDlg;

constexpr qt::ControlTemplate kControls[] = {
    {S::kList, ControlKind::List, "", {7, 7, 209, 91}},
    {S::kOk, ControlKind::DefaultButton, "OK", {88, 112, 50, 14}},
};

constexpr qt::DialogTemplate kTemplate{
    keys::IDD_SUPPORT_MODEL, "Suppor Model", {0, 0, 223, 133}, "Arial", 9, kControls};

constexpr std::string_view kSection = "SupportModel";

// Column 0 is kept under SuppColumnWidth0. Reading and storing both build the key here, so the two
// cannot drift apart.
std::string ColumnKey(int i) {
    return "SuppColumnWidth" + std::to_string(i);
}

std::string LanguageFileOf(const PrintSettings* settings) {
    return settings != nullptr ? settings->languageFile.str() : std::string();
}

} // namespace

std::string FurtherFileTypes(const ModelEntry& model) {
    std::string text;
    // Starts at the second type: PDF, TIFF and JPEG give "TIFF, JPEG", while a model with one type
    // or none gives an empty text.
    for (std::size_t i = 1; i < model.fileTypes.size(); ++i) {
        text += (text.empty() ? "" : ", ") + model.fileTypes[i].name.str();
    }
    return text;
}

CSupportModelDlg::CSupportModelDlg(DialogServices& app, const PrintSettings* settings,
                                   QWidget* parent)
    : CDialogFrame(kTemplate, parent, DeferredBuild{}), app_(app) {
    DialogTexts texts(LanguageFileOf(settings), keys::IDD_SUPPORT_MODEL.section);
    Build(texts);
    setFixedSize(size());
    // Connected before the test for missing settings, so OK closes the empty dialog too.
    connect(controlAs<QPushButton>(kOk), &QPushButton::clicked, this, &CSupportModelDlg::accept);
    if (settings == nullptr) {
        return;
    }
    auto* list = controlAs<QTreeWidget>(kList);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->header()->setSectionsMovable(true);
    list->header()->setSectionsClickable(false);
    // A stretched last section would take its width from the window, and done() would store that
    // instead of the user's choice.
    list->header()->setStretchLastSection(false);
    InsertColumns(*list, texts, keys::IDC_LIST_SUPPORT_COLUMNS);
    const UserProfile::Snapshot layout = app_.profile().Read();
    for (int i = 0; i < list->columnCount(); ++i) {
        // The width set by InsertColumns is the fallback for a column with no stored value, so the
        // columns must exist first.
        list->setColumnWidth(i, layout.GetInt(kSection, ColumnKey(i), list->columnWidth(i)));
    }
    for (const ModelEntry& model : settings->models) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, QString::fromStdString(model.modelName.str()));
        item->setText(1, QString::fromStdString(model.version.str()));
        item->setText(2, QString::fromStdString(FurtherFileTypes(model)));
    }
}

// QDialog's accept() and reject() both lead here, so the layout is stored however the dialog is
// left.
void CSupportModelDlg::done(int result) {
    // A second call still reaches the base class but stores nothing again.
    if (!stored_) {
        stored_ = true;
        UserProfile::Changes changes;
        const QPoint place = NormalFramePlace();
        changes.SetInt(kSection, "MainTop", place.y());
        changes.SetInt(kSection, "MainLeft", place.x());
        auto* list = controlAs<QTreeWidget>(kList);
        for (int i = 0; i < list->columnCount(); ++i) {
            // Widths go by logical column, so columns dragged to another place keep their own
            // width; their order is not stored.
            changes.SetInt(kSection, ColumnKey(i), list->columnWidth(i));
        }
        app_.profile().Apply(changes);
    }
    CDialogFrame::done(result);
}

} // namespace tsr::ui
