// What the file list shows of each file's detected encoding: a mark on the
// entries that do not read as the source encoding chosen in Combo3, the
// detection in the tooltip, and the same words for a screen reader.
#include "support/drops.h"
#include "support/form_fixture.h"
#include "support/russian_samples.h"
#include "files/paths/native_path.h"
#include "window/file_entry.h"
#include "window/file_list_box.h"
#include "window/tab_strip.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <thread>

using namespace talver;
namespace fs = std::filesystem;

namespace {

// What a screen reader hears of the list's entry at `row`.
QString AccessibleDescription(QWidget* list, int row) {
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    QAccessibleInterface* cell = view ? view->child(row) : nullptr;
    return cell ? cell->text(QAccessible::Description) : QString("<no cell>");
}

}  // namespace

class TestEntryMarks : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void marksFollowCombo3();
    void texts_data();
    void texts();
    void searchReadsFilesOnceItsWalkEnds();

private:
    void chooseSource(int index);
    std::vector<fs::path> listFiles();
};

void TestEntryMarks::init() {
    QVERIFY(openForm());
    form->TabStrip1->selectKey("files");
}

void TestEntryMarks::cleanup() { closeForm(); }

// By keys, as a user picks it from the closed list.
void TestEntryMarks::chooseSource(int index) {
    form->Combo3->setFocus();
    while (form->Combo3->currentIndex() < index)
        QTest::keyClick(form->Combo3, Qt::Key_Down);
    while (form->Combo3->currentIndex() > index)
        QTest::keyClick(form->Combo3, Qt::Key_Up);
}

// One file in each of the five encodings, then a PNG and an ASCII file.
std::vector<fs::path> TestEntryMarks::listFiles() {
    std::vector<fs::path> paths;
    int n = 0;
    for (int codePage : {1251, 866, 20866, 28595, 65001})
        paths.push_back(file("text" + std::to_string(n++) + ".txt", fixture::RussianIn(codePage)));
    paths.push_back(file("picture.png", fixture::kPngHead));
    paths.push_back(file("readme.txt", "plain ASCII\n"));
    Drop(form->List1, UriList(paths));
    [&] { QCOMPARE(form->List1->count(), int(paths.size())); }();
    return paths;
}

void TestEntryMarks::marksFollowCombo3() {
    const std::vector<fs::path> paths = listFiles();
    QTRY_VERIFY(detectionDone());
    for (int source : {0, 2, 4, 1, 3, 0}) {
        chooseSource(source);
        QCOMPARE(form->Combo3->currentIndex(), source);
        for (int row = 0; row < int(paths.size()); ++row) {
            FileEntry* entry = form->List1->entry(row);
            // Rows 0 to 4 are text in encoding `row`; 5 is binary, 6 ASCII.
            const bool marked = row < 5 ? row != source : row == 5;
            QVERIFY2(entry->icon().isNull() != marked,
                     qPrintable(QString("row %1, source %2").arg(row).arg(source)));
            QCOMPARE(entry->text(), DisplayText(paths[std::size_t(row)]));
            QCOMPARE(AccessibleDescription(form->List1, row), entry->toolTip());
        }
    }
}

// Each row: the file's bytes, the source chosen, the tooltip.
void TestEntryMarks::texts_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("tooltip");
    const auto in = [](int codePage) { return QByteArray::fromStdString(fixture::RussianIn(codePage)); };
    QTest::newRow("KOI8-R text, source KOI8-R") << in(20866) << 2 << "Похоже на KOI8-R (уверенность 100 %)";
    QTest::newRow("KOI8-R text, source Windows-1251")
        << in(20866) << 0 << "Похоже на KOI8-R (уверенность 100 %)\nНа исходную кодировку Windows-1251 не похоже";
    QTest::newRow("UTF-8 text, source CP866") << in(65001) << 1 << "Уже в UTF-8\nНа исходную кодировку CP866 не похоже";
    QTest::newRow("UTF-8 with a byte order mark, source UTF-8")
        << "\xef\xbb\xbf" + in(65001) << 4 << "Уже в UTF-8 (с меткой порядка байтов)";
    QTest::newRow("a PNG") << QByteArray::fromStdString(fixture::kPngHead) << 0 << "Двоичный файл";
    QTest::newRow("ASCII") << QByteArray("ascii\r\n") << 3 << "Только ASCII";
}

void TestEntryMarks::texts() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, source);
    QFETCH(QString, tooltip);
    chooseSource(source);
    form->onFindFile(file("f.txt", bytes.toStdString()));
    QTRY_VERIFY(detectionDone());
    QCOMPARE(form->List1->entry(0)->toolTip(), tooltip);
    QCOMPARE(AccessibleDescription(form->List1, 0), tooltip);
}

// The detector waits while the search walks: reading the files found
// meanwhile cost the walk as much time again.  Each file is rewritten, from
// KOI8-R to UTF-8, as the last one is listed: every entry then tells the new
// bytes, as none was read before the walk's end.  The pauses give a worker
// that did not wait the time to read the first files.
void TestEntryMarks::searchReadsFilesOnceItsWalkEnds() {
    constexpr int kFiles = 12;
    std::vector<fs::path> paths;
    for (int i = 0; i < kFiles; ++i) {
        fs::create_directories(root() / std::to_string(i));
        paths.push_back(file(std::to_string(i) + "/f.txt", fixture::RussianIn(20866)));
    }
    connect(form->List1->model(), &QAbstractItemModel::rowsInserted, this, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (form->List1->count() == kFiles)
            for (const fs::path& path : paths)
                fixture::Write(path, fixture::RussianIn(65001));
    });
    form->Text3->setText(rootText());
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    QVERIFY(workDone());
    QCOMPARE(form->List1->count(), kFiles);
    QTRY_VERIFY(detectionDone());
    for (int row = 0; row < kFiles; ++row)
        QCOMPARE(form->List1->entry(row)->detection->detection.kind, TextKind::Utf8);
}

QTEST_MAIN(TestEntryMarks)
#include "test_entry_marks.moc"
