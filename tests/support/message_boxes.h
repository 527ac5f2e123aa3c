#pragma once

// Closes the real message boxes a handler opens, from a timer, and keeps
// what each one said.  A question is answered by the first of its buttons
// whose caption is in `prefer`, else by its default button.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

struct SeenBox {
    QString text;
    QString title;
    QMessageBox::Icon icon;
    QString detail;
    QStringList buttons;   // the captions, in the box's order
    QString defaultButton;  // the caption Enter would press
};

class MessageBoxCloser : public QObject {
public:
    explicit MessageBoxCloser(QStringList preferred = {}) : prefer(std::move(preferred)) {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || !box->isVisible() || box->property("seenByTest").toBool())
                    continue;
                box->setProperty("seenByTest", true);
                SeenBox seenBox{box->text(), box->windowTitle(), box->icon(), box->detailedText(), {}, {}};
                QAbstractButton* answer = nullptr;
                for (QAbstractButton* button : box->buttons()) {
                    // The details toggle is a button of the box too.
                    if (box->buttonRole(button) == QMessageBox::ActionRole)
                        continue;
                    seenBox.buttons << button->text();
                    if (!answer && prefer.contains(button->text()))
                        answer = button;
                }
                if (box->defaultButton())
                    seenBox.defaultButton = box->defaultButton()->text();
                seen.append(seenBox);
                if (!answer)
                    answer = box->defaultButton();
                if (answer)
                    answer->click();
                else
                    box->accept();
            }
        });
        timer_.start();
    }

    QStringList prefer;
    QList<SeenBox> seen;

private:
    QTimer timer_;
};
