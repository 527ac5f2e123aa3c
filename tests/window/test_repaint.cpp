// The window is painted while its long walks run, at least ten times a
// second, and shows their end without any user action; a chooser opened
// during a walk leaves the window painted; the progress bar shows the
// entries done during a batch and a busy bar during a search.

#include "window/file_list_box.h"
#include "window/form1.h"
#include "window/tab_strip.h"
#include "window/work_progress.h"
#include "support/chooser_driver.h"
#include "support/drops.h"
#include "support/form_fixture.h"
#include "support/message_boxes.h"
#include "support/paint_log.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <algorithm>

using namespace talver;
namespace fs = std::filesystem;

namespace {

// Folders that hold nothing the mask takes: a search through many of them
// lasts long without a full list.
void ManyFolders(const fs::path& root, int from, int to) {
    for (int i = from; i < to; ++i) {
        const fs::path folder = root / ("e" + std::to_string(i));
        fs::create_directory(folder);
        fixture::Write(folder / "x.dat", "x");
    }
}

}  // namespace

class TestRepaint : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void batchIsPaintedWhileItRuns();
    void searchIsPaintedWhileItRuns();
    void shortSearchShowsItsEnd();
    void chooserDuringAWalkLeavesTheWindowPainted();

private:
    void watchTheWindow();
    // At least ten paints a second of the walk from `from` to `to`, and not
    // more than one for each 10 ms: painting after every entry would cost
    // more than the work.
    void paintedTenTimesASecond(QWidget* widget, qint64 from, qint64 to);
    std::unique_ptr<PaintLog> paints;
};

void TestRepaint::init() {
    QVERIFY(openForm());
    InMemoryFolder(dir);
    paints = std::make_unique<PaintLog>();
}

void TestRepaint::cleanup() {
    paints.reset();
    closeForm();
}

void TestRepaint::watchTheWindow() {
    paints->watch(form->StatusBar1, [this] { return form->StatusBar1->currentMessage(); });
    paints->watch(form->Command4, [this] { return form->Command4->text() + (form->Command4->isEnabled() ? "" : " (off)"); });
    paints->watch(form->Command3, [this] { return form->Command3->text(); });
    paints->watch(form->List1->viewport(), [this] { return QString::number(form->List1->count()); });
    paints->watch(form->Progress, [this] { return form->Progress->text(); });
}

void TestRepaint::paintedTenTimesASecond(QWidget* widget, qint64 from, qint64 to) {
    const std::vector<Painted> during = paints->between(widget, from, to);
    QVERIFY2(qint64(during.size()) >= (to - from) / 100 && qint64(during.size()) <= (to - from) / 10 + 3,
             qPrintable(QString("%1 paints in %2 ms").arg(during.size()).arg(to - from)));
}

// The batch runs on a worker; the window shows its countdown, progress and
// stop caption while it runs.  A batch that ends within a second on this
// machine is run again with twice the files.
void TestRepaint::batchIsPaintedWhileItRuns() {
    for (int count = 1500;; count *= 2) {
        std::vector<fs::path> files;
        for (int i = 0; i < count; ++i)
            files.push_back(file("f" + std::to_string(i) + ".txt", "\xcf\xf0\xe8\xe2\xe5\xf2"));
        Drop(form->List1, UriList(files));
        QCOMPARE(form->List1->count(), count);
        form->TabStrip1->selectKey("files");
        form->Combo4->setCurrentIndex(2);
        QTest::qWait(100);
        paints = std::make_unique<PaintLog>();
        watchTheWindow();

        qint64 started = -1, ended = -1;
        const QMetaObject::Connection watch =
            connect(form->StatusBar1, &QStatusBar::messageChanged, this, [&](const QString& text) {
                if (text.startsWith("Осталось")) {
                    if (started < 0)
                        started = paints->now();
                    ended = paints->now();
                }
            });
        MessageBoxCloser boxes;
        const qint64 clicked = paints->now();
        QTest::mouseClick(form->Command4, Qt::LeftButton);
        QVERIFY(workDone());
        disconnect(watch);
        QVERIFY(started >= 0);
        QCOMPARE(boxes.seen.size(), 1);
        if (ended - started < 1000 && count < 24000)
            continue;
        QVERIFY2(ended - started >= 500, "the batch was meant to last more than half a second");

        paintedTenTimesASecond(form->StatusBar1, started, ended);
        paintedTenTimesASecond(form->Progress, started, ended);
        paintedTenTimesASecond(form->List1->viewport(), started, ended);
        QSet<QString> countdown, progress, captions;
        // From the millisecond after the first countdown: a paint within
        // the same millisecond may still show the drop's count.
        for (const Painted& paint : paints->between(form->StatusBar1, started + 1, ended))
            countdown.insert(paint.shown);
        for (const Painted& paint : paints->between(form->Progress, started, ended))
            progress.insert(paint.shown);
        for (const Painted& paint : paints->between(form->Command4, clicked, ended))
            captions.insert(paint.shown);
        QVERIFY2(countdown.size() >= 3, qPrintable(QStringList(countdown.values()).join(", ")));
        for (const QString& text : countdown)
            QVERIFY2(text.startsWith("Осталось перекодировать:  "), qPrintable(text));
        QVERIFY(progress.size() >= 3);
        for (const QString& shown : progress)
            QVERIFY2(shown.endsWith(QString(" из %1").arg(count)), qPrintable(shown));
        QVERIFY2(captions.contains("Прервать перекодировку"), qPrintable(QStringList(captions.values()).join(", ")));

        // The end is painted with nothing more than the event loop running.
        const qint64 returned = paints->now();
        const auto paintedSince = [&](QWidget* widget, const QString& shown) {
            for (const Painted& paint : paints->between(widget, returned, paints->now()))
                if (paint.shown == shown)
                    return true;
            return false;
        };
        form->StatusBar1->update();
        QTRY_VERIFY(paintedSince(form->StatusBar1, QString("Переконвертированы %1 файлов(а)").arg(count)));
        QVERIFY(form->Command4->text() == "Перекодировать" && !form->Command4->isEnabled());
        QVERIFY(!form->Progress->isVisible());
        return;
    }
}

