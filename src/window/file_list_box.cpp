#include "file_list_box.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace talver {

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // The walks and the search process events after every entry; a full
    // relayout of tens of thousands of entries each time would make them
    // quadratic.
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(100);
}

QStringList FileListBox::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

// Any drop is taken: a drop without files still resets the count.
void FileListBox::dragEnterEvent(QDragEnterEvent* event) { event->acceptProposedAction(); }

void FileListBox::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void FileListBox::keyPressEvent(QKeyEvent* event) {
    emit keyDown(event->key(), event->modifiers());
    QListWidget::keyPressEvent(event);
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    emit dblClick();
}

void FileListBox::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    emit dropped(event->mimeData());
}

}  // namespace talver
