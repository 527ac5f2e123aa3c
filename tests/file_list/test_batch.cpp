/*
 * Drives the form's batch re-encoding as a user would: files are dropped on the list, the
 * encodings are chosen and the start button is clicked. The result is then read back from the
 * disk, the list, the status bar and the message boxes. init() and cleanup() give every test a
 * form of its own, and a run has to be waited for with workDone() before its results are checked.
 * A MessageBoxCloser is created ahead of each run so that the boxes it opens land in seen. The
 * last test leaves batches aside and exercises the switch for the window's close button.
 */
#include "window/close_guard.h"
#include "support/drops.h"
#include "window/file_list_box.h"
#include "window/form1.h"
#include "support/form_fixture.h"
#include "support/message_boxes.h"
#include "window/min_track_size.h"
#include "support/temp_files.h"

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace talver;
namespace fs = std::filesystem;

namespace {

const std::string kCp1251Privet = "\xcf\xf0\xe8\xe2\xe5\xf2";  // "Привет"
// What a "privet" file must hold after the run from Windows-1251 to KOI8-R.
const std::string kKoi8Privet = "\xf0\xd2\xc9\xd7\xc5\xd4";
const std::string kCp1251Number = "\xb9 5 \xef\xee\xe4\xfa\xe5\xe7\xe4";  // "№ 5 подъезд": KOI8-R has no №

}  // namespace

// QObject has to stay the first base, as moc requires. FormFixture is inherited privately and
// supplies what the tests use without declaring it here, such as form, file() and workDone().
class TestBatch : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    // Qt Test pairs this with outcomes() by the _data suffix and runs that test once per row, so
    // the two names must change together.
    void outcomes_data();
    void outcomes();
    void abortBySecondClick();
    void runWithEmptyList();
    void closeGuardIsIdempotent();

};

// Runs before every test and every data row; if the form does not open, the failed check makes Qt
// Test skip the test body.
void TestBatch::init() { QVERIFY(openForm()); }

void TestBatch::cleanup() {
    closeForm();
}

// Each row: the files' contents ("missing" lists a file, then deletes it),
// which stay listed, and the report.
void TestBatch::outcomes_data() {
    // The column names and types must match the QFETCH lines in outcomes().
    QTest::addColumn<QStringList>("contents");
    QTest::addColumn<QList<int>>("failing");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<int>("boxIcon");
    QTest::addColumn<QString>("finalStatus");
    QTest::newRow("all re-encoded") << QStringList{"privet", "privet", "privet"} << QList<int>{}
                                    << "Все файлы успешно перекодированы!" << int(QMessageBox::Information)
                                    << "Переконвертированы 3 файлов(а)";
    // The two spaces before the total belong to the expected text, since the status bar is
    // compared character by character.
    QTest::newRow("all fail") << QStringList{"missing", "missing"} << QList<int>{0, 1}
                              << "Некоторые файлы не были конвертированы!" << int(QMessageBox::Warning)
                              << "Не удалось перекодировать 2 из  2 файлов(а)";
    // Indexes 1 and 3 are "number" and "missing". The good file between them must still be
    // converted, so one failure does not end the run.
    QTest::newRow("a strict refusal among good files")
        << QStringList{"privet", "number", "privet", "missing"} << QList<int>{1, 3}
        << "Некоторые файлы не были конвертированы!" << int(QMessageBox::Warning)
        << "Не удалось перекодировать 2 из  4 файлов(а)";
}

