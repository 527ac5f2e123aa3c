/*
 * Holds the modal boxes, two guards tied to a scope, and the line break conversions. The boxes
 * pass their text through ToEditorLineBreaks() before Qt sees it. BusyCursor and FocusKeeper act
 * when constructed and settle up when destroyed, so each has to live around the work it covers.
 */
#include "window/toolkit.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace talver {

namespace {

QMessageBox::Icon KindOf(MsgBoxIcon icon) {
    switch (icon) {
    case MsgBoxIcon::Critical: return QMessageBox::Critical;
    case MsgBoxIcon::Exclamation: return QMessageBox::Warning;
    case MsgBoxIcon::Information: return QMessageBox::Information;
    }
    // Reached by a number outside the named icons, which the enum's int type can hold.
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

// `preferred` and `cancel` must both be valid indexes into `answers`: they pick buttons without a
// check.
int AskBox(QWidget* parent, const QString& text, MsgBoxIcon icon, const QString& title, const QStringList& answers,
           int preferred, int cancel) {
    QMessageBox box(KindOf(icon), title, ToEditorLineBreaks(text), QMessageBox::NoButton, parent);
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < answers.size(); ++i)
        buttons << box.addButton(answers[i], i == cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    box.setDefaultButton(static_cast<QPushButton*>(buttons[preferred]));
    box.setEscapeButton(buttons[cancel]);
    box.exec();
    // The platform may arrange buttons by role, so the answer is looked up in the list kept in the
    // callers' order. No clicked button gives -1, which counts as `cancel`.
    const int chosen = int(buttons.indexOf(box.clickedButton()));
    return chosen < 0 ? cancel : chosen;
}

// The platform sends the new cursor to the display at once (xcb flushes
// it), so it shows although no event is processed until the work is done.
BusyCursor::BusyCursor(bool shown) : shown_(shown) {
    if (shown_)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
    // Qt stacks override cursors, so this must pop exactly when the constructor pushed; nested
    // busy cursors then unwind properly.
    if (shown_)
        QApplication::restoreOverrideCursor();
}

FocusKeeper::FocusKeeper(QWidget* window) : window_(window), origin_(window->focusWidget()) {
    // The focus leaving a disabled origin_ is a forced move, and its target is remembered. Once
    // the focus leaves that target too, the memory is cleared, and the destructor no longer takes
    // the focus back on that ground.
    watch_ = QObject::connect(qApp, &QApplication::focusChanged, [this](QWidget* old, QWidget* now) {
        sawFocusChange_ = true;
        if (old && old == origin_ && !origin_->isEnabled())
            displacedTo_ = now;
        else if (old && old == displacedTo_)
            displacedTo_ = nullptr;
    });
}

FocusKeeper::~FocusKeeper() {
    // The handler captures `this`, so it must not outlive the object.
    QObject::disconnect(watch_);
    // The control has to be enabled again before this runs, or the focus is not given back. The
    // pointers are null if a widget was destroyed meanwhile.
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
    // The result can only shrink, so the input's size is enough; "a\r\nb" fills 3 of 4 places and
    // the rest is cut off.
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
    // Expects text with bare "\n", as ToEditorLineBreaks() leaves it; an existing "\r" is copied
    // too, so "\r\n" would become "\r\r\n". "a\nb" needs 3 + 1 places.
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
