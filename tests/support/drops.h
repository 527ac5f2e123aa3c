#pragma once

// Drops delivered to the list as a file manager sends them.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <filesystem>

// The text/uri-list line of a local path, every byte outside the unreserved
// set percent-encoded, as file managers write it.
inline QByteArray FileUrlOf(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    return "file://" + QByteArray(bytes.data(), qsizetype(bytes.size())).toPercentEncoding("/");
}

inline QMimeData* UriList(const std::vector<std::filesystem::path>& paths) {
    QByteArray list;
    for (const auto& path : paths)
        list += FileUrlOf(path) + "\r\n";
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/uri-list"), list);
    return data;
}

inline void Drop(QWidget* list, QMimeData* data) {
    QWidget* target = list;
    if (auto* view = list->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport")))
        target = view;
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    delete data;
}
