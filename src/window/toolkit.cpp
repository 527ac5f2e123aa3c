#include "window/toolkit.h"

#include <QApplication>
#include <QMessageBox>

namespace talver {

void MsgBox(QWidget* parent, const QString& text, MsgBoxIcon icon, const QString& title) {
    QMessageBox::Icon kind = QMessageBox::NoIcon;
    switch (icon) {
    case MsgBoxIcon::Critical: kind = QMessageBox::Critical; break;
    case MsgBoxIcon::Exclamation: kind = QMessageBox::Warning; break;
    case MsgBoxIcon::Information: kind = QMessageBox::Information; break;
    }
    QMessageBox box(kind, title, ToEditorLineBreaks(text), QMessageBox::Ok, parent);
    box.exec();
}

void ProcessPendingEvents() { QCoreApplication::processEvents(); }

ThrottledEventProcessing::ThrottledEventProcessing(QWidget* window, std::chrono::milliseconds interval)
    : window_(window), interval_(interval), restore_(window->updatesEnabled()) {
    sincePaint_.start();
    window->setUpdatesEnabled(false);
}

ThrottledEventProcessing::~ThrottledEventProcessing() {
    if (window_ && restore_)
        window_->setUpdatesEnabled(true);
}

void ThrottledEventProcessing::operator()() {
    if (!window_ || sincePaint_.elapsed() < interval_.count()) {
        ProcessPendingEvents();
        return;
    }
    // Updates are on while the events, the paint requests among them, are
    // processed; a nested walk's own throttle leaves them off again.
    const bool wasEnabled = window_->updatesEnabled();
    window_->setUpdatesEnabled(true);
    ProcessPendingEvents();
    if (window_)
        window_->setUpdatesEnabled(wasEnabled);
    sincePaint_.restart();
}

FocusKeeper::FocusKeeper(QWidget* window) : window_(window), origin_(window->focusWidget()) {
    watch_ = QObject::connect(qApp, &QApplication::focusChanged, [this](QWidget* old, QWidget* now) {
        sawFocusChange_ = true;
        if (old && old == origin_ && !origin_->isEnabled())
            displacedTo_ = now;
        else if (old && old == displacedTo_)
            displacedTo_ = nullptr;
    });
}

FocusKeeper::~FocusKeeper() {
    QObject::disconnect(watch_);
    if (!window_ || !origin_ || !origin_->isEnabled() || !origin_->isVisible())
        return;
    QWidget* now = window_->focusWidget();
    if (now == origin_)
        return;
    // An inactive window reports no focus changes; nobody but the walk moved
    // the focus then.
    if ((displacedTo_ && now == displacedTo_) || (!sawFocusChange_ && !window_->isActiveWindow()))
        origin_->setFocus(Qt::OtherFocusReason);
}

QString ToEditorLineBreaks(const QString& text) {
    QString result(text.size(), Qt::Uninitialized);
    QChar* out = result.data();
    const QChar* in = text.constData();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        if (in[i] == u'\r') {
            *out++ = u'\n';
            if (i + 1 < n && in[i + 1] == u'\n')
                ++i;
        } else {
            *out++ = in[i];
        }
    }
    result.truncate(out - result.constData());
    return result;
}

QString ToCrLfLineBreaks(const QString& text) {
    const qsizetype breaks = text.count(u'\n');
    if (breaks == 0)
        return text;
    QString result(text.size() + breaks, Qt::Uninitialized);
    QChar* out = result.data();
    for (const QChar c : text) {
        if (c == u'\n')
            *out++ = u'\r';
        *out++ = c;
    }
    return result;
}

}  // namespace talver
