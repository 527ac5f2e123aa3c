/*
 * Drives the text tab's work with files through the real controls: Text1 is saved through the file
 * chooser, a list entry is opened by a double click, and a large text is translated. Each test
 * arms its helpers before the click that needs them, WhenChooserShown to act on the chooser and
 * MessageBoxCloser to record the message boxes, because the checks follow directly after the
 * click. Results are read from the written bytes, the text boxes, the status bar and the selected
 * tab. The failure cases also check that what was there before has stayed.
 */
#include "support/chooser_driver.h"
#include "window/file_list_box.h"
#include "window/form1.h"
#include "support/form_fixture.h"
#include "support/message_boxes.h"
#include "files/paths/native_path.h"
#include "window/tab_strip.h"
#include "support/temp_files.h"
#include "window/text_tab_limit.h"
#include "window/toolkit.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>

#include <unistd.h>

#include <memory>

using namespace talver;
namespace fs = std::filesystem;

class TestTextTabFiles : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void saveCancelledWritesNothing();
    void saveWritesText1InTheTargetCharset_data();
    void saveWritesText1InTheTargetCharset();
    void saveFailures_data();
    void saveFailures();
    void oneChooserOwnedByTheWindow();
    void openListedFile();
    void openDeletedFile();
    void openAndSaveKeepEveryByte();
    void openRefusesAFileAboveTheLimit();
    void openAtTheLimitShowsABusyCursor();
    void translateShowsABusyCursorOnLargeText_data();
    void translateShowsABusyCursorOnLargeText();
    void doubleClickWithoutCurrentEntry();

private:
    void doubleClickEntry(int row);
};

void TestTextTabFiles::init() { QVERIFY(openForm()); }

void TestTextTabFiles::cleanup() {
    closeForm();
}

// The row must exist, since item() gives null past the end, and the callers select the files tab
// first so that the list is on screen. The click goes to the viewport, which is the widget that
// receives an item view's mouse events and whose coordinates visualItemRect uses.
void TestTextTabFiles::doubleClickEntry(int row) {
    const QRect rect = form->List1->visualItemRect(form->List1->item(row));
    QTest::mouseDClick(form->List1->viewport(), Qt::LeftButton, {}, rect.center());
}

void TestTextTabFiles::saveCancelledWritesNothing() {
    // A text set beforehand makes a change visible: a save that cleared the status bar or wrote to
    // it would fail the last check.
    form->StatusBar1->showMessage("как было");
    MessageBoxCloser boxes;
    WhenChooserShown([&](QFileDialog* chooser) {
        // A full path is typed before the chooser is rejected, so a save that ignored the cancel
        // would have a place to write to and leave a file in the folder.
        Type(chooser, rootText() + "/out");
        chooser->reject();
    });
    QTest::mouseClick(form->Command5, Qt::LeftButton);
    QVERIFY(fs::is_empty(root()));
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(form->StatusBar1->currentMessage(), QString("как было"));
}

void TestTextTabFiles::saveWritesText1InTheTargetCharset_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Windows-1251 text saved as KOI8-R, .txt added")
        << "Привет\r\n" << 0 << 2 << "out" << "out.txt" << QByteArray("\xf0\xd2\xc9\xd7\xc5\xd4\r\n");
    // "рТЙЧЕФ" is how the bytes F0 D2 C9 D7 C5 D4 look in Windows-1251. Read as KOI8-R they are
    // "Привет", which in Windows-1251 is CF F0 E8 E2 E5 F2. So the source encoding is applied
    // before the target one.
    QTest::newRow("KOI8-R mojibake repaired and saved as Windows-1251")
        << "рТЙЧЕФ" << 2 << 0 << "fixed.txt" << "fixed.txt" << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2");
    // Two letters make four bytes, with nothing in front of them. The name already has an
    // extension and is kept as typed, whereas the plain "out" of the first row gains ".txt".
    QTest::newRow("saved as UTF-8 without a byte-order mark")
        << "Ёж" << 0 << 4 << "u.text" << "u.text" << QByteArray("Ёж");
}

