#pragma once
// The "Files" group of the main window: the list of up to ten files that one
// Print sends to every checked printer, in the order shown, with Add (the
// file-open dialog), dropped files, Up, Down and Del. A file is taken when
// the listed printers' file types (SelectionCaps) name its extension; a
// shortcut that is not such a file stands for its target. The FileList is
// edited in place and mirrors the rows at every step.
//
// Threads: GUI thread only.

#include "app/Records.h"

#include <QObject>
#include <QStringList>

#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;
class QWidget;

namespace tsr::ui {

// What the checks made of one batch of paths (Add or drop).
struct FileBatch {
    std::vector<std::string> added; // in order; the paths to list
    std::string notSupported;       // "\r\n<short name>" per file
    std::string alreadyListed;      // "\r\n<short name>" per file
    std::string tooLong;            // "\r\n<path>" per file
    bool overLimit = false;         // an 11th file: nothing of the batch is taken
};

// Checks `paths` against `caps` (nothing is supported without caps) with
// `listed` files already in the list.
FileBatch CheckFiles(const std::vector<std::string>& paths, const FileList& listed,
                     const ModelEntry* caps);

class CFileListPanel : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        QTreeWidget* list;
        QPushButton* up;
        QPushButton* down;
        QPushButton* del;
        QPushButton* add;
    };
    // Message bodies of the four boxes and their caption.
    struct Texts {
        std::string notSupported;
        std::string fileOver;
        std::string sameFile;
        std::string nameTooLong;
        std::string title;
    };

    CFileListPanel(Widgets widgets, FileList& files, Texts texts, QWidget* dialog);

    // The capabilities the file types come from; rebuilds the filter.
    void SetCaps(const ModelEntry* caps);
    const std::string& filterText() const { return filter_; }
    // Rows from the FileList, keeping the scroll positions.
    void Fill();

    void Add();
    void Drop(const std::vector<std::string>& paths);
    void MoveUp();
    void MoveDown();
    void Delete();

    bool changed() const { return changed_; }
    // The FileList from the rows (Print and Apply, when changed).
    void Transfer();

signals:
    // The number of files may have changed (Print's enabling follows it).
    void filesChanged();

private:
    void OnSelectionChanged();
    void ShowBatchMessages(const FileBatch& batch);
    void AppendRows(const std::vector<std::string>& paths);
    void WidenPathColumn(const QString& path, bool onlyWhenWider);
    void Move(bool up);
    void UpdateAddButton();

    Widgets w_;
    FileList& files_;
    Texts texts_;
    QWidget* dialog_;
    const ModelEntry* caps_ = nullptr;
    std::string filter_;
    std::string defaultExtension_;
    int filterIndex_ = -1;
    bool changed_ = false;
    bool movedUp_ = false;
    bool movedDown_ = false;
};

} // namespace tsr::ui
