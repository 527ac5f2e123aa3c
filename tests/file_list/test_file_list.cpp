/*
 * Drives the main form as a user would, through drops, clicks and keys, and checks how List1 gains
 * and loses entries. Three things must agree after each step: the entries themselves, AddedCount
 * with the status bar message, and which controls are enabled. The form also remembers paths it
 * was given, so a test's outcome depends on the order of its drops, deletions and clearings. Most
 * tests start from numbered files dropped by a helper, act on the list, then compare paths, texts
 * or counts.
 */
#include "support/drops.h"
#include "window/tab_strip.h"
#include "window/file_list_box.h"
#include "window/form1.h"
#include "support/form_fixture.h"
#include "files/paths/native_path.h"
#include "support/temp_files.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <sys/stat.h>

#include <memory>

using namespace talver;
namespace fs = std::filesystem;

// QObject has to be the first base for moc. Qt Test runs the private slots as tests, apart from
// init, cleanup and the _data slots, which supply rows to the test of the same name.
class TestFileList : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dropsAddEachNewFileOnce();
    void dropsOfWhatIsNotAFile();
    void keysAreCaseSensitivePaths();
    void failedPathStaysRegistered();
    void nativeNameBytesSurviveTheDrop();
    void clearButton();
    void deleteWalk_data();
    void deleteWalk();
    void deleteWalkTexts();
    void deleteWalkGivesTheFocusBack();
    void removedPathCanBeAddedAgain();
    void ctrlASelectsAll_data();
    void ctrlASelectsAll();
    void findFileMakesLastEntryCurrent();

private:
    void fill(int count);
};

// Expects an empty list, since the last check compares the whole list's count with the number
// dropped. Entry i is then the file "f" + i + ".txt", which lets tests address entries by row.
void TestFileList::fill(int count) {
    std::vector<fs::path> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back(file("f" + std::to_string(i) + ".txt"));
    Drop(form->List1, UriList(paths));
    QCOMPARE(form->List1->count(), count);
}

// Qt Test calls init and cleanup around each test function and each data row, so no list or
// remembered path carries over. If the check fails, the test function itself is not run.
void TestFileList::init() { QVERIFY(openForm()); }

void TestFileList::cleanup() {
    closeForm();
}

void TestFileList::dropsAddEachNewFileOnce() {
    const fs::path known = file("known.txt");
    Drop(form->List1, UriList({known}));
    const fs::path a = file("a.txt"), b = file("b.txt"), c = file("c.txt");
    // The known path sits among the new ones: four are dropped, three are added, and both the
    // message and AddedCount must say 3 although the list now holds 4.
    Drop(form->List1, UriList({a, known, b, c}));
    QCOMPARE(form->StatusBar1->currentMessage(), QString("Добавлено 3 файлов(а)"));
    QCOMPARE(form->AddedCount, 3);
    const fs::path d = file("d.txt"), e = file("e.txt");
    Drop(form->List1, UriList({d, e}));
    // The message counts this drop alone: 2, not 5.
    QCOMPARE(form->StatusBar1->currentMessage(), QString("Добавлено 2 файлов(а)"));
    const std::vector<fs::path> expected = {known, a, b, c, d, e};
    QCOMPARE(form->List1->count(), int(expected.size()));
    // Entries keep the order of arrival across drops, with the repeated path leaving no second
    // entry.
    for (int i = 0; i < form->List1->count(); ++i) {
        QCOMPARE(form->EntryPath(i), expected[size_t(i)]);
        QCOMPARE(form->List1->item(i)->text(), DisplayText(expected[size_t(i)]));
    }
    QVERIFY(form->Command4->isEnabled());
}