void TestBatch::outcomes() {
    QFETCH(QStringList, contents);
    QFETCH(QList<int>, failing);
    QFETCH(QString, boxText);
    QFETCH(int, boxIcon);
    QFETCH(QString, finalStatus);
    std::vector<fs::path> paths;
    for (int i = 0; i < contents.size(); ++i) {
        // A "missing" file gets ordinary convertible bytes here, because it has to exist while it
        // is being dropped.
        const std::string bytes = contents[i] == "number" ? kCp1251Number : kCp1251Privet;
        paths.push_back(file("f" + std::to_string(i) + ".txt", bytes));
    }
    Drop(form->List1, UriList(paths));
    QCOMPARE(form->List1->count(), int(paths.size()));
    // Deleted only after the drop, so the entry is already in the list and the failure comes up
    // during the run.
    for (int i = 0; i < contents.size(); ++i)
        if (contents[i] == "missing")
            fs::remove(paths[size_t(i)]);
    form->Combo3->setCurrentIndex(0);  // Windows-1251
    form->Combo4->setCurrentIndex(2);  // KOI8-R

    // Starts as false, so the later check also fails if no countdown message ever came.
    bool disabledWhileRunning = false;
    connect(form->StatusBar1, &QStatusBar::messageChanged, this, [&](const QString& text) {
        if (text.startsWith("Осталось")) {
            disabledWhileRunning = form->Flags.BatchRunning && !form->Command6->isEnabled() && !form->Command3->isEnabled() &&
                                   !form->List1->isEnabled() && !form->Combo3->isEnabled() &&
                                   !form->Combo4->isEnabled() && form->Command4->isEnabled() &&
                                   form->Command4->text() == "Прервать перекодировку" &&
                                   IsCloseDisabled(MainWindowHandle);
        }
    });
    MessageBoxCloser boxes;
    // Emptied right before the click, so that the countdown can be compared from index 0.
    statusTexts.clear();
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    QVERIFY(workDone());

    QVERIFY(disabledWhileRunning);
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text, boxText);
    QCOMPARE(boxes.seen[0].title, QString("Результат"));
    QCOMPARE(int(boxes.seen[0].icon), boxIcon);
    QCOMPARE(form->StatusBar1->currentMessage(), finalStatus);
    // The report must also be the last text recorded, so nothing may overwrite it after the run.
    QCOMPARE(statusTexts.last(), finalStatus);

    // The countdown after every entry: the entries still to try.
    QStringList countdown;
    // Four files give 3, 2, 1, 0: failed entries count down like converted ones.
    for (int left = int(paths.size()) - 1; left >= 0; --left)
        countdown << "Осталось перекодировать:  " + QString::number(left);
    QCOMPARE(statusTexts.mid(0, countdown.size()), countdown);

    QCOMPARE(form->List1->count(), int(failing.size()));
    // Failed entries move up but keep their order: with failing {1, 3}, row 0 is paths[1] and row
    // 1 is paths[3].
    for (int i = 0; i < failing.size(); ++i)
        QCOMPARE(form->EntryPath(i), paths[size_t(failing[i])]);
    for (int i = 0; i < contents.size(); ++i) {
        // A refused "number" file must keep all its bytes, including those before and after the
        // character that does not fit.
        if (contents[i] == "privet")
            QCOMPARE(fixture::Read(paths[size_t(i)]), kKoi8Privet);
        else if (contents[i] == "number")
            QCOMPARE(fixture::Read(paths[size_t(i)]), kCp1251Number);
        else
            QVERIFY(!fs::exists(paths[size_t(i)]));
    }
    QCOMPARE(form->Command4->text(), QString("Перекодировать"));
    // With no failures the list ends up empty and there is nothing to start, so the button stays
    // disabled.
    QCOMPARE(form->Command4->isEnabled(), !failing.isEmpty());
    for (QWidget* control : {(QWidget*)form->Command6, (QWidget*)form->Command3, (QWidget*)form->List1,
                             (QWidget*)form->Combo3, (QWidget*)form->Combo4})
        QVERIFY(control->isEnabled());
    QVERIFY(!form->Flags.BatchRunning);
    QVERIFY(!IsCloseDisabled(MainWindowHandle));
}