void TestTextTabFiles::saveWritesText1InTheTargetCharset() {
    QFETCH(QString, text);
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QByteArray, bytes);
    SetText(form->Text1, text);
    // Text2 holds something else on purpose: if the save took the result box instead of Text1, the
    // bytes would differ.
    SetText(form->Text2, "не читается");
    form->Combo1->setCurrentIndex(source);
    form->Combo2->setCurrentIndex(target);
    MessageBoxCloser boxes;
    WhenChooserShown([&](QFileDialog* chooser) {
        Type(chooser, rootText() + "/" + typed);
        Accept(chooser);
    });
    QTest::mouseClick(form->Command5, Qt::LeftButton);
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(QByteArray::fromStdString(fixture::Read(root() / written.toStdString())), bytes);
    QCOMPARE(form->StatusBar1->currentMessage(), QString());
}

void TestTextTabFiles::saveFailures_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("detail");  // "" for any
    // /proc takes no new files, whoever asks.
    QTest::newRow("a folder that cannot be written") << "Привет" << 0 << "/proc/talver-out.txt" << "";
    QTest::newRow("a character KOI8-R cannot carry")
        << "Привет\r\nномер № 5" << 2 << "ROOT/out.txt"
        << "символ «№» (U+2116), строка 2, столбец 7, нельзя записать в KOI8-R";
}

void TestTextTabFiles::saveFailures() {
    QFETCH(QString, text);
    QFETCH(int, target);
    QFETCH(QString, path);
    QFETCH(QString, detail);
    // Rows are built before init() runs, so a row writes ROOT for the test's folder and the real
    // path is put in here. The /proc path has no such word and stays as it is.
    path.replace("ROOT", rootText());
    SetText(form->Text1, text);
    form->Combo2->setCurrentIndex(target);
    form->StatusBar1->showMessage("как было");
    MessageBoxCloser boxes;
    WhenChooserShown([&](QFileDialog* chooser) {
        Type(chooser, path);
        Accept(chooser);
    });
    QTest::mouseClick(form->Command5, Qt::LeftButton);
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text, QString("Не удалось сохранить файл!"));
    QCOMPARE(boxes.seen[0].title, QString("Ошибка сохранения файла"));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
    if (detail.isEmpty())
        QVERIFY(!boxes.seen[0].detail.isEmpty());
    else
        QCOMPARE(boxes.seen[0].detail, detail);
    QCOMPARE(form->StatusBar1->currentMessage(), QString("как было"));
    QVERIFY(!fs::exists(PathFromText(path)));
    // The target's absence is not enough: an empty folder also rules out a partly written or
    // temporary file under another name. In the KOI8-R row the first line could be encoded, yet
    // none of it may be left on disk.
    QVERIFY(fs::is_empty(root()));
}

// The chooser is the window's, modal to it: a second click on "Сохранить
// как ..." while it is open opens no second one, and what Text1 and the
// lists hold when it closes is what is saved.  Closing the window closes
// its chooser, and nothing is saved.
void TestTextTabFiles::oneChooserOwnedByTheWindow() {
    // Starts at -1 so that a callback that never ran fails the comparison with 1.
    int choosers = -1;
    QWidget* owner = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    WhenChooserShown([&](QFileDialog* chooser) {
        owner = chooser->parentWidget();
        modality = chooser->windowModality();
        QTest::mouseClick(form->Command5, Qt::LeftButton);
        // click() sets off the button's signal directly, whatever window modality does to mouse
        // input, so this call asks for a second chooser even where the mouse click before it is
        // blocked.
        form->Command5->click();
        // Gives a second chooser time to appear, in case one is opened from the event loop and not
        // within the click.
        QTest::qWait(200);
        choosers = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            choosers += qobject_cast<QFileDialog*>(widget) && widget->isVisible();
        // Text and target change while the chooser is open. The file must then hold F0 D2 C9 D7 C5
        // D4, "Привет" in KOI8-R, which shows that both were read after the chooser closed and not
        // when the button was pressed.
        SetText(form->Text1, "Привет");
        form->Combo2->setCurrentIndex(2);
        Type(chooser, rootText() + "/late.txt");
        Accept(chooser);
    });
    QTest::mouseClick(form->Command5, Qt::LeftButton);
    QCOMPARE(choosers, 1);
    QCOMPARE(owner, form.get());
    QCOMPARE(modality, Qt::WindowModal);
    QCOMPARE(fixture::Read(root() / "late.txt"), std::string("\xf0\xd2\xc9\xd7\xc5\xd4"));
    QTest::qWait(100);
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY(!(qobject_cast<QFileDialog*>(widget) && widget->isVisible()));

    WhenChooserShown([&](QFileDialog* chooser) {
        Type(chooser, rootText() + "/after-close.txt");
        // QVERIFY inside the lambda leaves only the lambda, but the failure still counts for the
        // test.
        QVERIFY(form->close());
    });
    QTest::mouseClick(form->Command5, Qt::LeftButton);
    QVERIFY(!fs::exists(root() / "after-close.txt"));
}

