// The window on a real X display (Xvfb): what the screen shows during and
// after the long walks, and the detection's marks on the list, read back
// from the X server, not what the widgets painted into their buffers.  Runs only on the xcb platform; CTest starts
// it under xvfb-run.

#include "window/file_entry.h"
#include "window/file_list_box.h"
#include "window/form1.h"
#include "window/tab_strip.h"
#include "support/drops.h"
#include "support/form_fixture.h"
#include "support/message_boxes.h"
#include "support/paint_log.h"
#include "support/russian_samples.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

using namespace talver;
namespace fs = std::filesystem;

namespace {

// What the screen shows where the widget is.
QImage OnScreen(QWidget* widget) {
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return widget->screen()->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// What the widget shows now, rendered afresh as part of its window, so that
// the window's background stands behind it as on the screen.
QImage Rendered(QWidget* widget) {
    QWidget* window = widget->window();
    const QRect rect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
}

bool ScreenShowsCurrentState(QWidget* widget) { return OnScreen(widget) == Rendered(widget); }

// The pixels of a list entry's row as the screen shows them.
QImage RowOnScreen(QListWidget* list, int row) {
    const QImage all = OnScreen(list);
    const QRect rect = list->visualItemRect(list->item(row)).translated(list->viewport()->mapTo(list, QPoint(0, 0)));
    return all.copy(rect);
}

// Pixels of colour, as a warning sign has them and black text on white
// does not.
int ColouredPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.hsvSaturation() > 100 && c.value() > 100;
        }
    return count;
}

}  // namespace

class TestRealDisplay : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void countdownOnScreenDuringABatch();
    void endOfAShortSearchOnScreen();
    void windowUnderABoxRepaintedDuringAWalk();
    void detectionMarksOnScreen();
};

void TestRealDisplay::initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs a real X display: CTest runs this under xvfb-run");
}

void TestRealDisplay::init() {
    QVERIFY(openForm());
    InMemoryFolder(dir);
    form->TabStrip1->selectKey("files");
    QTRY_VERIFY(ScreenShowsCurrentState(form->Frame2));
}

void TestRealDisplay::cleanup() { closeForm(); }

// Two looks at the status line half a second apart show two different
// countdowns, and the button its stop caption; after the run the screen
// shows the final status without any user action.  A batch too short for
// two looks on this machine is run again with twice the files.
void TestRealDisplay::countdownOnScreenDuringABatch() {
    for (int count = 800;; count *= 2) {
        std::vector<fs::path> files;
        for (int i = 0; i < count; ++i)
            files.push_back(file("f" + std::to_string(i) + ".txt", "\xcf\xf0\xe8\xe2\xe5\xf2"));
        Drop(form->List1, UriList(files));
        form->Combo4->setCurrentIndex(2);
        QTRY_VERIFY(ScreenShowsCurrentState(form->Command4));
        const QImage buttonBefore = OnScreen(form->Command4);

        QList<QImage> statusLines, buttons;
        QTimer look;
        look.setInterval(500);
        connect(&look, &QTimer::timeout, this, [&] {
            if (!form->Flags.BatchRunning)
                return;
            statusLines.append(OnScreen(form->StatusBar1));
            buttons.append(OnScreen(form->Command4));
        });
        look.start();
        MessageBoxCloser boxes;
        QTest::mouseClick(form->Command4, Qt::LeftButton);
        QVERIFY(workDone());
        look.stop();
        if (statusLines.size() < 2 && count < 24000)
            continue;

        QVERIFY2(statusLines.size() >= 2, "the batch was meant to last more than a second");
        for (int i = 1; i < statusLines.size(); ++i)
            QVERIFY2(statusLines[i] != statusLines[i - 1],
                     qPrintable(QString("look %1 shows what look %2 showed").arg(i).arg(i - 1)));
        for (const QImage& button : buttons)
            QVERIFY(button != buttonBefore);
        QCOMPARE(form->StatusBar1->currentMessage(), QString("Переконвертированы %1 файлов(а)").arg(count));
        QTRY_VERIFY(ScreenShowsCurrentState(form->StatusBar1));
        QTRY_VERIFY(ScreenShowsCurrentState(form->Command4));
        return;
    }
}

