#pragma once

#include <QListWidget>

#include <vector>

class QMimeData;

namespace talver {

// The file list: an extended-selection list box that takes files dropped
// from the file manager and hands every drop to the window.
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);

    // Appends an entry whose size the view need not measure: the list lays
    // itself out again after every entry a walk adds or removes, and
    // measuring means shaping the text each time.
    void appendEntry(QListWidgetItem* item);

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
    int advance(QChar c);

    int rowHeight_ = 0;
    // The advance of each UTF-16 code unit in the list's font, measured on
    // first use: a search lists thousands of names of the same few letters.
    std::vector<int> advances_;
};

}  // namespace talver
