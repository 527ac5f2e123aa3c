#include "window/design_geometry.h"
#include "window/window_layout.h"

#include <QTest>

#include <utility>

using namespace talver;

namespace {

constexpr int m = kLayoutMargin;

// The tab row and the strip's frame, as a style might draw them.
constexpr QMargins kInsets(2, 25, 2, 2);

LayoutInput Input(int width, int height, int statusBar = 22) { return {width, height, statusBar, kInsets}; }

// The widest client whose text panel is still no wider than 6 m.
constexpr int kNarrowestWithTwoColumns = 6 * m + 2 * m + 2 + kInsets.left() + kInsets.right() + 1;

QRect TabClient(const WindowGeometry& g) { return g.TabStrip1.marginsRemoved(kInsets); }

void AddClientSizes() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("as created") << design::kForm1.width() << design::kForm1.height();
    QTest::newRow("minimum") << 645 << 395;
    QTest::newRow("wide, even panel width") << 1600 << 900;
    QTest::newRow("wide, odd panel width") << 1601 << 901;
    QTest::newRow("panel just over 6m") << kNarrowestWithTwoColumns << 300;
    QTest::newRow("panel exactly 6m") << kNarrowestWithTwoColumns - 1 << 300;
    QTest::newRow("panel a few pixels each way") << 30 << 70;
    QTest::newRow("minimised to nothing") << 0 << 0;
    QTest::newRow("shorter than the status bar") << 160 << 10;
}

}  // namespace

class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void windowAsCreated();
    void tabStripMargins_data() { AddClientSizes(); }
    void tabStripMargins();
    void panelsShareOneRectangle_data() { AddClientSizes(); }
    void panelsShareOneRectangle();
    void noNegativeSizes_data() { AddClientSizes(); }
    void noNegativeSizes();
    void textBoxesSplitTheWidth_data();
    void textBoxesSplitTheWidth();
    void narrowPanelKeepsTextBoxColumns_data();
    void narrowPanelKeepsTextBoxColumns();
    void panelContentsKeepMargins_data();
    void panelContentsKeepMargins();
    void tooSmallClientKeepsGuardedSizes();
    void repairButtonAtTheRightMargin_data();
    void repairButtonAtTheRightMargin();
};

// Worked out by hand for the design client of 754 x 504 with a 22-pixel
// status bar.
void TestLayout::windowAsCreated() {
    const WindowGeometry g = LayOutWindow(Input(754, 504), design::kLayout);
    QCOMPARE(g.TabStrip1, QRect(1, 7, 752, 475));
    QCOMPARE(g.Frame1, QRect(10, 32, 734, 441));
    QCOMPARE(g.Text1, QRect(7, 48, 356, 386));
    QCOMPARE(g.Text2, QRect(370, 48, 356, 386));
    QCOMPARE(g.Frame2, g.Frame1);
    QCOMPARE(g.Frame3, QRect(7, 96, 720, 338));
    QCOMPARE(g.List1, QRect(10, 56, 699, 275));
    QCOMPARE(g.Frame4, g.Frame1);
    QCOMPARE(g.Text5, QRect(7, 16, 720, 418));
    QCOMPARE(g.Command7, QRect(645, 16, 81, 25));
}

// Each row: the client width, and whether "Подобрать" (81 wide) fits between
// "Сохранить как ..." (which ends at 601 in the panel) and Text2's right edge.
// A client of 717 makes a panel of 697, whose two boxes of 338 end Text2 at
// 690; one less, and they are 337 wide and Text2 ends at 688.
void TestLayout::repairButtonAtTheRightMargin_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("shown");
    QTest::newRow("as created") << design::kForm1.width() << true;
    QTest::newRow("wide") << 1600 << true;
    QTest::newRow("just wide enough") << 717 << true;
    QTest::newRow("a pixel short") << 716 << false;
    QTest::newRow("minimum") << 645 << false;
}

