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

#include <time.h>

#include <algorithm>

using namespace talver;
namespace fs = std::filesystem;

namespace {

// The processor time this thread has had, in ms.
qint64 ThreadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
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
    // more than one for each 40 ms: painting after every entry would cost
    // more than the work.  `running` is how long the walk had the processor
    // (a loaded machine that takes it away paints nothing meanwhile); the
    // whole span when not given.
    void paintedTenTimesASecond(QWidget* widget, qint64 from, qint64 to, qint64 running = -1);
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
    paints->watch(form->Progress, [this] { return QString("%1/%2").arg(form->Progress->value()).arg(form->Progress->maximum()); });
}

void TestRepaint::paintedTenTimesASecond(QWidget* widget, qint64 from, qint64 to, qint64 running) {
    const std::vector<Painted> during = paints->between(widget, from, to);
    const qint64 expected = (running < 0 ? to - from : std::min(running, to - from)) / 100;
    QVERIFY2(qint64(during.size()) >= expected && qint64(during.size()) <= (to - from) / 40 + 3,
             qPrintable(QString("%1 paints in %2 ms").arg(during.size()).arg(to - from)));
}

void TestRepaint::batchIsPaintedWhileItRuns() {
    std::vector<fs::path> files;
    for (int i = 0; i < 1500; ++i)
        files.push_back(file("f" + std::to_string(i) + ".txt", "\xcf\xf0\xe8\xe2\xe5\xf2"));
    Drop(form->List1, UriList(files));
    QCOMPARE(form->List1->count(), 1500);
    form->TabStrip1->selectKey("files");
    form->Combo4->setCurrentIndex(2);
    QTest::qWait(100);
    watchTheWindow();

    qint64 started = -1, ended = -1, cpuStarted = -1, cpuEnded = -1;
    connect(form->StatusBar1, &QStatusBar::messageChanged, this, [&](const QString& text) {
        if (text.startsWith("Осталось")) {
            if (started < 0) {
                started = paints->now();
                cpuStarted = ThreadCpuMs();
            }
            ended = paints->now();
            cpuEnded = ThreadCpuMs();
        }
    });
    MessageBoxCloser boxes;
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    QVERIFY(started >= 0);
    QCOMPARE(boxes.seen.size(), 1);

    paintedTenTimesASecond(form->StatusBar1, started, ended, cpuEnded - cpuStarted);
    paintedTenTimesASecond(form->Progress, started, ended, cpuEnded - cpuStarted);
    QSet<QString> countdown, progress, captions;
    for (const Painted& paint : paints->between(form->StatusBar1, started, ended))
        countdown.insert(paint.shown);
    for (const Painted& paint : paints->between(form->Progress, started, ended))
        progress.insert(paint.shown);
    for (const Painted& paint : paints->between(form->Command4, started, ended))
        captions.insert(paint.shown);
    QVERIFY2(countdown.size() >= 3, qPrintable(QStringList(countdown.values()).join(", ")));
    for (const QString& text : countdown)
        QVERIFY2(text.startsWith("Осталось перекодировать:  "), qPrintable(text));
    QVERIFY(progress.size() >= 3);
    for (const QString& shown : progress)
        QVERIFY2(shown.endsWith("/1500"), qPrintable(shown));
    QVERIFY2(captions.contains("Прервать перекодировку"), qPrintable(QStringList(captions.values()).join(", ")));

    // The end is painted with nothing more than the event loop running.
    const qint64 returned = paints->now();
    const auto paintedSince = [&](QWidget* widget, const QString& shown) {
        for (const Painted& paint : paints->between(widget, returned, paints->now()))
            if (paint.shown == shown)
                return true;
        return false;
    };
    QTRY_VERIFY(paintedSince(form->StatusBar1, "Переконвертированы 1500 файлов(а)"));
    QVERIFY(form->Command4->text() == "Перекодировать" && !form->Command4->isEnabled());
    QVERIFY(!form->Progress->isVisible());
}

void TestRepaint::searchIsPaintedWhileItRuns() {
    for (int folder = 0; folder < 40; ++folder) {
        fs::create_directory(root() / ("d" + std::to_string(folder)));
        for (int i = 0; i < 25; ++i)
            file("d" + std::to_string(folder) + "/f" + std::to_string(i) + ".txt");
    }
    form->TabStrip1->selectKey("files");
    form->Text3->setText(rootText());
    QTest::qWait(100);
    watchTheWindow();
    qint64 started = -1, ended = -1;
    bool busyBar = false;
    connect(form->StatusBar1, &QStatusBar::messageChanged, this, [&](const QString& text) {
        if (text.startsWith("Добавлено")) {
            if (started < 0)
                started = paints->now();
            ended = paints->now();
            busyBar = form->Progress->isVisible() && form->Progress->maximum() == 0;
        }
    });
    // The busy bar fits the status line: showing it does not move the
    // window's layout.
    const int statusHeight = form->StatusBar1->height();
    QSet<int> heights;
    paints->watch(form->Progress, [&] {
        heights.insert(form->StatusBar1->height());
        return QString();
    });
    SlowDisk slow;
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    QCOMPARE(heights, QSet<int>{statusHeight});
    QCOMPARE(form->List1->count(), 1000);
    QVERIFY2(ended - started >= 1000, "the search was meant to last a second");
    QVERIFY(busyBar);

    paintedTenTimesASecond(form->StatusBar1, started, ended);
    paintedTenTimesASecond(form->List1->viewport(), started, ended);
    bool stopCaption = false;
    for (const Painted& paint : paints->between(form->Command3, started, ended))
        stopCaption |= paint.shown == "Остановить";
    QVERIFY(stopCaption);
    const qint64 returned = paints->now();
    QTRY_VERIFY(!paints->between(form->Command3, returned, paints->now()).empty() &&
                paints->between(form->Command3, returned, paints->now()).back().shown == "Найти");
    QVERIFY(!form->Progress->isVisible());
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

// The user opens the save chooser while a search runs: the search waits in
// the chooser's event processing, and the window must go on painting.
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
    SlowDisk slow;
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    QVERIFY(opened);
    QVERIFY2(paintsWhileOpen >= 1, "the window was not painted while the chooser was open");
    QCOMPARE(form->List1->count(), 50);
}

QTEST_MAIN(TestRepaint)
#include "test_repaint.moc"
