/*
 * Drives the file search as a user would: each test lays out a small tree under root(), puts a
 * path into Text3, clicks Command3 and reads the list, the status line and the buttons. The walk
 * runs on a worker, so the end state is checked only after workDone(). Command3 both starts and
 * stops a search, which the stop test uses from inside the list's own insertion signal. The last
 * test hands a found file on to Command4 for re-encoding.
 */
#include "window/close_guard.h"
#include "window/file_list_box.h"
#include "window/form1.h"
#include "support/form_fixture.h"
#include "support/message_boxes.h"
#include "window/min_track_size.h"
#include "support/temp_files.h"
#include "window/tab_strip.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <memory>

using namespace talver;
namespace fs = std::filesystem;

class TestSearchButtons : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void findsDepthFirst();
    void nothingToSearch_data();
    void nothingToSearch();
    void stopDuringTheSearch();
    void legacyNameFoundAndReEncoded();

};

// Qt Test runs this before each test function and each data row, so no row sees the list or flags
// left by another.
void TestSearchButtons::init() { QVERIFY(openForm()); }

void TestSearchButtons::cleanup() {
    closeForm();
}

// The folder's own a.txt must come before sub/b.txt. The mask does not take c.doc, so a count of 2
// also shows that the entry listed by hand is gone.
void TestSearchButtons::findsDepthFirst() {
    fs::create_directories(root() / "sub");
    fixture::Write(root() / "a.txt", "a");
    fixture::Write(root() / "sub" / "b.txt", "b");
    fixture::Write(root() / "sub" / "c.doc", "c");
    // What was listed before a search is discarded.
    form->onFindFile(root() / "sub" / "c.doc");
    form->Text3->setText(QString::fromStdString(root().native()));
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    QVERIFY(workDone());
    QCOMPARE(form->List1->count(), 2);
    QCOMPARE(form->EntryPath(0), root() / "a.txt");
    QCOMPARE(form->EntryPath(1), root() / "sub" / "b.txt");
    // The last file added is the current one: row 1 of 2.
    QCOMPARE(form->List1->currentRow(), 1);
    QCOMPARE(form->StatusBar1->currentMessage(), QString("Добавлено 2 файлов(а)"));
    QVERIFY(form->Command4->isEnabled());
    QCOMPARE(form->Command3->text(), QString("Найти"));
    QVERIFY(form->Command3->isEnabled());
    QVERIFY(form->Command6->isEnabled());
    QVERIFY(!form->Flags.SearchRunning);
    QVERIFY(!IsCloseDisabled(MainWindowHandle));
}

void TestSearchButtons::nothingToSearch_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("empty path") << "";
    QTest::newRow("a file, not a folder") << "FILE";
    QTest::newRow("nothing there") << "MISSING";
    QTest::newRow("a folder without matches") << "ROOT";
}

// The rows hold placeholder words, replaced here because init() has by now run for the row. The
// empty row matches none of them and stays empty.
void TestSearchButtons::nothingToSearch() {
    QFETCH(QString, folder);
    fixture::Write(root() / "x.doc", "x");
    // Listed by hand so that the empty list and the disabled Command4 at the end are the search's
    // doing, not the starting state.
    form->onFindFile(root() / "x.doc");
    form->UpdateRecodeButton();
    QVERIFY(form->Command4->isEnabled());
    folder.replace("FILE", QString::fromStdString((root() / "x.doc").native()));
    folder.replace("MISSING", QString::fromStdString((root() / "missing").native()));
    folder.replace("ROOT", QString::fromStdString(root().native()));
    form->Text3->setText(folder);
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    QVERIFY(workDone());
    QCOMPARE(form->List1->count(), 0);
    QCOMPARE(form->StatusBar1->currentMessage(), QString("Поиск ничего не нашёл"));
    QVERIFY(!form->Command4->isEnabled());
}

