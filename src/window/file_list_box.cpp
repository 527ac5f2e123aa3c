#include "window/file_list_box.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace talver {

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // The walks and the search process events after every entry; a full
    // relayout of tens of thousands of entries each time would make them
    // quadratic.
    setLayoutMode(QListView::Batched);
    setBatchSize(10);
}

void FileListBox::appendEntry(QListWidgetItem* item) {
    addItem(item);
    if (rowHeight_ == 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        rowHeight_ = itemDelegate()->sizeHint(option, indexFromItem(item)).height();
    }
    // The sum of the characters' own advances: no shaping, and never less
    // than the shaped width for the kerned Latin and Cyrillic of file names.
    int width = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    for (const QChar c : item->text())
        width += advance(c);
    item->setSizeHint(QSize(width, rowHeight_));
}

int FileListBox::advance(QChar c) {
    if (advances_.empty())
        advances_.assign(0x10000, -1);
    int& known = advances_[c.unicode()];
    if (known < 0)
        known = fontMetrics().horizontalAdvance(c);
    return known;
}

// Entries measured in another font or style would keep the old sizes.
void FileListBox::changeEvent(QEvent* event) {
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        rowHeight_ = 0;
        advances_.clear();
        for (int i = 0; i < count(); ++i)
            item(i)->setData(Qt::SizeHintRole, QVariant());
    }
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