void TestTextTabFiles::openListedFile() {
    const fs::path file = root() / "dos.txt";
    fixture::Write(file, "\x8f\xe0\xa8\xa2\xa5\xe2\r\n");  // "Привет" in CP866
    // Puts the file in the list directly, without a search. The entries stand in the order of
    // these calls, which is what the row numbers given to doubleClickEntry rely on.
    form->onFindFile(file);
    // Row 1 of Combo3 is CP866, the encoding the file was written in; the status text below names
    // it.
    form->Combo3->setCurrentIndex(1);
    form->TabStrip1->selectKey("files");
    SetText(form->Text2, "как было");
    doubleClickEntry(0);
    QCOMPARE(TextOf(form->Text1), QString("Привет\r\n"));
    QCOMPARE(TextOf(form->Text2), QString("как было"));
    QCOMPARE(form->StatusBar1->currentMessage(), "Открыт файл '" + DisplayText(file) + "' в кодировке CP866");
    QCOMPARE(form->TabStrip1->selectedKey(), QString("str"));
    // raise() moves a widget to the end of its parent's children, so the last child is the panel
    // on top.
    QCOMPARE(form->centralWidget()->children().last(), form->Frame1);
}

void TestTextTabFiles::openDeletedFile() {
    const fs::path file = root() / "gone.txt";
    fixture::Write(file, "x");
    form->onFindFile(file);
    // Removed only after it was listed, so the entry is still there to be double-clicked while its
    // file is gone.
    fs::remove(file);
    form->TabStrip1->selectKey("files");
    MessageBoxCloser boxes;
    QStringList statusWhenBoxShown;
    // Notes how many boxes had been seen at each change of the status text. The expected list
    // {"1"} says that there was exactly one change and that it came after the box; a status text
    // set first would have noted "0".
    connect(form->StatusBar1, &QStatusBar::messageChanged, this, [&] { statusWhenBoxShown << QString::number(boxes.seen.size()); });
    doubleClickEntry(0);
    const QString path = DisplayText(file);
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(ToCrLfLineBreaks(boxes.seen[0].text),
             "Не удалось открыть файл\r\n" + path + "\r\nВ кодировке Windows-1251\r\nПроверьте файл на доступность для чтения");
    QCOMPARE(boxes.seen[0].title, QString("Error"));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
    QCOMPARE(statusWhenBoxShown, QStringList{"1"});  // the status text comes after the box
    QCOMPARE(form->StatusBar1->currentMessage(), "Не удалось открыть файл '" + path + "' в кодировке Windows-1251");
    // A failed open keeps the text the box had, the tab that was selected and the list entry.
    QCOMPARE(TextOf(form->Text1), QString("Привет мир!!!\r\n"));
    QCOMPARE(form->TabStrip1->selectedKey(), QString("files"));
    QCOMPARE(form->List1->count(), 1);
}