// After a search of two files the screen shows both entries and an enabled
// "Перекодировать" with no tab switch or other action.
void TestRealDisplay::endOfAShortSearchOnScreen() {
    file("a.txt");
    file("b.txt");
    form->Text3->setText(rootText());
    const QImage emptyList = OnScreen(form->List1);
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    QVERIFY(workDone());
    QCOMPARE(form->List1->count(), 2);
    QVERIFY(form->Command4->isEnabled());
    QTRY_VERIFY(ScreenShowsCurrentState(form->List1));
    QTRY_VERIFY(ScreenShowsCurrentState(form->Command4));
    QTRY_VERIFY(ScreenShowsCurrentState(form->StatusBar1));
    QVERIFY(OnScreen(form->List1) != emptyList);
}

// A box opened during a search lies over the window; moved away, it leaves
// the window's own pixels behind it.
void TestRealDisplay::windowUnderABoxRepaintedDuringAWalk() {
    for (int i = 0; i < 300; ++i)
        file("f" + std::to_string(i) + ".txt");
    form->Text3->setText(rootText());
    bool opened = false, uncoveredPainted = false, boxClosed = false;
    connect(form->StatusBar1, &QStatusBar::messageChanged, this, [&](const QString& text) {
        if (opened || !text.startsWith("Добавлено"))
            return;
        opened = true;
        QMetaObject::invokeMethod(
            this,
            [&] {
                QMessageBox box(QMessageBox::Information, "Тальвер", "Окно поверх списка", QMessageBox::Ok, form.get());
                QTimer::singleShot(0, &box, [&] {
                    box.move(form->List1->mapToGlobal(QPoint(0, 0)));
                    QTest::qWait(400);
                    box.move(form->mapToGlobal(QPoint(form->width() + 50, 0)));
                    QTest::qWait(400);
                    uncoveredPainted = ScreenShowsCurrentState(form->Frame2);
                    box.accept();
                });
                box.exec();
                boxClosed = true;
            },
            Qt::QueuedConnection);
    });
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    QVERIFY(workDone());
    QVERIFY(opened);
    QTRY_VERIFY(boxClosed);
    QVERIFY2(uncoveredPainted, "the window under the box was not repainted while it was open");
}

// The detection's warning sign, on the screen itself: before the entries of
// files that do not read as Combo3's encoding, and following Combo3.  The
// list as the screen shows it is the list as the window renders it, and the
// sign's colours stand in the marked row only.
void TestRealDisplay::detectionMarksOnScreen() {
    const fs::path koi8 = file("koi8.txt", fixture::RussianIn(20866));
    const fs::path cp1251 = file("cp1251.txt", fixture::RussianIn(1251));
    form->Combo3->setCurrentIndex(0);
    Drop(form->List1, UriList({koi8, cp1251}));
    QTRY_VERIFY(detectionDone());
    QTRY_VERIFY(ScreenShowsCurrentState(form->List1));
    const QImage asWindows1251 = OnScreen(form->List1);
    QVERIFY(ColouredPixels(RowOnScreen(form->List1, 0)) > 20);
    QCOMPARE(ColouredPixels(RowOnScreen(form->List1, 1)), 0);

    form->Combo3->setCurrentIndex(2);
    QTRY_VERIFY(ScreenShowsCurrentState(form->List1));
    QCOMPARE(ColouredPixels(RowOnScreen(form->List1, 0)), 0);
    QVERIFY(ColouredPixels(RowOnScreen(form->List1, 1)) > 20);

    form->Combo3->setCurrentIndex(0);
    QTRY_VERIFY(ScreenShowsCurrentState(form->List1));
    QCOMPARE(OnScreen(form->List1), asWindows1251);
}

QTEST_MAIN(TestRealDisplay)
#include "test_real_display.moc"
