#pragma once

// What the window painted, and when: for each paint event of the watched
// widgets, the time since the log began and what the widget showed then
// (its caption, the status text, the number of entries).

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

struct Painted {
    qint64 at;  // ms since the log began
    QString shown;
};

class PaintLog : public QObject {
public:
    PaintLog() { clock_.start(); }

    // `shown` tells what the widget shows at the moment it is painted.
    void watch(QWidget* widget, std::function<QString()> shown) {
        shown_[widget] = std::move(shown);
        widget->installEventFilter(this);
    }

    const std::vector<Painted>& of(QWidget* widget) { return paints_[widget]; }
    qint64 now() const { return clock_.elapsed(); }

    // The paints of a widget between two moments.
    std::vector<Painted> between(QWidget* widget, qint64 from, qint64 to) {
        std::vector<Painted> found;
        for (const Painted& paint : paints_[widget])
            if (paint.at >= from && paint.at <= to)
                found.push_back(paint);
        return found;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            if (auto it = shown_.find(static_cast<QWidget*>(watched)); it != shown_.end())
                paints_[it->first].push_back({clock_.elapsed(), it->second()});
        return false;
    }

private:
    QElapsedTimer clock_;
    std::map<QWidget*, std::function<QString()>> shown_;
    std::map<QWidget*, std::vector<Painted>> paints_;
};

// The walks' files, and the state folder where a batch keeps its undo
// journal, in memory (tmpfs) where there is one, so that the disk's own
// delays (a synced write that waits for a busy disk) do not make the
// walks' timing the disk's.
inline void InMemoryFolder(std::unique_ptr<QTemporaryDir>& dir) {
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        if (auto inMemory = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/talver-test-XXXXXX")); inMemory->isValid())
            dir = std::move(inMemory);
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir->filePath(QStringLiteral(".state"))));
}