void TestRepaint::searchIsPaintedWhileItRuns() {
    for (int folder = 0; folder < 40; ++folder) {
        fs::create_directory(root() / ("d" + std::to_string(folder)));
        for (int i = 0; i < 25; ++i)
            file("d" + std::to_string(folder) + "/f" + std::to_string(i) + ".txt");
    }
    form->TabStrip1->selectKey("files");
    form->Text3->setText(rootText());
    // A search that ends within a second on this machine is run again
    // through twice the folders.
    int folders = 0;
    for (int more = 4000;; more *= 2) {
        ManyFolders(root(), folders, folders + more);
        folders += more;
        QTest::qWait(100);
        paints = std::make_unique<PaintLog>();
        watchTheWindow();
        qint64 started = -1, ended = -1;
        bool busyBar = false;
        // The busy bar fits the status line: showing it does not move the
        // window's layout.
        const int statusHeight = form->StatusBar1->height();
        QSet<int> heights;
        paints->watch(form->Progress, [&] {
            heights.insert(form->StatusBar1->height());
            return QString();
        });
        const QMetaObject::Connection watch =
            connect(form->StatusBar1, &QStatusBar::messageChanged, this, [&](const QString& text) {
                if (text.startsWith("Добавлено") && started < 0) {
                    started = paints->now();
                    busyBar = form->Progress->isVisible() && form->Progress->maximum() == 0;
                }
            });
        const qint64 clicked = paints->now();
        QTest::mouseClick(form->Command3, Qt::LeftButton);
        QVERIFY(workDone());
        ended = paints->now();
        disconnect(watch);
        QCOMPARE(heights, QSet<int>{statusHeight});
        QCOMPARE(form->List1->count(), 1000);
        QVERIFY(busyBar);
        if (ended - started < 1000 && folders < 64000)
            continue;
        QVERIFY2(ended - started >= 500, "the search was meant to last more than half a second");

        paintedTenTimesASecond(form->Progress, started, ended);
        bool stopCaption = false;
        for (const Painted& paint : paints->between(form->Command3, clicked, ended))
            stopCaption |= paint.shown == "Остановить";
        QVERIFY(stopCaption);
        const qint64 returned = paints->now();
        form->Command3->update();
        QTRY_VERIFY(!paints->between(form->Command3, returned, paints->now()).empty() &&
                    paints->between(form->Command3, returned, paints->now()).back().shown == "Найти");
        QVERIFY(!form->Progress->isVisible());
        return;
    }
}

// After a search of two files the window shows both and an enabled
// "Перекодировать" without a tab switch or any other action.
void TestRepaint::shortSearchShowsItsEnd() {
    file("a.txt");
    file("b.txt");
    form->TabStrip1->selectKey("files");
    form->Text3->setText(rootText());
    QTest::qWait(100);
    watchTheWindow();
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    const qint64 returned = paints->now();
    const auto shownSince = [&](QWidget* widget, const QString& shown) {
        const auto since = paints->between(widget, returned, paints->now());
        return !since.empty() && since.back().shown == shown;
    };
    QTRY_VERIFY(shownSince(form->List1->viewport(), "2"));
    QTRY_VERIFY(shownSince(form->Command4, "Перекодировать"));
    QTRY_VERIFY(shownSince(form->StatusBar1, "Добавлено 2 файлов(а)"));
}

// The user opens the save chooser while a search runs: the window must go on
// painting while the chooser is open.
void TestRepaint::chooserDuringAWalkLeavesTheWindowPainted() {
    for (int i = 0; i < 50; ++i)
        file("f" + std::to_string(i) + ".txt");
    form->TabStrip1->selectKey("files");
    form->Text3->setText(rootText());
    QTest::qWait(100);
    watchTheWindow();
    bool opened = false;
    std::size_t paintsWhileOpen = 0;
    connect(form->StatusBar1, &QStatusBar::messageChanged, this, [&](const QString& text) {
        if (opened || !text.startsWith("Добавлено"))
            return;
        opened = true;
        WhenChooserShown([&](QFileDialog* chooser) {
            const std::size_t before = paints->of(form->StatusBar1).size();
            // Anything that needs the window painted while the chooser waits.
            form->StatusBar1->update();
            QTest::qWait(300);
            paintsWhileOpen = paints->of(form->StatusBar1).size() - before;
            chooser->reject();
        });
        QMetaObject::invokeMethod(form->Command5, [this] { form->Command5->click(); }, Qt::QueuedConnection);
    });
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    QVERIFY(workDone());
    QVERIFY(opened);
    QTRY_VERIFY2(paintsWhileOpen >= 1, "the window was not painted while the chooser was open");
    QCOMPARE(form->List1->count(), 50);
}

QTEST_MAIN(TestRepaint)
#include "test_repaint.moc"
