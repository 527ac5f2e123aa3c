#pragma once

// A fresh window per test, shown and exposed, with a temporary folder for
// the files it works on and every status text it writes.

#include "window/file_entry.h"
#include "window/file_list_box.h"
#include "window/form1.h"
#include "support/temp_files.h"

#include <QFrame>
#include <QStatusBar>
#include <QTest>

#include <memory>

// The panel seen in front: the topmost child of the window's client area
// among the three panels.
inline QWidget* FrontPanel(talver::Form1& form) {
    const QObjectList children = form.centralWidget()->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (*it == form.Frame1 || *it == form.Frame2 || *it == form.Frame4)
            return static_cast<QWidget*>(*it);
    return nullptr;
}

// Waits until the search, batch or undo a click started has ended and the
// window has shown its end (its boxes closed): the work runs on a worker
// thread while the window's event loop goes on.  False when it had not
// ended within the bound, which only a hung run reaches.
inline bool WorkDone(talver::Form1& form, int boundMs = 300000) {
    return QTest::qWaitFor([&] { return !form.WorkRunning(); }, boundMs);
}

class FormFixture {
protected:
    // False when the window could not be shown; use as QVERIFY(openForm()).
    bool openForm() {
        dir = std::make_unique<QTemporaryDir>();
        form = std::make_unique<talver::Form1>();
        statusTexts.clear();
        QObject::connect(form->StatusBar1, &QStatusBar::messageChanged, form.get(),
                         [this](const QString& text) { statusTexts << text; });
        form->show();
        return dir->isValid() && QTest::qWaitForWindowExposed(form.get());
    }

    void closeForm() {
        form.reset();
        dir.reset();
    }

    // True once every listed entry carries what the detector found; the
    // worker reads each file's first 64 KiB off the window's thread.
    bool detectionDone() const {
        for (int row = 0; row < form->List1->count(); ++row)
            if (!form->List1->entry(row)->detection)
                return false;
        return true;
    }

    bool workDone() const { return WorkDone(*form); }

    std::filesystem::path root() const { return fixture::Root(*dir); }
    QString rootText() const { return QString::fromStdString(root().native()); }

    std::filesystem::path file(const std::string& name, const std::string& bytes = "x") const {
        const std::filesystem::path path = root() / name;
        fixture::Write(path, bytes);
        return path;
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<talver::Form1> form;
    QStringList statusTexts;
};
