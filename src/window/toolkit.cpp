#include "window/toolkit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace talver {

namespace {

QMessageBox::Icon KindOf(MsgBoxIcon icon) {
    switch (icon) {
    case MsgBoxIcon::Critical: return QMessageBox::Critical;
    case MsgBoxIcon::Exclamation: return QMessageBox::Warning;
    case MsgBoxIcon::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void MsgBox(QWidget* parent, const QString& text, MsgBoxIcon icon, const QString& title) {
    MsgBox(parent, text, icon, title, QString());
}

void MsgBox(QWidget* parent, const QString& text, MsgBoxIcon icon, const QString& title, const QString& detail) {
    QMessageBox box(KindOf(icon), title, ToEditorLineBreaks(text), QMessageBox::Ok, parent);
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    box.exec();
}

int AskBox(QWidget* parent, const QString& text, MsgBoxIcon icon, const QString& title, const QStringList& answers,
           int preferred, int cancel) {
    QMessageBox box(KindOf(icon), title, ToEditorLineBreaks(text), QMessageBox::NoButton, parent);
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < answers.size(); ++i)
        buttons << box.addButton(answers[i], i == cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    box.setDefaultButton(static_cast<QPushButton*>(buttons[preferred]));
    box.setEscapeButton(buttons[cancel]);
    box.exec();
    const int chosen = int(buttons.indexOf(box.clickedButton()));
    return chosen < 0 ? cancel : chosen;
}

void ProcessPendingEvents() { QCoreApplication::processEvents(); }

namespace {

// Holds back the paint requests of one window to one per interval.  Qt
// paints a window when the update request it posts to itself is delivered;
// a request that comes sooner than the interval after the last paint is
// kept, and one is delivered when the interval is up: by the walk's next
// event processing, or by a timer inside whatever event processing runs then
// (a box's, a chooser's).
class PaintHold : public QObject {
public:
    PaintHold(QWidget* window, std::chrono::milliseconds interval)
        : QObject(window), window_(window), interval_(interval.count()) {
        setObjectName(QLatin1String(kName));
        sincePaint_.start();
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, &PaintHold::paintHeld);
        window->installEventFilter(this);
    }

    // Deleted by its last user, it paints what it held; deleted with the
    // window, there is nothing left to paint.
    ~PaintHold() override {
        if (users_ != 0)
            return;
        window_->removeEventFilter(this);
        paintHeld();
    }

    static PaintHold* Acquire(QWidget* window, std::chrono::milliseconds interval) {
        auto* hold = window->findChild<PaintHold*>(QLatin1String(kName), Qt::FindDirectChildrenOnly);
        if (!hold)
            hold = new PaintHold(window, interval);
        ++hold->users_;
        return hold;
    }

    // The walk's own event processing need not wait for the timer to come
    // round in the event loop.
    void paintIfDue() {
        if (held_ && sincePaint_.elapsed() >= interval_)
            paintHeld();
    }

    void release() {
        if (--users_ == 0)
            delete this;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::UpdateRequest || delivering_)
            return false;
        if (sincePaint_.elapsed() >= interval_) {
            sincePaint_.restart();
            return false;
        }
        held_ = true;
        if (!timer_.isActive())
            timer_.start(int(std::max<qint64>(0, interval_ - sincePaint_.elapsed())));
        return true;
    }

private:
    static constexpr char kName[] = "talverPaintHold";

    void paintHeld() {
        if (!held_)
            return;
        held_ = false;
        timer_.stop();
        sincePaint_.restart();
        delivering_ = true;
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(window_, &request);
        delivering_ = false;
    }

    QWidget* window_;
    const qint64 interval_;
    QTimer timer_;
    QElapsedTimer sincePaint_;
    int users_ = 0;
    bool held_ = false;
    bool delivering_ = false;
};

}  // namespace

ThrottledEventProcessing::ThrottledEventProcessing(QWidget* window, std::chrono::milliseconds interval)
    : hold_(PaintHold::Acquire(window->window(), interval)), interval_(interval) {
    sinceTimers_.start();
}

ThrottledEventProcessing::~ThrottledEventProcessing() {
    if (hold_)
        static_cast<PaintHold*>(hold_.data())->release();
}

void ThrottledEventProcessing::operator()() {
    if (sinceTimers_.elapsed() < interval_.count()) {
        QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
    } else {
        ProcessPendingEvents();
        sinceTimers_.restart();
    }
    if (hold_)
        static_cast<PaintHold*>(hold_.data())->paintIfDue();
}

// The platform sends the new cursor to the display at once (xcb flushes
// it), so it shows although no event is processed until the work is done.
BusyCursor::BusyCursor(bool shown) : shown_(shown) {
    if (shown_)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
    if (shown_)
        QApplication::restoreOverrideCursor();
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
