/*
 * Puts a replaceable step in front of two desktop services, the file dialog and the opening of
 * help files. GetOpenFileNames uses up queued answers in the order they were set and shows a real
 * dialog once none is left. An opener, once set, stays in use for later calls of Open until it is
 * replaced.
 */
#include "ui/DesktopSeams.h"

#include <QDesktopServices>
#include <QFileDialog>

#include <deque>

namespace tsr::ui {
namespace {

std::deque<QStringList>& QueuedAnswers() {
    static std::deque<QStringList> answers;
    return answers;
}

std::function<bool(const QUrl&)>& Opener() {
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

} // namespace

std::optional<QStringList> FileOpenDialog::GetOpenFileNames(QWidget* parent,
                                                            const QStringList& filters,
                                                            const QString& defaultSuffix,
                                                            int& filterIndex) {
    if (!QueuedAnswers().empty()) {
        QStringList files = QueuedAnswers().front();
        QueuedAnswers().pop_front();
        // A queued empty list stands for a cancelled dialog. Queued answers leave filterIndex as
        // it was.
        if (files.isEmpty()) {
            return std::nullopt;
        }
        return files;
    }
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(defaultSuffix);
    if (filterIndex >= 0 && filterIndex < filters.size()) {
        dialog.selectNameFilter(filters[filterIndex]);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // indexOf gives -1 for a filter not in the list; passed in again, that value fails the range
    // check above and selects nothing.
    filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    return dialog.selectedFiles();
}

void FileOpenDialog::SetNextFileNames(QStringList files) {
    QueuedAnswers().push_back(std::move(files));
}

void FileOpenDialog::Reset() {
    QueuedAnswers().clear();
}

bool HelpViewer::Open(const QString& file) {
    const QUrl url = QUrl::fromLocalFile(file);
    // Passing an empty function to SetOpener brings the desktop service back.
    if (Opener()) {
        return Opener()(url);
    }
    return QDesktopServices::openUrl(url);
}

void HelpViewer::SetOpener(std::function<bool(const QUrl&)> opener) {
    Opener() = std::move(opener);
}

} // namespace tsr::ui