void TestFileList::dropsOfWhatIsNotAFile() {
    fs::create_directory(root() / "folder");
    ::mkfifo((root() / "fifo").c_str(), 0600);
    // A folder, a FIFO and a path that does not exist: none gives an entry, and the status bar
    // stays empty instead of reporting zero files.
    Drop(form->List1, UriList({root() / "folder", root() / "fifo", root() / "missing"}));
    QCOMPARE(form->List1->count(), 0);
    QCOMPARE(form->AddedCount, 0);
    QCOMPARE(form->StatusBar1->currentMessage(), QString());
    QVERIFY(!form->Command4->isEnabled());

    fill(2);
    // A drop that carries text and no file paths still resets AddedCount, from the 2 set by the
    // fill to 0, but leaves the entries, the earlier message and Command4 as they were.
    auto* text = new QMimeData;
    text->setText(QStringLiteral("просто текст"));
    Drop(form->List1, text);
    QCOMPARE(form->AddedCount, 0);
    QCOMPARE(form->List1->count(), 2);
    QCOMPARE(form->StatusBar1->currentMessage(), QString("Добавлено 2 файлов(а)"));
    QVERIFY(form->Command4->isEnabled());
}

void TestFileList::keysAreCaseSensitivePaths() {
    // The names differ only in the case of the first letter. Three paths are dropped and two
    // entries result, so a repeat within a single drop is caught too.
    const fs::path upper = file("Отчёт.txt", "1"), lower = file("отчёт.txt", "2");
    Drop(form->List1, UriList({upper, lower, upper}));
    QCOMPARE(form->List1->count(), 2);
    QCOMPARE(form->EntryPath(0), upper);
    QCOMPARE(form->EntryPath(1), lower);
}

void TestFileList::failedPathStaysRegistered() {
    const fs::path later = root() / "later.txt";
    // The path is remembered although no file exists there yet, so the second drop adds nothing
    // even once the file has been written. Clearing the list with Command6 forgets it, and the
    // third drop succeeds.
    Drop(form->List1, UriList({later}));
    QCOMPARE(form->List1->count(), 0);
    fixture::Write(later, "now it exists");
    Drop(form->List1, UriList({later}));
    QCOMPARE(form->List1->count(), 0);
    QTest::mouseClick(form->Command6, Qt::LeftButton);
    Drop(form->List1, UriList({later}));
    QCOMPARE(form->List1->count(), 1);
}

void TestFileList::nativeNameBytesSurviveTheDrop() {
    // "Привет.txt" in Windows-1251 and "Привет.txt" in KOI8-R: not UTF-8.
    const fs::path cp1251 = file("\xcf\xf0\xe8\xe2\xe5\xf2.txt"), koi8 = file("\xf0\xd2\xc9\xd7\xc5\xd4.txt");
    Drop(form->List1, UriList({cp1251, koi8}));
    QCOMPARE(form->List1->count(), 2);
    // Compared as raw bytes: the path must still open the file, whatever text the entry shows.
    QCOMPARE(form->EntryPath(0).native(), cp1251.native());
    QCOMPARE(form->EntryPath(1).native(), koi8.native());
    QVERIFY(form->List1->item(0)->text().endsWith(QString("Привет.txt")));
    // Only the absence of replacement characters is required here; the KOI8-R name need not read
    // correctly.
    QVERIFY(!form->List1->item(1)->text().contains(QChar(0xFFFD)));

    // A legacy name in a UTF-8 folder: only that name reads through Windows-1251.
    fs::create_directory(root() / "Документы");
    const fs::path mixed = file("Документы/\xcf\xf0\xe8\xe2\xe5\xf2.txt");
    Drop(form->List1, UriList({mixed}));
    QCOMPARE(form->List1->count(), 3);
    QCOMPARE(form->EntryPath(2).native(), mixed.native());
    QCOMPARE(form->List1->item(2)->text(), rootText() + "/Документы/Привет.txt");
}

