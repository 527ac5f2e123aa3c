#pragma once

// The few toolkit operations the window relies on, where Qt does not already
// behave as they need.

#include "window/text_box.h"

#include <QPointer>
#include <QString>
#include <QWidget>


namespace talver {

// The icon of a message box.  The numbers are the ones callers and tests
// name the icons by.
enum class MsgBoxIcon : int { Critical = 16, Exclamation = 48, Information = 64 };

// A modal box with one OK button; returns when the user has closed it.
// "\r\n" in the text breaks the line.
void MsgBox(QWidget* parent, const QString& text, MsgBoxIcon icon, const QString& title);
// The same with the reason behind it, shown when the user asks for details.
void MsgBox(QWidget* parent, const QString& text, MsgBoxIcon icon, const QString& title, const QString& detail);

// A modal question with one button per answer; returns the index of the
// answer chosen.  Enter gives `preferred`, Escape and closing the box
// `cancel`.
int AskBox(QWidget* parent, const QString& text, MsgBoxIcon icon, const QString& title, const QStringList& answers,
           int preferred, int cancel);

// The busy cursor while a handler works through something large, for as
// long as this lives; for small work it would only flicker, so `shown`
// false leaves the cursor alone.
class BusyCursor {
public:
    explicit BusyCursor(bool shown);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool shown_;
};

// Gives the keyboard focus back, when a search, a batch or an undo ends, to
// the control that had it when the work began, if the work took it away: a
// control that is disabled hands the focus on to the next one, and enabling
// it again does not bring the focus back.  The focus would otherwise sit on
// "Очистить список", where Delete does nothing and Enter empties the list.
// A focus the user has moved on meanwhile stays where it is.
class FocusKeeper {
public:
    explicit FocusKeeper(QWidget* window);
    ~FocusKeeper();
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> origin_;
    QPointer<QWidget> displacedTo_;
    bool sawFocusChange_ = false;
    QMetaObject::Connection watch_;
};

// Multi-line text boxes speak "\r\n" line breaks; Qt's editors hold "\n".
// Each conversion is one pass over the text into a result of the right size:
// "Перевести" on tens of megabytes runs both.
// "\r\n", a lone "\r" and a lone "\n" each become one "\n".
QString ToEditorLineBreaks(const QString& text);
// Every "\n" becomes "\r\n".
QString ToCrLfLineBreaks(const QString& text);

}  // namespace talver
