#include "window/close_guard.h"

#include <QWindow>

namespace talver {

namespace {

constexpr char kSavedFlags[] = "talverFlagsBeforeCloseGuard";

QWindow* LiveWindow(WId handle) {
    QWidget* widget = handle ? QWidget::find(handle) : nullptr;
    if (!widget || !widget->isWindow())
        return nullptr;
    return widget->windowHandle();
}

}  // namespace

bool IsCloseDisabled(WId handle) {
    QWindow* window = LiveWindow(handle);
    return window && window->property(kSavedFlags).isValid();
}

// The flags go to the live QWindow: on X11 that rewrites the window's
// decoration hints in place, whereas QWidget::setWindowFlags would hide it.
void SetCloseEnabled(WId handle, bool enable) {
    QWindow* window = LiveWindow(handle);
    if (!window)
        return;
    const QVariant saved = window->property(kSavedFlags);
    if (enable) {
        if (!saved.isValid())
            return;
        window->setProperty(kSavedFlags, QVariant());
        window->setFlags(Qt::WindowFlags(saved.toInt()));
        return;
    }
    if (saved.isValid())
        return;
    const Qt::WindowFlags flags = window->flags();
    window->setProperty(kSavedFlags, int(flags));
    window->setFlags((flags | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowMinMaxButtonsHint) &
                     ~Qt::WindowCloseButtonHint);
}

}  // namespace talver
