#pragma once

#include <QTabWidget>

class QKeyEvent;

namespace talver {

// A tab strip whose tabs carry keys and which reports the client rectangle
// below its tabs.  The panels are not its pages: they are the window's own
// children, laid over that rectangle.
class TabStrip : public QTabWidget {
    Q_OBJECT
public:
    explicit TabStrip(QWidget* parent = nullptr);

    void addKeyedTab(const QString& key, const QString& caption);
    QString selectedKey() const;
    void selectKey(const QString& key);

    // Ctrl+Tab and Ctrl+PgDn select the next tab, Ctrl+Shift+Tab and
    // Ctrl+PgUp the one before, round the strip, wherever the focus is in the
    // window.  True when the key was one of them.
    bool stepByKey(const QKeyEvent& key);

    // The rectangle below the tabs, in the parent's coordinates.
    QRect clientRect() const;
};

}  // namespace talver
