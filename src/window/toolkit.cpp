#include "window/toolkit.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPlainTextEdit>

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

QString ToEditorLineBreaks(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            result += u'\n';
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else {
            result += c;
        }
    }
    return result;
}

QString ToCrLfLineBreaks(const QString& text) {
    QString result = text;
    result.replace(u'\n', QStringLiteral("\r\n"));
    return result;
}

QString TextOf(const QPlainTextEdit* box) { return ToCrLfLineBreaks(box->toPlainText()); }

void SetText(QPlainTextEdit* box, const QString& text) { box->setPlainText(ToEditorLineBreaks(text)); }

}  // namespace talver