// Two small files, a large one, and a small one.  The second click comes
// while the large file is being read (the progress bar moves within it),
// together with a close request: the two before it are re-encoded, the
// large one is left byte for byte and stays listed with why, the last is
// not tried.  A machine that reads the large file before the window sees
// its progress gets a larger one.
void TestBatch::abortBySecondClick() {
    // Five sizes at most: 16, 32, 64, 128 and 256 MiB.
    for (std::size_t mib = 16; mib <= 256; mib *= 2) {
        std::vector<fs::path> paths;
        for (int i = 0; i < 2; ++i)
            paths.push_back(file("f" + std::to_string(i) + ".txt", kCp1251Privet));
        std::string large;
        large.reserve(mib << 20);
        // Each line is 6 + 1 + 6 + 2 = 15 bytes, so the 16 MiB pass stops at 1118482 lines,
        // 16777230 bytes.
        while (large.size() < (mib << 20))
            large += kCp1251Privet + " " + kCp1251Privet + "\r\n";
        paths.push_back(file("large.txt", large));
        paths.push_back(file("f3.txt", kCp1251Privet));
        Drop(form->List1, UriList(paths));
        form->Combo4->setCurrentIndex(2);

        bool closedDuringRun = true;
        bool clicked = false;
        const QMetaObject::Connection watch =
            connect(form->Progress, &QProgressBar::valueChanged, this, [&](int value) {
                // A multiple of 100 is taken as a boundary between files; a value such as 237
                // means that a file is partly done.
                if (clicked || value % 100 == 0)
                    return;
                // Set before the close and the click, so that a progress signal arriving during
                // them cannot repeat both.
                clicked = true;
                // close() returns false when the window refuses, which it must do during a run.
                closedDuringRun = form->close();
                QTest::mouseClick(form->Command4, Qt::LeftButton);
            });
        MessageBoxCloser boxes;
        QTest::mouseClick(form->Command4, Qt::LeftButton);
        QVERIFY(workDone());
        disconnect(watch);

        QVERIFY(clicked);
        QVERIFY(!closedDuringRun);
        QVERIFY(form->isVisible());
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].text, QString("Операция была прервана!"));
        QCOMPARE(boxes.seen[0].title, QString("Операция была прервана"));
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
        QCOMPARE(fixture::Read(paths[1]), kKoi8Privet);
        QCOMPARE(fixture::Read(paths[3]), kCp1251Privet);
        // One entry left means that the large file was converted too and only f3.txt was not
        // tried.
        if (form->List1->count() == 1) {
            // Read to its end before the stop came through: no abort inside it.
            QCOMPARE(form->StatusBar1->currentMessage(),
                     QString("Перекодиовано: 3  Ошибок: 0  Осталось перекодировать:  1"));
            // The next pass drops the same four names and expects exactly two entries at the end,
            // so the leftover must go first.
            form->Command6_Click();
            continue;
        }
        // The interrupted file counts as still to do, not as an error: 2 done, 0 errors, and
        // large.txt with f3.txt left.
        QCOMPARE(form->StatusBar1->currentMessage(),
                 QString("Перекодиовано: 2  Ошибок: 0  Осталось перекодировать:  2"));
        QCOMPARE(form->List1->count(), 2);
        QCOMPARE(form->EntryPath(0), paths[2]);
        QCOMPARE(form->EntryPath(1), paths[3]);
        QVERIFY(fixture::Read(paths[2]) == large);
        QVERIFY2(form->List1->entry(0)->toolTip().contains("прервана"), qPrintable(form->List1->entry(0)->toolTip()));
        // No temporary file is left beside it.
        int inFolder = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root()))
            ++inFolder;
        // The four are f0.txt, f1.txt, large.txt and f3.txt; later passes reuse these names, so
        // the number does not grow.
        QCOMPARE(inFolder, 4);
        QVERIFY(form->Command4->isEnabled());
        QCOMPARE(form->Command4->text(), QString("Перекодировать"));
        // The same call that was refused during the run must succeed once it is over.
        QVERIFY(form->close());
        return;
    }
    QFAIL("every large file was read to its end before the stop came through");
}

void TestBatch::runWithEmptyList() {
    MessageBoxCloser boxes;
    // The handler is called directly, so the test does not depend on the button being enabled.
    // Zero entries with zero failures count as success.
    form->Command4_Click();
    QVERIFY(workDone());
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text, QString("Все файлы успешно перекодированы!"));
    QCOMPARE(form->StatusBar1->currentMessage(), QString("Переконвертированы 0 файлов(а)"));
    QVERIFY(!form->Command4->isEnabled());
}

void TestBatch::closeGuardIsIdempotent() {
    const WId handle = MainWindowHandle;
    QCOMPARE(handle, form->winId());
    QWindow* window = form->windowHandle();
    // Without CustomizeWindowHint the window has its default decorations, so a missing close hint
    // matters only when that flag is set.
    QVERIFY(window->flags() & Qt::WindowCloseButtonHint || !(window->flags() & Qt::CustomizeWindowHint));
    SetCloseEnabled(handle, true);  // never disabled: nothing changes
    QVERIFY(!IsCloseDisabled(handle));
    SetCloseEnabled(handle, false);
    // Disabled twice but enabled once below: the calls must set a state, not count.
    SetCloseEnabled(handle, false);
    QVERIFY(IsCloseDisabled(handle));
    QVERIFY(!(window->flags() & Qt::WindowCloseButtonHint));
    // This hint combines the minimize and maximize bits, so the check passes if at least one of
    // them survives.
    QVERIFY(window->flags() & Qt::WindowMinMaxButtonsHint);
    // Changing flags through QWidget::setWindowFlags() would hide the form, so its visibility is
    // checked as well.
    QVERIFY(form->isVisible());
    SetCloseEnabled(handle, true);
    QVERIFY(!IsCloseDisabled(handle));
    QVERIFY(window->flags() & Qt::WindowCloseButtonHint || !(window->flags() & Qt::CustomizeWindowHint));
    // Handles that do not belong to the form must leave its close button as it was.
    SetCloseEnabled(WId(0), false);
    SetCloseEnabled(WId(0x7fffffff), false);
    QVERIFY(!IsCloseDisabled(handle));
}

QTEST_MAIN(TestBatch)
#include "test_batch.moc"
