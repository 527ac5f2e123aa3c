#pragma once

// Closes the real message boxes a handler opens, from a timer, and keeps
// what each one said.

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

struct SeenBox {
    QString text;
    QString title;
    QMessageBox::Icon icon;
};

class MessageBoxCloser : public QObject {
public:
    MessageBoxCloser() {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || !box->isVisible() || box->property("seenByTest").toBool())
                    continue;
                box->setProperty("seenByTest", true);
                seen.append({box->text(), box->windowTitle(), box->icon()});
                box->accept();
            }
        });
        timer_.start();
    }

    QList<SeenBox> seen;

private:
    QTimer timer_;
};
