#pragma once

// The few toolkit operations the window relies on, where Qt does not already
// behave as they need.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>

class QPlainTextEdit;

namespace talver {

// The icon of a message box.  The numbers are the ones callers and tests
// name the icons by.
enum class MsgBoxIcon : int { Critical = 16, Exclamation = 48, Information = 64 };

// A modal box with one OK button; returns when the user has closed it.
// "\r\n" in the text breaks the line.
void MsgBox(QWidget* parent, const QString& text, MsgBoxIcon icon, const QString& title);

// Lets the toolkit deliver queued input and repaints, running their
// handlers, then returns.
void ProcessPendingEvents();

// Event processing for the long walks (the Delete and Ctrl+A walks, the
// search, the batch): every call lets the queued input through, but the
// window is repainted at most once per interval.  Painting after each of tens
// of thousands of entries would cost far more than the work itself; at 25
// repaints a second the user still sees every change as it happens.
class ThrottledEventProcessing {
public:
    explicit ThrottledEventProcessing(QWidget* window,
                                      std::chrono::milliseconds interval = std::chrono::milliseconds(40));
    ~ThrottledEventProcessing();
    ThrottledEventProcessing(const ThrottledEventProcessing&) = delete;
    ThrottledEventProcessing& operator=(const ThrottledEventProcessing&) = delete;

    void operator()();

private:
    QPointer<QWidget> window_;
    std::chrono::milliseconds interval_;
    QElapsedTimer sincePaint_;
    bool restore_;
};

// Multi-line text boxes speak "\r\n" line breaks; Qt's editors hold "\n".
// Setting a text turns "\r\n", a lone "\r" and a lone "\n" each into one line
// break, so every line break reads back as "\r\n".
QString TextOf(const QPlainTextEdit* box);
void SetText(QPlainTextEdit* box, const QString& text);
QString ToEditorLineBreaks(const QString& text);
QString ToCrLfLineBreaks(const QString& text);

}  // namespace talver
