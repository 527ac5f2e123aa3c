// Habits of a desktop tool: the window's icon, a column for the list's marks,
// each tab's own status message.

#include "window/about_text.h"
#include "window/file_entry.h"
#include "window/toolkit.h"
#include "window/form1.h"
#include "window/tab_strip.h"
#include "window/window_icon.h"
#include "support/drops.h"
#include "support/form_fixture.h"
#include "support/russian_samples.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

using namespace talver;
namespace fs = std::filesystem;

class TestWindowHabits : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void cleanup();
    void windowIcon_data();
    void windowIcon();
    void marksHaveAColumnOfTheirOwn();
    void statusMessagePerTab();
    void aboutTabShowsTheHelpThenWhatIsNew();
};

void TestWindowHabits::cleanup() {
    closeForm();
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QString());
}

void TestWindowHabits::windowIcon_data() {
    QTest::addColumn<bool>("installed");
    QTest::newRow("the theme has the program's icon") << true;
    QTest::newRow("no theme icon: the window's own") << false;
}

// The middle of the icon is the installed one's colour where a theme has it,
// else the drawn picture's blue.
void TestWindowHabits::windowIcon() {
    QFETCH(bool, installed);
    QTemporaryDir themes;
    QVERIFY(themes.isValid());
    const QString folder = themes.path() + "/hicolor/32x32/apps";
    QVERIFY(QDir().mkpath(folder));
    QFile index(themes.path() + "/hicolor/index.theme");
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=hicolor\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Fixed\n");
    index.close();
    if (installed) {
        QImage green(32, 32, QImage::Format_ARGB32);
        green.fill(QColor(0, 200, 0));
        QVERIFY(green.save(folder + "/talver.png"));
    }
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName("hicolor");
    QVERIFY(openForm());
    const QImage shown = form->windowIcon().pixmap(32).toImage();
    QVERIFY(!shown.isNull());
    const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() * 3 / 32);
    if (installed)
        QCOMPARE(middle, QColor(0, 200, 0));
    else
        QCOMPARE(middle, DrawnWindowIcon().pixmap(32).toImage().pixelColor(16, 3));
    if (!installed)
        QVERIFY(qAbs(middle.blue() - 0x8f) < 8 && qAbs(middle.red() - 0x2f) < 8);
}

// A marked and an unmarked entry of the same folder: their paths start at
// the same x, so the path's first letters look the same in both rows.
void TestWindowHabits::marksHaveAColumnOfTheirOwn() {
    QVERIFY(openForm());
    const fs::path marked = file("a-koi8.txt", fixture::RussianIn(20866));
    const fs::path plain = file("a-1251.txt", fixture::RussianIn(1251));
    form->TabStrip1->selectKey("files");
    Drop(form->List1, UriList({marked, plain}));
    QVERIFY(QTest::qWaitFor([&] { return detectionDone(); }));
    QCOMPARE(form->List1->count(), 2);
    form->List1->clearSelection();
    form->List1->setCurrentItem(nullptr);
    form->Text3->setFocus();
    // As read in Windows-1251 the KOI8-R file is marked; in KOI8-R the other
    // one is, and the first has lost its mark; back again.
    for (const auto& [source, marks] : {std::pair{0, 0}, {2, 1}, {0, 0}}) {
        const int markedRow = marks;  // a lambda below takes it
        form->Combo3->setCurrentIndex(source);
        const int plainRow = 1 - markedRow;
        QVERIFY(QTest::qWaitFor([&] { return !form->List1->entry(markedRow)->icon().isNull(); }));
        QVERIFY(form->List1->entry(plainRow)->icon().isNull());
        const QImage view = form->List1->viewport()->grab().toImage();
        const QRect marked = form->List1->visualItemRect(form->List1->item(markedRow));
        const QRect plain = form->List1->visualItemRect(form->List1->item(plainRow));
        QCOMPARE(marked.height(), plain.height());
        const QColor background = view.pixelColor(view.width() - 2, plain.center().y());
        int start = -1;
        for (int x = 0; x < view.width() && start < 0; ++x)
            for (int y = plain.top(); y <= plain.bottom(); ++y)
                if (view.pixelColor(x, y) != background) {
                    start = x;
                    break;
                }
        QVERIFY2(start >= form->List1->iconSize().width(), qPrintable(QString::number(start)));
        for (int x = start; x < start + 30; ++x)
            for (int dy = 0; dy < plain.height(); ++dy)
                QVERIFY2(view.pixelColor(x, marked.top() + dy) == view.pixelColor(x, plain.top() + dy),
                         qPrintable(QString("source %1, x %2, row line %3").arg(source).arg(x).arg(dy)));
    }
}

// The text tab's message of an opened file is not left on the files tab, and
// each tab, shown again, shows its own last message.
void TestWindowHabits::statusMessagePerTab() {
    QVERIFY(openForm());
    const fs::path listed = file("a.txt", fixture::RussianIn(1251));
    form->TabStrip1->selectKey("files");
    Drop(form->List1, UriList({listed}));
    const QString added = form->StatusBar1->currentMessage();
    QVERIFY(!added.isEmpty());
    const QRect rect = form->List1->visualItemRect(form->List1->item(0));
    QTest::mouseDClick(form->List1->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(form->TabStrip1->selectedKey(), QString("str"));
    const QString opened = form->StatusBar1->currentMessage();
    QVERIFY2(opened.startsWith("Открыт файл '"), qPrintable(opened));
    QTabBar* bar = form->TabStrip1->tabBar();
    const std::pair<int, QString> visits[] = {{1, added}, {2, QString()}, {0, opened}, {1, added}};
    for (const auto& [tab, message] : visits) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        QCOMPARE(form->StatusBar1->currentMessage(), message);
    }
}

void TestWindowHabits::aboutTabShowsTheHelpThenWhatIsNew() {
    QVERIFY(openForm());
    QCOMPARE(TextOf(form->Text5), BuildAboutText() + BuildAboutAdditions());
}

QTEST_MAIN(TestWindowHabits)
#include "test_window_habits.moc"
