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

#include <QApplication>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QUrl>

#include <algorithm>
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

void Form1::setStatusText(const QString& text) {
    filesStatus_ = text;
    StatusBar1->showMessage(text);
}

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

// The walk runs without a turn of the event loop: it is quick over the
// largest list, and nothing but its own texts could come in between.  The
// per-entry texts are still written, in order.  Disabling the list hands
// the focus on; the walk gives it back.
void Form1::deleteSelectedEntries() {
    int removed = SelectedCount();
    if (removed == List1->count()) {
        ClearFileList();
    } else {
        QWidget* const focus = QApplication::focusWidget();
        Command3->setEnabled(false);
        Command4->setEnabled(false);
        List1->setEnabled(false);
        std::vector<int> rows;
        rows.reserve(std::size_t(removed));
        for (const QItemSelectionRange& range : List1->selectionModel()->selection())
            for (int row = range.top(); row <= range.bottom(); ++row)
                rows.push_back(row);
        std::sort(rows.begin(), rows.end());
        List1->clearSelection();
        const int before = List1->count();
        removed = 0;
        for (const int row : rows) {
            pathKeys_.Remove(EntryPath(row));
            ++removed;
            AddedCount = before - removed;
            setStatusText(QStringLiteral("Удалено из списка: ") + QString::number(removed) +
                          QStringLiteral("    осталось удалить: ") + QString::number(int(rows.size()) - removed));
        }
        List1->removeEntries(rows);
        List1->setEnabled(true);
        Command3->setEnabled(true);
        Command4->setEnabled(true);
        if (focus && focus != QApplication::focusWidget() && focus->isEnabled() && focus->isVisible())
            focus->setFocus(Qt::OtherFocusReason);
    }
    setStatusText(QStringLiteral("Удалено из списка: ") + QString::number(removed) +
                  QStringLiteral("    осталось в списке: ") + QString::number(List1->count()));
    UpdateRecodeButton();
}

// Entries already selected stay selected; one range, whatever the list's size.
void Form1::selectAllEntries() {
    const int last = List1->count() - 1;
    if (last < 0)
        return;
    const QItemSelection all(List1->model()->index(0, 0), List1->model()->index(last, 0));
    List1->selectionModel()->select(all, QItemSelectionModel::Select);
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
