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

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QStringList mimeTypes() const override;
};

}  // namespace talver
