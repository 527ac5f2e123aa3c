// A search through the window over more matching files than the list holds:
// it ends with the list full, each file in it once, the status saying the
// list is full and the button back to "Найти"; a drop after it adds nothing
// and says so, a drop of a listed file says nothing, and once an entry is
// removed the file that found no room can be added.

#include "window/file_list_box.h"
#include "window/form1.h"
#include "support/drops.h"
#include "support/form_fixture.h"
#include "support/message_boxes.h"
#include "support/temp_files.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <string>

namespace fs = std::filesystem;

class FullListTest : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void init() { QVERIFY(openForm()); }
    void cleanup() { closeForm(); }
    void searchStopsWhenTheListIsFull();

private:
    void searchEndsWithTheListFull();
};

namespace {

constexpr int kFull = 32767;
const QString kFullText = QStringLiteral("Список полон: в нём не больше 32767 файлов");

}  // namespace

// "Найти" over the tree: the list full, each entry a file of the tree that
// the mask takes and none twice, the walk over and the buttons back.
void FullListTest::searchEndsWithTheListFull() {
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    QVERIFY(workDone());
    QCOMPARE(form->List1->count(), kFull);
    QCOMPARE(form->StatusBar1->currentMessage(), kFullText);
    std::set<fs::path> listed;
    for (int row = 0; row < form->List1->count(); ++row) {
        const fs::path path = form->EntryPath(row);
        QVERIFY2(path.extension() == ".txt" && path.native().rfind(root().native() + '/', 0) == 0, path.c_str());
        listed.insert(path);
    }
    QCOMPARE(int(listed.size()), kFull);
    QVERIFY(!form->Flags.SearchRunning);
    QCOMPARE(form->Command3->text(), QString("Найти"));
    QVERIFY(form->Command3->isEnabled());
    QVERIFY(form->Command6->isEnabled());
    QVERIFY(form->Command4->isEnabled());
}

void FullListTest::searchStopsWhenTheListIsFull() {
    // Empty files, so that the detection after the walk reads nothing, and
    // a file in each folder the mask leaves out.
    constexpr int kFolders = 110, kPerFolder = 300;
    for (int folder = 0; folder < kFolders; ++folder) {
        const fs::path where = root() / ("папка " + std::to_string(folder));
        QVERIFY(fs::create_directory(where));
        for (int i = 0; i <= kPerFolder; ++i) {
            const std::string name = i == kPerFolder ? "other.dat" : std::to_string(i) + ".txt";
            const int fd = ::open((where / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
    }
    QVERIFY(kFolders * kPerFolder > kFull);

    form->Text3->setText(rootText());
    form->Text4->setText(QStringLiteral("*.txt"));
    MessageBoxCloser boxes;
    searchEndsWithTheListFull();
    if (QTest::currentTestFailed())
        return;

    // A new file finds no room and the status says so (the same text again
    // changes nothing on the line, so it is cleared first); one already
    // listed is passed over in silence.
    const fs::path late = file("late.txt");
    form->StatusBar1->clearMessage();
    statusTexts.clear();
    Drop(form->List1, UriList({late}));
    QCOMPARE(form->List1->count(), kFull);
    QCOMPARE(statusTexts, QStringList{kFullText});
    form->StatusBar1->clearMessage();
    statusTexts.clear();
    Drop(form->List1, UriList({form->EntryPath(kFull / 2)}));
    QCOMPARE(form->List1->count(), kFull);
    QCOMPARE(statusTexts, QStringList());
    QVERIFY(boxes.seen.isEmpty());

    // Refused, it was not taken for listed: with room made it goes in.
    const fs::path removed = form->EntryPath(0);
    form->List1->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(form->List1, Qt::Key_Delete);
    QCOMPARE(form->List1->count(), kFull - 1);
    Drop(form->List1, UriList({late}));
    QCOMPARE(form->List1->count(), kFull);
    QCOMPARE(form->EntryPath(kFull - 1), late);
    QVERIFY(form->EntryPath(0) != removed);

    // A search again starts from an empty list and ends as full again.
    searchEndsWithTheListFull();
    QVERIFY(boxes.seen.isEmpty());
}

QTEST_MAIN(FullListTest)
#include "test_full_list.moc"