// Five folders with one file each: a stop at the first file must leave 1 to 4 entries.
void TestSearchButtons::stopDuringTheSearch() {
    for (int i = 0; i < 5; ++i) {
        fs::create_directories(root() / ("d" + std::to_string(i)));
        fixture::Write(root() / ("d" + std::to_string(i)) / "f.txt", "f");
    }
    form->Text3->setText(QString::fromStdString(root().native()));

    // The stop click and a close request arrive in the search's event
    // processing, right after the first file was listed.
    bool stopped = false, closed = true, stopButtonDisabled = false, closeGuarded = false;
    // The results are stored and checked after the search, since a failed QVERIFY would leave only
    // the lambda. `this` as the context lets the later disconnect find this connection.
    connect(form->List1->model(), &QAbstractItemModel::rowsInserted, this, [&] {
        if (stopped)
            return;
        stopped = true;
        // At once, as the first file found is shown: the walk on its worker
        // may be over by then, but the window has not shown its end yet.
        closeGuarded = IsCloseDisabled(MainWindowHandle) && !form->Command6->isEnabled();
        // Asked before the stop click, while the search is still in full run.
        closed = form->close();
        QTest::mouseClick(form->Command3, Qt::LeftButton);
        stopButtonDisabled = !form->Command3->isEnabled() && form->Command3->text() == "Остановить";
    });
    // A widget on a hidden tab cannot hold the focus that is checked below.
    form->TabStrip1->selectKey("files");
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    QVERIFY(workDone());
    QVERIFY(stopped);
    // The stop click disabled the button, which moved the focus on; the
    // search's end gives it back.
    QCOMPARE(QApplication::focusWidget(), form->Command3);
    QVERIFY(!closed);
    QVERIFY(closeGuarded);
    QVERIFY(stopButtonDisabled);
    QVERIFY(form->List1->count() >= 1);
    QVERIFY(form->List1->count() < 5);
    QCOMPARE(form->Command3->text(), QString("Найти"));
    QVERIFY(form->Command3->isEnabled());
    QVERIFY(form->Command6->isEnabled());
    QVERIFY(form->Command4->isEnabled());
    QVERIFY(!IsCloseDisabled(MainWindowHandle));
    // The flag outlives the stopped search, yet must not cut short the next one, which lists all
    // five.
    QVERIFY(form->Flags.StopSearch);

    // The next search runs normally.
    disconnect(form->List1->model(), nullptr, this, nullptr);
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    QVERIFY(workDone());
    // Exactly 5: the stopped search's entries are not kept beside the new ones.
    QCOMPARE(form->List1->count(), 5);
    QCOMPARE(form->StatusBar1->currentMessage(), QString("Добавлено 5 файлов(а)"));
    QVERIFY(form->close());
}

void TestSearchButtons::legacyNameFoundAndReEncoded() {
    // "Привет.txt" named in Windows-1251 bytes, holding "Привет" in CP866.
    const fs::path legacy = root() / "\xcf\xf0\xe8\xe2\xe5\xf2.txt";
    fixture::Write(legacy, "\x8f\xe0\xa8\xa2\xa5\xe2");
    form->Text3->setText(QString::fromStdString(root().native()));
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    QVERIFY(workDone());
    QCOMPARE(form->List1->count(), 1);
    // Compared as raw bytes, because the name is not valid UTF-8.
    QCOMPARE(form->EntryPath(0).native(), legacy.native());
    QVERIFY(form->List1->item(0)->text().endsWith("Привет.txt"));
    form->Combo3->setCurrentIndex(1);  // CP866
    form->Combo4->setCurrentIndex(4);  // UTF-8
    // Must exist before the click, to meet the one message box of the batch.
    MessageBoxCloser boxes;
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    QVERIFY(workDone());
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(form->List1->count(), 0);
    // Same path, new content: six CP866 bytes have become twelve in UTF-8, two for each letter.
    QCOMPARE(fixture::Read(legacy), std::string("Привет"));
}

QTEST_MAIN(TestSearchButtons)
#include "test_search_buttons.moc"
