#include "window/tab_strip.h"

#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

namespace talver {

TabStrip::TabStrip(QWidget* parent) : QTabWidget(parent) {}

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

void TabStrip::selectKey(const QString& key) {
    for (int i = 0; i < count(); ++i)
        if (tabBar()->tabData(i).toString() == key) {
            setCurrentIndex(i);
            return;
        }
}

QRect TabStrip::clientRect() const {
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    return contents.translated(pos());
}

}  // namespace talver
