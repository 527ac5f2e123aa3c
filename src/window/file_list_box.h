#pragma once

#include <QHash>
#include <QIcon>
#include <QListWidget>

#include <cstdint>
#include <vector>

class QMimeData;

namespace talver {

class FileEntry;

// The mark an entry carries beside its path.
enum class EntryMark {
    None,
    Doubtful,  // the file does not read as the source encoding, or the batch's guard left it alone
    Failed,    // the batch could not re-encode it
};

// The file list: an extended-selection list box that takes files dropped
// from the file manager and hands every drop to the window.
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);
    ~FileListBox() override;

    // Appends an entry whose size the view need not measure: the list lays
    // itself out again after every entry a walk adds or removes, and
    // measuring means shaping the text each time.
    void appendEntry(FileEntry* entry);

    FileEntry* entry(int row) const;
    // Removes the entries at `rows` (ascending), a run of neighbours at a
    // time.
    void removeEntries(const std::vector<int>& rows);
    // The entry of that id while it is listed, else none.
    FileEntry* entryById(std::uint64_t id) const;

    // Shows the mark before the entry's path; the tooltip and what a screen
    // reader says of the entry are `text`.
    void setMark(FileEntry* entry, EntryMark mark, const QString& text);

signals:
    void dropped(const QMimeData* data);
    // Every key press, before the list's own handling, which it never changes.
    void keyDown(int key, Qt::KeyboardModifiers modifiers);
    // A double-click anywhere on the list, after it has made the entry under
    // the pointer current.
    void dblClick();

protected:
    void changeEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QStringList mimeTypes() const override;

private:
    friend class FileEntry;
    void forget(const FileEntry& entry);
    int widthOf(const QListWidgetItem* item);
    int advance(QChar c);

    int rowHeight_ = 0;
    // The advance of each UTF-16 code unit in the list's font, measured on
    // first use: a search lists thousands of names of the same few letters.
    std::vector<int> advances_;
    QHash<std::uint64_t, FileEntry*> entries_;
    QIcon doubtful_, failed_;
};

}  // namespace talver