void TestLayout::repairButtonAtTheRightMargin() {
    QFETCH(int, width);
    QFETCH(bool, shown);
    const WindowGeometry g = LayOutWindow(Input(width, 500), design::kLayout);
    QCOMPARE(!g.Command7.isEmpty(), shown);
    if (!shown)
        return;
    QCOMPARE(g.Command7.size(), design::kCommand7.size());
    QCOMPARE(g.Command7.top(), design::kCommand7.top());
    QCOMPARE(g.Command7.right(), g.Text2.right());
    QVERIFY(g.Command7.left() >= design::kCommand5.right() + 1 + m);
}

void TestLayout::tabStripMargins() {
    QFETCH(int, width);
    QFETCH(int, height);
    const WindowGeometry g = LayOutWindow(Input(width, height), design::kLayout);
    QCOMPARE(g.TabStrip1.left(), 1);
    QCOMPARE(g.TabStrip1.top(), m);
    if (width >= 2)
        QCOMPARE(width - 1 - g.TabStrip1.right(), 1);
    if (height - 22 >= m)
        QCOMPARE(g.TabStrip1.top() + g.TabStrip1.height(), height - 22);
}

void TestLayout::panelsShareOneRectangle() {
    QFETCH(int, width);
    QFETCH(int, height);
    const WindowGeometry g = LayOutWindow(Input(width, height), design::kLayout);
    QCOMPARE(g.Frame2, g.Frame1);
    QCOMPARE(g.Frame4, g.Frame1);
    const QRect client = TabClient(g);
    QCOMPARE(g.Frame1.top(), client.top());
    QCOMPARE(g.Frame1.left(), client.left() + m);
    if (client.width() > 2 * m)
        QCOMPARE(client.right() - g.Frame1.right(), m);
    if (client.height() > m)
        QCOMPARE(client.bottom() - g.Frame1.bottom(), m);
}

void TestLayout::noNegativeSizes() {
    QFETCH(int, width);
    QFETCH(int, height);
    const WindowGeometry g = LayOutWindow(Input(width, height), design::kLayout);
    const std::pair<const char*, QRect> rects[] = {
        {"TabStrip1", g.TabStrip1}, {"Frame1", g.Frame1}, {"Text1", g.Text1},
        {"Text2", g.Text2},         {"Frame2", g.Frame2}, {"Frame3", g.Frame3},
        {"List1", g.List1},         {"Frame4", g.Frame4}, {"Text5", g.Text5}};
    for (const auto& [name, rect] : rects) {
        QVERIFY2(rect.width() >= 0, name);
        QVERIFY2(rect.height() >= 0, name);
    }
}

void TestLayout::textBoxesSplitTheWidth_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("as created") << design::kForm1.width();
    QTest::newRow("wide, even panel width") << 1600;
    QTest::newRow("wide, odd panel width") << 1601;
    QTest::newRow("panel just over 6m") << kNarrowestWithTwoColumns;
}

// Equal boxes with m at the left and between them; (panel - 3m) / 2 is
// rounded down, so for an odd leftover the right margin is m + 1.
void TestLayout::textBoxesSplitTheWidth() {
    QFETCH(int, width);
    const WindowGeometry g = LayOutWindow(Input(width, 500), design::kLayout);
    const int panel = g.Frame1.width();
    QVERIFY(panel > 6 * m);
    QCOMPARE(g.Text1.width(), g.Text2.width());
    QCOMPARE(g.Text1.left(), m);
    QCOMPARE(g.Text2.left() - (g.Text1.right() + 1), m);
    QCOMPARE(panel - (g.Text2.right() + 1), m + (panel - 3 * m) % 2);
    QCOMPARE(g.Text1.top(), design::kLayout.Text1.top());
    QCOMPARE(g.Text2.top(), design::kLayout.Text2.top());
}

