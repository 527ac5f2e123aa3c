#pragma once

// The few toolkit operations the window relies on, where Qt does not already
// behave as they need.

#include <QString>

class QPlainTextEdit;
class QWidget;

namespace talver {

// Message box icons by their classic values.
enum MsgBoxIcon : int { kCritical = 16, kExclamation = 48, kInformation = 64 };

// A modal box with one OK button; returns when the user has closed it.
// "\r\n" in the text breaks the line.
void MsgBox(QWidget* parent, const QString& text, int icon, const QString& title);

// Lets the toolkit deliver queued input and repaints, running their
// handlers, then returns.
void ProcessPendingEvents();

// Multi-line text boxes speak "\r\n" line breaks; Qt's editors hold "\n".
// Setting a text turns "\r\n", a lone "\r" and a lone "\n" each into one line
// break, so every line break reads back as "\r\n".
QString TextOf(const QPlainTextEdit* box);
void SetText(QPlainTextEdit* box, const QString& text);
QString ToEditorLineBreaks(const QString& text);
QString ToCrLfLineBreaks(const QString& text);

}  // namespace talver
