#pragma once

#include <QListWidget>

class QMimeData;

namespace talver {

// The file list: an extended-selection list box that takes files dropped
// from the file manager and hands every drop to the window.
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);

signals:
    void dropped(const QMimeData* data);
    // Every key press, before the list's own handling, which it never changes.
    void keyDown(int key, Qt::KeyboardModifiers modifiers);
    // A double-click anywhere on the list, after it has made the entry under
    // the pointer current.
    void dblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QStringList mimeTypes() const override;
};

}  // namespace talver