void TestFileList::clearButton() {
    // Clearing a list that is already empty gives the same message and leaves Command4 disabled.
    QTest::mouseClick(form->Command6, Qt::LeftButton);
    QCOMPARE(form->StatusBar1->currentMessage(), QString("Список очищен"));
    QVERIFY(!form->Command4->isEnabled());
    fill(3);
    QTest::mouseClick(form->Command6, Qt::LeftButton);
    QCOMPARE(form->List1->count(), 0);
    QCOMPARE(form->AddedCount, 0);
    QCOMPARE(form->StatusBar1->currentMessage(), QString("Список очищен"));
    QVERIFY(!form->Command4->isEnabled());
}

void TestFileList::deleteWalk_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QString>("finalText");
    QTest::addColumn<int>("left");
    // With nothing listed the Delete key still ends in the final message, with both counts at 0.
    QTest::newRow("empty list counts as all selected") << 0 << QList<int>{} << "Удалено из списка: 0    осталось в списке: 0" << 0;
    QTest::newRow("none selected") << 3 << QList<int>{} << "Удалено из списка: 0    осталось в списке: 3" << 3;
    QTest::newRow("all selected") << 4 << QList<int>{0, 1, 2, 3} << "Удалено из списка: 4    осталось в списке: 0" << 0;
    QTest::newRow("entries 1 and 3 of five") << 5 << QList<int>{1, 3} << "Удалено из списка: 2    осталось в списке: 3" << 3;
}

void TestFileList::deleteWalk() {
    QFETCH(int, entries);
    QFETCH(QList<int>, selected);
    QFETCH(QString, finalText);
    QFETCH(int, left);
    // The row with 0 entries makes no drop at all, so Delete meets an untouched form.
    if (entries)
        fill(entries);
    for (int i : selected)
        form->List1->item(i)->setSelected(true);
    form->List1->setFocus();
    QTest::keyClick(form->List1, Qt::Key_Delete);
    QCOMPARE(form->StatusBar1->currentMessage(), finalText);
    QCOMPARE(form->List1->count(), left);
    QCOMPARE(form->Command4->isEnabled(), left > 0);
    // Both are disabled while entries are being removed, and must come back even when nothing was
    // selected or nothing is left.
    QVERIFY(form->Command3->isEnabled());
    QVERIFY(form->List1->isEnabled());
}

void TestFileList::deleteWalkTexts() {
    fill(5);
    // Taken before the deletion, because rows shift as entries go: old rows 0, 2 and 4 become 0, 1
    // and 2.
    const QStringList kept = {form->List1->item(0)->text(), form->List1->item(2)->text(), form->List1->item(4)->text()};
    form->List1->item(1)->setSelected(true);
    form->List1->item(3)->setSelected(true);
    bool disabledDuringWalk = false;
    connect(form->StatusBar1, &QStatusBar::messageChanged, this, [&] {
        // Samples the controls at the first message after the clear below, while one entry is
        // still to be removed; by the final message they may be enabled again.
        if (statusTexts.size() == 1)
            disabledDuringWalk = !form->Command3->isEnabled() && !form->Command4->isEnabled() &&
                                 !form->List1->isEnabled();
    });
    // Drops the message left by the fill, so that the list compared below holds the walk's
    // messages alone.
    statusTexts.clear();
    QTest::keyClick(form->List1, Qt::Key_Delete, Qt::ShiftModifier);
    // One message per removed entry, counting down what is still to be removed, then a closing one
    // that counts what stays listed: 5 - 2 = 3.
    QCOMPARE(statusTexts, QStringList({"Удалено из списка: 1    осталось удалить: 1",
                                       "Удалено из списка: 2    осталось удалить: 0",
                                       "Удалено из списка: 2    осталось в списке: 3"}));
    QVERIFY(disabledDuringWalk);
    // After a deletion AddedCount is the number of entries left.
    QCOMPARE(form->AddedCount, 3);
    QStringList now;
    for (int i = 0; i < form->List1->count(); ++i)
        now << form->List1->item(i)->text();
    QCOMPARE(now, kept);
}

