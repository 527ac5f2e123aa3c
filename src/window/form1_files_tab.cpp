// The files tab: the file list with its drops and keys, and the batch
// recoding.

#include "window/form1.h"

#include "files/detect/detection_worker.h"
#include "window/background_work.h"
#include "window/file_entry.h"
#include "window/file_list_box.h"
#include "files/search/file_system.h"
#include "files/paths/native_path.h"
#include "window/toolkit.h"

#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QUrl>

#include <functional>
#include <vector>

namespace talver {

void Form1::connectFilesTab() {
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(Command6, &QPushButton::clicked, this, &Form1::Command6_Click);
    connect(List1, &FileListBox::keyDown, this, &Form1::List1_KeyDown);
    connect(List1, &FileListBox::dropped, this, &Form1::List1_OLEDragDrop);
}

void Form1::setStatusText(const QString& text) { StatusBar1->showMessage(text); }

std::filesystem::path Form1::EntryPath(int position) const { return List1->entry(position)->path(); }

// Summed over the selection's ranges, so the walks stay linear in the list.
int Form1::SelectedCount() const {
    int count = 0;
    for (const QItemSelectionRange& range : List1->selectionModel()->selection())
        count += range.height();
    return count;
}

void Form1::ClearFileList() {
    AddedCount = 0;
    detector_->Forget();
    List1->clear();
    pathKeys_ = PathKeys();
    UpdateRecodeButton();
}

void Form1::AddFileToList(const std::filesystem::path& path) { addFileToList(path, false); }

void Form1::AddFoundFileToList(const std::filesystem::path& path) { addFileToList(path, true); }

void Form1::addFileToList(const std::filesystem::path& path, bool testedAsFile) {
    if (!pathKeys_.Insert(path))
        return;
    if (List1->count() >= kMaxListEntries) {
        // Not registered, so that it can be added once there is room; a
        // running search ends here, with this status.
        pathKeys_.Remove(path);
        setStatusText(QStringLiteral("Список полон: в нём не больше %1 файлов").arg(kMaxListEntries));
        if (Flags.SearchRunning) {
            Flags.StopSearch = true;
            work_->RequestStop();
        }
        return;
    }
    if (!testedAsFile && !FileExists(path))
        return;
    auto* entry = new FileEntry(path, nextEntryId_++);
    List1->appendEntry(entry);
    detector_->Enqueue(entry->id(), path);
    ++AddedCount;
    setStatusText(QStringLiteral("Добавлено ") + QString::number(AddedCount) + QStringLiteral(" файлов(а)"));
}

void Form1::UpdateRecodeButton() { Command4->setEnabled(List1->count() > 0); }

void Form1::Command6_Click() {
    ClearFileList();
    setStatusText(QStringLiteral("Список очищен"));
}

void Form1::List1_OLEDragDrop(const QMimeData* data) {
    AddedCount = 0;
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        for (const QUrl& url : urls)
            AddFileToList(PathFromFileUrl(url));
    }
    UpdateRecodeButton();
}

void Form1::List1_KeyDown(int key, Qt::KeyboardModifiers shift) {
    const Qt::KeyboardModifiers held = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_Delete)
        deleteSelectedEntries();
    else if (key == Qt::Key_A && held == Qt::ControlModifier)
        selectAllEntries();
}

void Form1::deleteSelectedEntries() {
    int removed = SelectedCount();
    if (removed == List1->count()) {
        ClearFileList();
    } else {
        const FocusKeeper focus(this);
        Command3->setEnabled(false);
        Command4->setEnabled(false);
        List1->setEnabled(false);
        removed = 0;
        // The walk keeps the marks itself: a selection model of thousands of
        // ranges costs time in proportion to them at every removal.
        std::vector<char> marked(static_cast<std::size_t>(List1->count()));
        int stillMarked = 0;
        for (const QItemSelectionRange& range : List1->selectionModel()->selection())
            for (int row = range.top(); row <= range.bottom(); ++row, ++stillMarked)
                marked[static_cast<std::size_t>(row)] = 1;
        List1->clearSelection();
        ThrottledEventProcessing processPendingEvents(this);
        std::size_t i = 0;
        while (stillMarked != 0) {
            if (marked[i]) {
                pathKeys_.Remove(EntryPath(int(i)));
                delete List1->takeItem(int(i));
                marked.erase(marked.begin() + std::ptrdiff_t(i));
                --stillMarked;
                ++removed;
                AddedCount = List1->count();
                setStatusText(QStringLiteral("Удалено из списка: ") + QString::number(removed) +
                              QStringLiteral("    осталось удалить: ") + QString::number(stillMarked));
            } else {
                ++i;
            }
            processPendingEvents();
            // Only "Очистить список" can shrink the list meanwhile, and only
            // a running search can grow it, with unmarked entries.
            if (List1->count() < int(marked.size()))
                stillMarked = 0;
            marked.resize(static_cast<std::size_t>(List1->count()));
        }
        List1->setEnabled(true);
        Command3->setEnabled(true);
        Command4->setEnabled(true);
    }
    setStatusText(QStringLiteral("Удалено из списка: ") + QString::number(removed) +
                  QStringLiteral("    осталось в списке: ") + QString::number(List1->count()));
    UpdateRecodeButton();
}

// The last position is taken once; if the list shrinks meanwhile, the walk
// stops at its new end.  Selecting the run from the top each time keeps the
// selection one range, where selecting entry by entry would pile up ranges.
void Form1::selectAllEntries() {
    const int last = List1->count() - 1;
    const FocusKeeper focus(this);
    ThrottledEventProcessing processPendingEvents(this);
    for (int i = 0; i <= last && i < List1->count(); ++i) {
        const QItemSelection run(List1->model()->index(0, 0), List1->model()->index(i, 0));
        List1->selectionModel()->select(run, QItemSelectionModel::Select);
        processPendingEvents();
    }
}

// The search hands over only what it has just tested with FileExists's own
// rule; resolving the whole path again, name by name, cost more than the
// rest of the window's work for each file found.
void Form1::onFindFile(const std::filesystem::path& path) {
    AddFoundFileToList(path);
    const int last = List1->count() - 1;
    // Silently: the view would answer the change by laying the whole list
    // out at once, for every file found.  It reads the current entry afresh
    // when it paints.
    const QSignalBlocker quiet(List1->selectionModel());
    List1->selectionModel()->setCurrentIndex(List1->model()->index(last, 0), QItemSelectionModel::NoUpdate);
}

}  // namespace talver
