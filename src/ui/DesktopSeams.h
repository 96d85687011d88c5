#pragma once
// The two places where the main window hands over to the desktop: the
// file-open dialog and the help viewer. Tests replace both: SetNextFileNames
// queues the answer of the next file-open dialog (which is then not shown),
// SetHelpOpener takes the help file's address instead of the desktop.
//
// Threads: GUI thread only.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace tsr::ui {

class FileOpenDialog {
public:
    // Several existing files; nothing when cancelled. `filterIndex` is
    // preselected when it is not negative and becomes the chosen filter.
    static std::optional<QStringList> GetOpenFileNames(QWidget* parent, const QStringList& filters,
                                                       const QString& defaultSuffix,
                                                       int& filterIndex);
    // The next call answers `files` (an empty list: cancelled) without a window.
    static void SetNextFileNames(QStringList files);
    static void Reset();
};

class HelpViewer {
public:
    // Opens the file with the desktop's viewer; false when that fails.
    static bool Open(const QString& file);
    // Replaces the desktop for the following calls; an empty function restores it.
    static void SetOpener(std::function<bool(const QUrl&)> opener);
};

} // namespace tsr::ui
