#include "window/min_track_size.h"

#include <QEvent>
#include <QPointer>

#include <algorithm>

namespace talver {

WId MainWindowHandle = 0;

namespace {

int MinTrackWidth = 0;
int MinTrackHeight = 0;

// Qt bounds the client area, while the minimum holds for the outer size, so
// the frame is taken off.  The frame is known only once the window manager
// has framed the window, which may be after the first show, and it may
// change later: it is measured again whenever the window is shown, moved or
// resized.  A platform that reports no frame makes the client area the outer
// size.
void ImposeMinimum(QWidget& window) {
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    const QSize client(std::max(0, MinTrackWidth - frame.width()), std::max(0, MinTrackHeight - frame.height()));
    if (window.minimumSize() != client)
        window.setMinimumSize(client);
}

class MinTrackFilter : public QObject {
public:
    MinTrackFilter(QWidget& window) : QObject(&window), previousMinimum(window.minimumSize()) {}

    const QSize previousMinimum;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            ImposeMinimum(*static_cast<QWidget*>(watched));
            break;
        default:
            break;
        }
        return false;
    }
};

QPointer<MinTrackFilter> Hook;

}  // namespace

void HookMinTrackSize() {
    if (MinTrackWidth <= 0)
        MinTrackWidth = kMinTrackWidth;
    if (MinTrackHeight <= 0)
        MinTrackHeight = kMinTrackHeight;
    QWidget* window = QWidget::find(MainWindowHandle);
    if (!window)
        return;
    delete Hook;
    Hook = new MinTrackFilter(*window);
    window->installEventFilter(Hook);
    ImposeMinimum(*window);
}

void UnhookMinTrackSize() {
    if (!Hook)
        return;
    auto* window = static_cast<QWidget*>(Hook->parent());
    window->removeEventFilter(Hook);
    window->setMinimumSize(Hook->previousMinimum);
    delete Hook;
}

}  // namespace talver