// A Windows-1251 file opened and saved Windows-1251 to Windows-1251 comes
// back byte for byte: its 0xA0 bytes are no-break spaces in the box.
void TestTextTabFiles::openAndSaveKeepEveryByte() {
    std::string bytes;
    // An int counter, because a signed char could not reach 0xFF. The 224 values include 0x98, to
    // which Windows-1251 assigns no character, so that byte too must survive the way into the box
    // and out again.
    for (int byte = 0x20; byte <= 0xFF; ++byte)
        bytes += char(byte);
    // Line ends are "\r\n" because the box reads its breaks back in that form; a lone "\n" could
    // not return unchanged. The two 0xA0 bytes stand alone on their line, where a loss of trailing
    // blanks would show.
    bytes += "\r\n\xa0\xa0\r\n";
    const fs::path file = root() / "cp1251.txt";
    fixture::Write(file, bytes);
    form->onFindFile(file);
    form->TabStrip1->selectKey("files");
    doubleClickEntry(0);
    QCOMPARE(form->TabStrip1->selectedKey(), QString("str"));
    // The encodings are left as the form opens with them, which is what makes this Windows-1251 on
    // both sides.
    WhenChooserShown([&](QFileDialog* chooser) {
        Type(chooser, rootText() + "/saved.txt");
        Accept(chooser);
    });
    QTest::mouseClick(form->Command5, Qt::LeftButton);
    QCOMPARE(fixture::Read(root() / "saved.txt"), bytes);
}

