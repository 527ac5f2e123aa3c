/*
 * Drives the real form through resizing, tab clicks, minimising and closing, and compares where
 * its widgets end up with the margins of the layout rules. Each test function, and each data row,
 * gets its own form: init() opens it before and cleanup() closes it after. Sizes are changed
 * through resizeTo(), which lets pending events run, so the geometry read next is the one after
 * the resize. Expected panel rectangles come from the tab strip's live clientRect(), so they
 * follow the frame and tab height the current style draws.
 */
#include "window/form1.h"
#include "window/min_track_size.h"
#include "window/tab_strip.h"
#include "window/window_layout.h"
#include "support/form_fixture.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

#include <memory>

using namespace talver;

namespace {

constexpr int m = kLayoutMargin;

}  // namespace

class TestLayoutWindow : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void resizeBelowMinimumRefused_data();
    void resizeBelowMinimumRefused();
    void panelsFollowTheResizedTabStrip_data();
    void panelsFollowTheResizedTabStrip();
    void switchingTabsShowsOneRectangle();
    void minimiseAndRestoreKeepTheLayout();
    void closingLiftsTheMinimum();

private:
    void resizeTo(int width, int height);
};

// A failed check in init() makes QTest skip the test function that follows, so no test goes on
// with a form that did not open.
void TestLayoutWindow::init() { QVERIFY(openForm()); }

void TestLayoutWindow::cleanup() { closeForm(); }

void TestLayoutWindow::resizeTo(int width, int height) {
    form->resize(width, height);
    QCoreApplication::processEvents();
}

void TestLayoutWindow::resizeBelowMinimumRefused_data() {
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("outer");
    QTest::newRow("too narrow") << QSize(300, 600) << QSize(645, 600);
    QTest::newRow("too low") << QSize(800, 100) << QSize(800, 395);
    QTest::newRow("one pixel short each way") << QSize(644, 394) << QSize(645, 395);
    QTest::newRow("nothing at all") << QSize(0, 0) << QSize(645, 395);
    QTest::newRow("exactly the minimum") << QSize(645, 395) << QSize(645, 395);
}

// The minimum holds for the outer size (the offscreen platform reports a
// frame of 2 pixels a side); asked sizes are outer sizes here,
// turned into the client sizes that resize() takes.
void TestLayoutWindow::resizeBelowMinimumRefused() {
    QFETCH(QSize, asked);
    QFETCH(QSize, outer);
    // Both sides together: with 2 pixels a side the frame adds 4, so the row of 644 x 394 calls
    // resize(640, 390) and must end at 641 x 391 inside, 645 x 395 outside.
    const QSize frame = form->frameGeometry().size() - form->size();
    resizeTo(asked.width() - frame.width(), asked.height() - frame.height());
    QCOMPARE(form->frameGeometry().size(), outer);
}

void TestLayoutWindow::panelsFollowTheResizedTabStrip_data() {
    QTest::addColumn<QSize>("client");
    // An invalid QSize means no resize, so this row checks the form as it opened.
    QTest::newRow("as created") << QSize();
    QTest::newRow("wider and taller") << QSize(1200, 800);
    QTest::newRow("smallest") << QSize(645, 395);
}

// The panels sit on the tab strip's client rectangle of its new size, not of
// the size it had before the resize.
void TestLayoutWindow::panelsFollowTheResizedTabStrip() {
    QFETCH(QSize, client);
    if (client.isValid())
        resizeTo(client.width(), client.height());
    const QRect strip = form->TabStrip1->geometry();
    QCOMPARE(strip.topLeft(), QPoint(1, m));
    QCOMPARE(strip.width(), form->width() - 2);
    QCOMPARE(strip.bottom() + 1, form->StatusBar1->geometry().top());

    const QRect tabClient = form->TabStrip1->clientRect();
    // No margin at the top: the panel starts right under the tabs.
    const QRect panel = tabClient.adjusted(m, 0, -m, -m);
    QCOMPARE(form->Frame1->geometry(), panel);
    QCOMPARE(form->Frame2->geometry(), panel);
    QCOMPARE(form->Frame4->geometry(), panel);
    // Text1 is placed in panel coordinates and bottom() is the last row inside, hence the extra 1:
    // a panel 441 high with m of 7 puts it at 433.
    QCOMPARE(form->Text1->geometry().bottom(), panel.height() - 1 - m);
    QCOMPARE(form->Text5->geometry().bottom(), panel.height() - 1 - m);
    QCOMPARE(form->Frame3->geometry().right(), panel.width() - 1 - m);
}

void TestLayoutWindow::switchingTabsShowsOneRectangle() {
    resizeTo(1000, 700);
    const QRect expected = form->TabStrip1->clientRect().adjusted(m, 0, -m, -m);
    QTabBar* bar = form->TabStrip1->tabBar();
    // Tab 2 comes up twice, once from 1 and once from 0.
    for (int tab : {1, 2, 0, 2}) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        QWidget* front = FrontPanel(*form);
        QVERIFY(front);
        QCOMPARE(front->geometry(), expected);
        QVERIFY(front->isVisible());
    }
}

void TestLayoutWindow::minimiseAndRestoreKeepTheLayout() {
    resizeTo(900, 600);
    const WindowGeometry before = CurrentGeometry(*form);
    form->showMinimized();
    QCoreApplication::processEvents();
    form->showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->size(), QSize(900, 600));
    QVERIFY(CurrentGeometry(*form) == before);
}

// The minimum stays while a close is refused and goes with the close.
void TestLayoutWindow::closingLiftsTheMinimum() {
    const QSize minimum = form->minimumSize();
    QVERIFY(minimum.width() > 0 && minimum.height() > 0);
    // BatchRunning makes the form refuse to close; it has to be cleared before the second close()
    // can succeed.
    form->Flags.BatchRunning = true;
    QVERIFY(!form->close());
    form->Flags.BatchRunning = false;
    QCOMPARE(form->minimumSize(), minimum);
    QVERIFY(form->close());
    QCOMPARE(form->minimumSize(), QSize(0, 0));
}

QTEST_MAIN(TestLayoutWindow)
#include "test_layout_window.moc"
