/*
 * Keeps a key with each tab, selects tabs by key or keyboard step, and works out where the panels
 * go. The key lives in the tab bar's data for that index, so addKeyedTab() writes what
 * selectedKey() and selectKey() look up. The pages are empty widgets that refuse the focus.
 */
#include "window/tab_strip.h"

#include "window/tab_strip_accessible.h"

#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

namespace talver {

TabStrip::TabStrip(QWidget* parent) : QTabWidget(parent) { InstallTabStripAccessible(); }

void TabStrip::addKeyedTab(const QString& key, const QString& caption) {
    auto* page = new QWidget(this);
    page->setFocusPolicy(Qt::NoFocus);
    const int index = addTab(page, caption);
    tabBar()->setTabData(index, key);
}

QString TabStrip::selectedKey() const {
    const int index = currentIndex();
    return index < 0 ? QString() : tabBar()->tabData(index).toString();
}

// The first tab with the key wins; an unknown key leaves the selection as it was.
void TabStrip::selectKey(const QString& key) {
    for (int i = 0; i < count(); ++i)
        if (tabBar()->tabData(i).toString() == key) {
            setCurrentIndex(i);
            return;
        }
}

bool TabStrip::stepByKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (!(modifiers & Qt::ControlModifier) || (modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const bool shift = modifiers & Qt::ShiftModifier;
    int step = 0;
    switch (key.key()) {
    case Qt::Key_Tab:
        step = shift ? -1 : 1;
        break;
    case Qt::Key_Backtab:  // X11 sends Shift+Tab as Backtab
        step = -1;
        break;
    case Qt::Key_PageDown:
        // With Shift the step stays 0, so Ctrl+Shift+PgDn is reported as not handled.
        step = shift ? 0 : 1;
        break;
    case Qt::Key_PageUp:
        step = shift ? 0 : -1;
        break;
    default:
        break;
    }
    if (step == 0 || count() == 0)
        return false;
    // Adding count() keeps the dividend from going negative: of 4 tabs, from index 0 back, (0 - 1
    // + 4) % 4 = 3.
    setCurrentIndex((currentIndex() + step + count()) % count());
    return true;
}

QRect TabStrip::clientRect() const {
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    // The style answers in the strip's own coordinates; pos() shifts that to the parent's.
    return contents.translated(pos());
}

}  // namespace talver
