#include "window/file_list_box.h"

#include "window/file_entry.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include <algorithm>

namespace talver {

namespace {

// Every entry keeps room for a mark, so that the paths of entries with and
// without one start in the same column.
class MarkColumnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The view's icon size; an empty icon would shrink it to nothing.
        const QSize column = option->decorationSize;
        QStyledItemDelegate::initStyleOption(option, index);
        option->features |= QStyleOptionViewItem::HasDecoration;
        if (option->icon.isNull())
            option->decorationSize = column;
    }
};

}  // namespace

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // The walks and the search process events after every entry; a full
    // relayout of tens of thousands of entries each time would make them
    // quadratic.
    setLayoutMode(QListView::Batched);
    setBatchSize(10);
    // A mark as tall as the text, so that the rows keep their height.
    setIconSize(QSize(fontMetrics().height(), fontMetrics().height()));
    setItemDelegate(new MarkColumnDelegate(this));
    doubtful_ = style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this);
    failed_ = style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this);
}

// The entries go before the registry they unregister from.
FileListBox::~FileListBox() { clear(); }

void FileListBox::appendEntry(FileEntry* entry) {
    addItem(entry);
    entry->owner_ = this;
    entries_.insert(entry->id(), entry);
    if (rowHeight_ == 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        rowHeight_ = std::max(itemDelegate()->sizeHint(option, indexFromItem(entry)).height(), iconSize().height());
    }
    entry->setSizeHint(QSize(widthOf(entry), rowHeight_));
}

// The sum of the characters' own advances: no shaping, and never less than
// the shaped width for the kerned Latin and Cyrillic of file names.
// The mark's column included, marked or not.
int FileListBox::widthOf(const QListWidgetItem* item) {
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    int width = 4 * margin + iconSize().width();
    for (const QChar c : item->text())
        width += advance(c);
    return width;
}

FileEntry* FileListBox::entry(int row) const { return static_cast<FileEntry*>(item(row)); }

// From the last run up, so that the rows of the runs above keep their places.
void FileListBox::removeEntries(const std::vector<int>& rows) {
    std::size_t end = rows.size();
    while (end > 0) {
        std::size_t first = end - 1;
        while (first > 0 && rows[first - 1] + 1 == rows[first])
            --first;
        model()->removeRows(rows[first], int(end - first));
        end = first;
    }
}

FileEntry* FileListBox::entryById(std::uint64_t id) const { return entries_.value(id, nullptr); }

void FileListBox::forget(const FileEntry& entry) { entries_.remove(entry.id()); }

void FileListBox::setMark(FileEntry* entry, EntryMark mark, const QString& text) {
    const QIcon& icon = mark == EntryMark::Failed ? failed_ : mark == EntryMark::Doubtful ? doubtful_ : QIcon();
    if (mark != EntryMark::None)
        entry->setIcon(icon);
    else if (entry->data(Qt::DecorationRole).isValid())
        entry->setData(Qt::DecorationRole, QVariant());
    entry->setToolTip(text);
    entry->setData(Qt::AccessibleDescriptionRole, text);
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
        setIconSize(QSize(fontMetrics().height(), fontMetrics().height()));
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