void TestLayout::narrowPanelKeepsTextBoxColumns_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("panel exactly 6m") << kNarrowestWithTwoColumns - 1 << 300;
    QTest::newRow("panel of m") << kNarrowestWithTwoColumns - 1 - 5 * m << 400;
    QTest::newRow("panel of one pixel, tall") << 2 * m + 2 + kInsets.left() + kInsets.right() + 1 << 700;
}

void TestLayout::narrowPanelKeepsTextBoxColumns() {
    QFETCH(int, width);
    QFETCH(int, height);
    // Columns unlike the design's, to be sure they are the ones kept.
    WindowGeometry previous = design::kLayout;
    previous.Text1 = QRect(20, 48, 100, 30);
    previous.Text2 = QRect(130, 48, 90, 40);
    const WindowGeometry g = LayOutWindow(Input(width, height), previous);
    QVERIFY(g.Frame1.width() <= 6 * m);
    QCOMPARE(g.Text1.left(), 20);
    QCOMPARE(g.Text1.width(), 100);
    QCOMPARE(g.Text2.left(), 130);
    QCOMPARE(g.Text2.width(), 90);
    QCOMPARE(g.Text1.height(), g.Frame1.height() - 48 - m);
    QCOMPARE(g.Text2.height(), g.Frame1.height() - 48 - m);
}

void TestLayout::panelContentsKeepMargins_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("as created") << design::kForm1.width() << design::kForm1.height();
    QTest::newRow("minimum") << 645 << 395;
    QTest::newRow("large") << 1920 << 1080;
}

// Frame3 m in on either side and above the bottom, List1 1.5m (10 pixels at
// the left, 11 at the right) and m, Text5 m; the tops stay where they were.
void TestLayout::panelContentsKeepMargins() {
    QFETCH(int, width);
    QFETCH(int, height);
    const WindowGeometry design = design::kLayout;
    const WindowGeometry g = LayOutWindow(Input(width, height), design);
    const QSize panel = g.Frame2.size();
    QCOMPARE(g.Frame3.top(), design.Frame3.top());
    QCOMPARE(g.Frame3.left(), m);
    QCOMPARE(panel.width() - (g.Frame3.right() + 1), m);
    QCOMPARE(panel.height() - (g.Frame3.bottom() + 1), m);
    QCOMPARE(g.List1.top(), design.List1.top());
    QCOMPARE(g.List1.left(), 10);
    QCOMPARE(g.Frame3.width() - (g.List1.right() + 1), 11);
    QCOMPARE(g.Frame3.height() - (g.List1.bottom() + 1), m);
    QCOMPARE(g.Text5.top(), design.Text5.top());
    QCOMPARE(g.Text5.left(), m);
    QCOMPARE(g.Frame4.width() - (g.Text5.right() + 1), m);
    QCOMPARE(g.Frame4.height() - (g.Text5.bottom() + 1), m);
}

// A client smaller than the margins leaves the guarded sizes as they were,
// while the positions and the absolute-value sizes are still set.
void TestLayout::tooSmallClientKeepsGuardedSizes() {
    const WindowGeometry design = design::kLayout;
    const WindowGeometry g = LayOutWindow(Input(0, 0), design);
    QCOMPARE(g.TabStrip1, QRect(1, m, 2, 22 + m));
    QCOMPARE(g.Frame1.size(), design.Frame1.size());
    QCOMPARE(g.Frame1.topLeft(), QPoint(1 + kInsets.left() + m, m + kInsets.top()));
    QCOMPARE(g.Frame2, g.Frame1);
    QCOMPARE(g.Frame4, g.Frame1);
    // The kept panel is wider than 6m, so the text boxes split it again.
    QCOMPARE(g.Text1.width(), (design.Frame1.width() - 3 * m) / 2);
    QCOMPARE(g.Text1.height(), design.Frame1.height() - 48 - m);
}

QTEST_APPLESS_MAIN(TestLayout)
#include "test_layout.moc"
