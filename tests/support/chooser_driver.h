#pragma once

// Drives the real file choosers from a timer while the call that opened
// them waits.

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

// The newest shown chooser that no step has driven yet.
inline QFileDialog* ShownChooser() {
    QFileDialog* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (dialog && dialog->isVisible() && !dialog->property("driven").toBool())
            found = dialog;
    }
    return found;
}

// Runs `step` from a timer as soon as a chooser is shown.  A step that fails
// midway cancels the chooser, so that the call returns and the failure is
// reported.
inline void WhenChooserShown(std::function<void(QFileDialog*)> step) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        QFileDialog* dialog = ShownChooser();
        if (!dialog)
            return;
        dialog->setProperty("driven", true);
        timer->stop();
        timer->deleteLater();
        QPointer<QFileDialog> guard = dialog;
        step(dialog);
        if (QTest::currentTestFailed() && guard && guard->isVisible())
            guard->reject();
    });
    timer->start();
}

inline void Type(QFileDialog* dialog, const QString& text) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    // insert() as typing does (textEdited included); keyClicks knows ASCII only.
    edit->selectAll();
    edit->insert(text);
}

inline void Press(QFileDialog* dialog, QDialogButtonBox::ButtonRole role) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    for (QAbstractButton* button : buttons->buttons())
        if (buttons->buttonRole(button) == role) {
            QVERIFY(button->isEnabled());
            button->click();
            return;
        }
    QFAIL("no such button");
}

inline void Accept(QFileDialog* dialog) { Press(dialog, QDialogButtonBox::AcceptRole); }
