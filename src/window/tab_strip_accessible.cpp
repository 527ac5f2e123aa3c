/*
 * Gives the tab bar of a TabStrip its own accessible interfaces in place of Qt's. Qt asks the
 * installed factory for an interface, and the factory answers only for a QTabBar whose parent is a
 * TabStrip. The resulting TabBarAccessible makes a TabAccessible for an index when it is first
 * asked for, registers it with Qt and remembers its id, so later requests get the same object. A
 * tab's interface stores just the bar and an index and reads caption, state and position from the
 * bar at each call.
 */
#include "window/tab_strip_accessible.h"

#include "window/tab_strip.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QTabBar>

#include <map>

namespace talver {

namespace {

// One tab, which is no QObject and so is known by its bar and index. It describes whichever tab
// stands at that index now; it does not follow a tab that moves.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TabAccessible(QTabBar* bar, int index) : bar_(bar), index_(index) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: with two base classes the action part lies at another address than the
        // object, and the caller gets a bare void*.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    // False once the bar is destroyed or has too few tabs for this index; a client may still hold
    // the interface then, so the methods that read the tab check this first.
    bool isValid() const override { return bar_ && index_ < bar_->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(bar_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name:
            return bar_->tabText(index_);
        case QAccessible::Description:
            return bar_->tabToolTip(index_);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect local = bar_->tabRect(index_);
        // Accessibility works in screen coordinates, tabRect() in the bar's; only the corner needs
        // mapping, as the size stays the same.
        return QRect(bar_->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.disabled = !bar_->isTabEnabled(index_);
        s.invisible = !bar_->isVisible() || !bar_->isTabVisible(index_);
        s.selectable = true;
        s.selected = index_ == bar_->currentIndex();
        s.focusable = bar_->focusPolicy() != Qt::NoFocus;
        // The keyboard focus belongs to the bar as a whole, so the selected tab is the one that
        // reports it.
        s.focused = s.selected && bar_->hasFocus();
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // A press on a disabled tab, or an action of another name, does nothing.
        if (isValid() && name == pressAction() && bar_->isTabEnabled(index_))
            bar_->setCurrentIndex(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Turns null when the bar is destroyed, which isValid(), window() and parent() rely on.
    QPointer<QTabBar> bar_;
    int index_;
};

class TabBarAccessible : public QAccessibleWidget {
public:
    explicit TabBarAccessible(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    // Qt's registry owns the tab interfaces, which would outlive the bar's unless they are deleted
    // here by id.
    ~TabBarAccessible() override {
        for (const auto& [index, id] : tabs_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return bar()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= bar()->count())
            return nullptr;
        // Entries past the end stay in the map when tabs are removed; the range check above hides
        // them, and they serve again if the count grows back.
        if (const auto found = tabs_.find(index); found != tabs_.end())
            return QAccessible::accessibleInterface(found->second);
        auto* tab = new TabAccessible(bar(), index);
        // Registering hands the object to Qt; the map keeps the id, not the pointer.
        tabs_[index] = QAccessible::registerAccessibleInterface(tab);
        return tab;
    }
    // Finds only tabs that child() has already handed out; any other interface gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [index, id] : tabs_)
            if (QAccessible::accessibleInterface(id) == child)
                return index;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const int index = bar()->tabAt(bar()->mapFromGlobal(QPoint(x, y)));
        return index < 0 ? nullptr : child(index);
    }
    QAccessibleInterface* focusChild() const override {
        // Without tabs the current index is -1, which child() answers with nullptr.
        return bar()->hasFocus() ? child(bar()->currentIndex()) : nullptr;
    }

private:
    QTabBar* bar() const { return static_cast<QTabBar*>(object()); }
    // Tab index to registered id; mutable because the const child() fills it on demand.
    mutable std::map<int, QAccessible::Id> tabs_;
};

// Qt tries the class name of an object and then those of its base classes; nullptr lets it go on
// to its other factories.
QAccessibleInterface* TabStripFactory(const QString& key, QObject* object) {
    if (key != QLatin1String("QTabBar"))
        return nullptr;
    auto* bar = qobject_cast<QTabBar*>(object);
    if (!bar || !qobject_cast<TabStrip*>(bar->parentWidget()))
        return nullptr;
    return new TabBarAccessible(bar);
}

}  // namespace

void InstallTabStripAccessible() {
    // The initialiser runs on the first call alone, so every TabStrip constructor can call this.
    static const bool installed = [] {
        QAccessible::installFactory(TabStripFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace talver