// Disabling the list during the walk moves the focus on to "Очистить
// список"; the walk gives it back, so a second Delete works.
void TestFileList::deleteWalkGivesTheFocusBack() {
    fill(5);
    // A widget can hold the focus only while it is shown, so the list's page is brought up first.
    form->TabStrip1->selectKey("files");
    form->List1->setFocus();
    QCOMPARE(QApplication::focusWidget(), form->List1);
    // Accumulated over all messages, since the focus need be elsewhere at only one of them.
    bool movedDuringWalk = false;
    connect(form->StatusBar1, &QStatusBar::messageChanged, this,
            [&] { movedDuringWalk |= QApplication::focusWidget() != form->List1; });
    form->List1->item(1)->setSelected(true);
    QTest::keyClick(form->List1, Qt::Key_Delete);
    QVERIFY(movedDuringWalk);
    QCOMPARE(QApplication::focusWidget(), form->List1);
    form->List1->item(0)->setSelected(true);
    // Sent to whichever widget has the focus, not to List1 directly: the count falls from 4 to 3
    // only if the list really got the focus back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QCOMPARE(form->List1->count(), 3);
    QCOMPARE(QApplication::focusWidget(), form->List1);
}

void TestFileList::removedPathCanBeAddedAgain() {
    fill(3);
    const fs::path gone = root() / "never.txt";
    Drop(form->List1, UriList({gone}));
    // Read before the deletion, after which row 1 belongs to another file.
    const fs::path removed = form->EntryPath(1);
    form->List1->item(1)->setSelected(true);
    QTest::keyClick(form->List1, Qt::Key_Delete);
    fixture::Write(gone, "x");
    // Deleting an entry forgets that entry's path only. The removed file returns at the end, while
    // the path that was missing at its first drop is still refused: 3 - 1 + 1 = 3.
    Drop(form->List1, UriList({removed, gone}));
    QCOMPARE(form->List1->count(), 3);
    QCOMPARE(form->EntryPath(2), removed);
}

void TestFileList::ctrlASelectsAll_data() {
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("selectsAll");
    QTest::newRow("Ctrl+A") << int(Qt::ControlModifier) << true;
    // A further modifier beside Ctrl must turn the shortcut off, so these rows expect no selection
    // at all.
    QTest::newRow("Ctrl+Shift+A") << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Alt+A") << int(Qt::ControlModifier | Qt::AltModifier) << false;
    QTest::newRow("A alone") << int(Qt::NoModifier) << false;
}

void TestFileList::ctrlASelectsAll() {
    QFETCH(int, modifiers);
    QFETCH(bool, selectsAll);
    fill(4);
    // Starts from no selection, so that 0 in the negative rows means the key selected nothing.
    form->List1->clearSelection();
    form->List1->setFocus();
    const QString status = form->StatusBar1->currentMessage();
    QTest::keyClick(form->List1, Qt::Key_A, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(form->SelectedCount(), selectsAll ? 4 : 0);
    QCOMPARE(form->StatusBar1->currentMessage(), status);
}

void TestFileList::findFileMakesLastEntryCurrent() {
    const fs::path a = file("a.txt"), b = file("b.txt");
    form->onFindFile(a);
    form->onFindFile(b);
    QCOMPARE(form->List1->currentRow(), 1);
    // Moves away from the last row, so the check below shows that the repeated find moved the
    // current row back.
    form->List1->setCurrentRow(0);
    form->onFindFile(a);  // known already: nothing added, the last entry still made current
    QCOMPARE(form->List1->count(), 2);
    QCOMPARE(form->List1->currentRow(), 1);
    // The selection moves with the current row and does not pile up over the three finds.
    QCOMPARE(form->SelectedCount(), 1);
}

// The form needs a full QApplication, which this macro creates before running the tests.
QTEST_MAIN(TestFileList)
#include "test_file_list.moc"