namespace {

// Bytes this process has read from files so far (Linux's rchar).
long long BytesRead() {
    const std::string io = fixture::Read("/proc/self/io");
    const auto at = io.find("rchar: ");
    return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

// Lines of Windows-1251 text, exactly `size` bytes.
std::string Lines(std::size_t size) {
    std::string bytes;
    bytes.reserve(size);
    // Whole lines of 23 bytes are added until the size is reached, and the surplus is cut off.
    // Lines(100) builds 115 bytes and keeps four lines and the first 8 bytes of a fifth, so the
    // text need not end in a line break.
    while (bytes.size() < size)
        bytes += "\xcf\xf0\xe8\xe2\xe5\xf2 \xec\xe8\xf0, \xfd\xf2\xee \xf2\xe5\xea\xf1\xf2\r\n";
    bytes.resize(size);
    return bytes;
}

}  // namespace

// A file one byte above the limit is refused with a box that names both
// sizes, and not a byte of it is read.
void TestTextTabFiles::openRefusesAFileAboveTheLimit() {
    const fs::path file = root() / "big.txt";
    fixture::Write(file, "");
    QCOMPARE(::truncate(file.c_str(), kTextTabMaxFileSize + 1), 0);  // sparse: no disk taken
    form->onFindFile(file);
    form->TabStrip1->selectKey("files");
    // The detector works on its own time after onFindFile. It has to finish before `readBefore` is
    // taken, or its reading would be counted as the double click's.
    QTRY_VERIFY(detectionDone());  // the detector's 64 KiB are read by then
    MessageBoxCloser boxes;
    const long long readBefore = BytesRead();
    doubleClickEntry(0);
    // The allowance is not zero because rchar counts the whole process, including the read of
    // /proc/self/io made by the first BytesRead(). Reading the file of over 8 million bytes would
    // go far past it.
    QVERIFY(BytesRead() - readBefore < 65536);
    QCOMPARE(boxes.seen.size(), 1);
    const QString path = DisplayText(file);
    // Both sizes round to 8 МБ, so only the byte counts, 8 388 609 against 8 388 608, tell the
    // user why the file is refused.
    QCOMPARE(ToCrLfLineBreaks(boxes.seen[0].text),
             "Файл слишком велик для текстового поля:\r\n" + path +
                 "\r\nРазмер файла: 8\u00a0МБ (8\u00a0388\u00a0609\u00a0байт)"
                 "\r\nТекстовое поле открывает файлы размером до 8\u00a0МБ (8\u00a0388\u00a0608\u00a0байт)."
                 "\r\nФайл не открыт. Перекодировать файл любого размера можно на вкладке «Перекодировка файлов».");
    QCOMPARE(boxes.seen[0].title, QString("Файл слишком велик"));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
    QCOMPARE(form->StatusBar1->currentMessage(),
             "Файл '" + path + "' не открыт: он больше 8\u00a0МБ (8\u00a0388\u00a0608\u00a0байт)");
    QCOMPARE(TextOf(form->Text1), QString("Привет мир!!!\r\n"));
    QCOMPARE(form->TabStrip1->selectedKey(), QString("files"));
    QCOMPARE(form->List1->count(), 1);
}

// A file of exactly the limit opens, under a busy cursor that is gone
// afterwards; a small file opens without one.
void TestTextTabFiles::openAtTheLimitShowsABusyCursor() {
    const std::string bytes = Lines(std::size_t(kTextTabMaxFileSize));
    const fs::path large = file("limit.txt", bytes);
    const fs::path small = file("small.txt", Lines(100));
    bool busyWhileFilling = false, sawFilling = false;
    // contentsChange is emitted while the box is being filled, so the slot sees the cursor as it
    // is at that moment; after the double click it is already gone. `sawFilling` tells a fill
    // without a busy cursor from no fill at all, which the small file needs.
    connect(form->Text1->document(), &QTextDocument::contentsChange, this, [&] {
        sawFilling = true;
        busyWhileFilling = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    form->onFindFile(large);
    form->onFindFile(small);
    MessageBoxCloser boxes;
    form->TabStrip1->selectKey("files");
    doubleClickEntry(0);
    QVERIFY(boxes.seen.isEmpty());
    QVERIFY(sawFilling && busyWhileFilling);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    qsizetype lineBreaks = 0;
    for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2)
        ++lineBreaks;
    // characterCount() includes the final paragraph end, hence the -1. In Windows-1251 a byte is a
    // character, but each "\r\n" becomes one break: 8 388 608 bytes with 364 722 breaks make 8 023
    // 886 characters.
    QCOMPARE(form->Text1->document()->characterCount() - 1, qsizetype(bytes.size()) - lineBreaks);
    sawFilling = false;
    // Opening the large file brought the text tab forward, so the list has to be shown again
    // before its second entry can be clicked.
    form->TabStrip1->selectKey("files");
    doubleClickEntry(1);
    QVERIFY(sawFilling && !busyWhileFilling);
}

void TestTextTabFiles::translateShowsABusyCursorOnLargeText_data() {
    QTest::addColumn<int>("characters");
    QTest::addColumn<bool>("busy");
    QTest::newRow("a short text") << 1000 << false;
    // Taken from the constant, so the row stays above the threshold if that is changed; the short
    // row relies on 1000 being below it.
    QTest::newRow("above the busy size") << int(kBusyCursorCharacters) + 1000 << true;
}

void TestTextTabFiles::translateShowsABusyCursorOnLargeText() {
    QFETCH(int, characters);
    QFETCH(bool, busy);
    SetText(form->Text1, QString(characters, u'ж'));
    bool busyWhileFilling = false;
    // Connected to Text2, where the translation lands, so filling Text1 above is not observed. The
    // size check at the end shows that a result did arrive, in both rows.
    connect(form->Text2->document(), &QTextDocument::contentsChange, this, [&] {
        busyWhileFilling = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    QCOMPARE(busyWhileFilling, busy);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(TextOf(form->Text2).size(), characters);
}

void TestTextTabFiles::doubleClickWithoutCurrentEntry() {
    MessageBoxCloser boxes;
    form->TabStrip1->selectKey("files");
    // With an empty list there is no item under the point, so the double click meets only the bare
    // viewport. doubleClickEntry cannot be used, as it needs an item to aim at.
    QTest::mouseDClick(form->List1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(form->List1->currentRow(), -1);
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(form->TabStrip1->selectedKey(), QString("files"));
    QCOMPARE(form->StatusBar1->currentMessage(), QString());
}

QTEST_MAIN(TestTextTabFiles)
#include "test_text_tab_files.moc"
