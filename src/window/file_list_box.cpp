#include "file_list_box.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace talver {

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

QStringList FileListBox::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

// Any drop is taken: a drop without files still resets the count.
void FileListBox::dragEnterEvent(QDragEnterEvent* event) { event->acceptProposedAction(); }

void FileListBox::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void FileListBox::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    emit dropped(event->mimeData());
}

}  // namespace talver
