// The batch as a user meets it: the guard's one question before it, the
// reason on every entry it leaves in the list, the report, the undo, and the
// option to keep modification times.
#include "dialogs/report_dialog.h"
#include "support/drops.h"
#include "support/form_fixture.h"
#include "support/message_boxes.h"
#include "support/russian_samples.h"
#include "files/paths/native_path.h"
#include "window/file_entry.h"
#include "window/file_list_box.h"
#include "window/tab_strip.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <sys/stat.h>

using namespace talver;
namespace fs = std::filesystem;

namespace {

// Rows of the encoding combo boxes, passed to choose(); they must follow the order of the items
// there.
constexpr int kWindows1251 = 0, kKoi8R = 2, kUtf8 = 4;

QByteArray Sha256(const fs::path& path) {
    return QCryptographicHash::hash(QByteArray::fromStdString(fixture::Read(path)), QCryptographicHash::Sha256);
}

// Uses st_mtim rather than st_mtime because the tests compare nanoseconds too.
timespec ModifiedAt(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mtim;
}

// Both parts must match: a restore that kept second 1234567890 but lost the 123456789 nanoseconds
// would count as different.
bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A time well in the past, to the nanosecond, so that a rewrite shows.
void SetModified(const fs::path& path) {
    // utimensat() takes the access time first and the modification time second; both get the same
    // value.
    const timespec times[2] = {{1234567890, 123456789}, {1234567890, 123456789}};
    QCOMPARE(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Gives the whole text when it has no line break. Tooltips are cut this way because only their
// first line is compared with the reason.
QString FirstLine(const QString& text) { return text.section(QLatin1Char('\n'), 0, 0); }

// What a screen reader would be told about a row. A missing interface or cell gives an empty
// string, which cannot equal the non-empty tooltip it is compared with.
QString Described(QWidget* list, int row) {
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    QAccessibleInterface* cell = view ? view->child(row) : nullptr;
    return cell ? cell->text(QAccessible::Description) : QString();
}

}  // namespace

// QObject comes first for moc here too; the form and the file helpers come from the private base
// FormFixture.
class TestBatchOutcomes : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void guard_data();
    void guard();
    void everyFitNeedsNoQuestion();
    void reasonsOnEntriesAndInTheReport();
    void undoBringsBackWhatTheBatchChanged();
    void keepModificationTime();

private:
    void list(const std::vector<fs::path>& paths);
    void choose(int source, int target);
    QString openReport();

    // Owns the folder that XDG_STATE_HOME points to while a test runs; destroying it deletes the
    // folder.
    std::unique_ptr<QTemporaryDir> state_;
};

// A state folder of each test's own: the journal keeps batches across runs,
// and each test starts with none to undo.
void TestBatchOutcomes::init() {
    state_ = std::make_unique<QTemporaryDir>();
    // Set before openForm(), so that whatever the form reads from its state folder while opening
    // comes from the new, empty one.
    qputenv("XDG_STATE_HOME", state_->path().toUtf8());
    QVERIFY(openForm());
    form->TabStrip1->selectKey("files");
}

void TestBatchOutcomes::cleanup() {
    // The form is closed before its state folder is deleted, so it never runs on a folder that is
    // gone.
    closeForm();
    state_.reset();
}

// A failed check in this helper returns from the helper alone by default; the test is marked as
// failed, but its body goes on.
void TestBatchOutcomes::list(const std::vector<fs::path>& paths) {
    Drop(form->List1, UriList(paths));
    QCOMPARE(form->List1->count(), int(paths.size()));
    // Keeps the event loop running until encoding detection has finished, so that a batch does not
    // start on half-examined entries.
    QTRY_VERIFY(detectionDone());
}

void TestBatchOutcomes::choose(int source, int target) {
    form->Combo3->setCurrentIndex(source);
    form->Combo4->setCurrentIndex(target);
}

// "Отчёт ..." opens the report; its text, and the dialog closed again.
QString TestBatchOutcomes::openReport() {
    // The dialog is looked up as soon as the click returns, so it has to be opened without a
    // nested event loop that waits for it to close.
    QTest::mouseClick(form->Command9, Qt::LeftButton);
    auto* report = form->findChild<ReportDialog*>();
    // QVERIFY cannot be used in a function that returns a value. This text makes the caller's
    // contains() checks fail and shows up in their messages.
    if (!report)
        return "<no report>";
    // Copied out before the close click, after which the dialog may no longer exist.
    const QString text = report->Text->toPlainText();
    QTest::mouseClick(report->CloseButton, Qt::LeftButton);
    return text;
}

// Each row: the file that does not fit (beside one that does), the kind the
// question counts, the answer, whether the misfit is re-encoded.
void TestBatchOutcomes::guard_data() {
    QTest::addColumn<QByteArray>("misfit");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("recodesMisfit");
    QTest::addColumn<QString>("reason");
    // RussianIn() takes Windows code page numbers: 20866 is KOI8-R, 65001 is UTF-8 and 1251 is
    // Windows-1251.
    const QByteArray koi8 = QByteArray::fromStdString(fixture::RussianIn(20866));
    const QByteArray utf8 = QByteArray::fromStdString(fixture::RussianIn(65001));
    const QByteArray png = QByteArray::fromStdString(fixture::kPngHead);
    QTest::newRow("KOI8-R text, skipped")
        << koi8 << "похожи на другую кодировку: 1" << "Пропустить их" << false
        << "Пропущен: похоже на KOI8-R (уверенность 100 %), а не на Windows-1251";
    QTest::newRow("already UTF-8, skipped") << utf8 << "уже в конечной кодировке: 1" << "Пропустить их" << false
                                            << "Пропущен: уже в UTF-8";
    QTest::newRow("a PNG, skipped") << png << "двоичные: 1" << "Пропустить их" << false
                                    << "Пропущен: двоичный файл, не текст";
    // The reason is empty in this row and in the cancelled one, because guard() returns before it
    // gets to compare reasons.
    QTest::newRow("KOI8-R text, all re-encoded") << koi8 << "похожи на другую кодировку: 1" << "Перекодировать все"
                                                 << true << "";
    QTest::newRow("a PNG, cancelled") << png << "двоичные: 1" << "Отмена" << false << "";
}

void TestBatchOutcomes::guard() {
    QFETCH(QByteArray, misfit);
    QFETCH(QString, kind);
    QFETCH(QString, answer);
    QFETCH(bool, recodesMisfit);
    QFETCH(QString, reason);
    const fs::path good = file("good.txt", fixture::RussianIn(1251));
    // Every misfit gets the same name, so the rows differ in content and not in extension.
    const fs::path odd = file("odd.bin", misfit.toStdString());
    list({good, odd});
    choose(kWindows1251, kUtf8);
    // The answer is the caption of the button to press in the question.
    MessageBoxCloser boxes({answer});
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    QVERIFY(workDone());

    QVERIFY(!boxes.seen.isEmpty());
    const SeenBox& question = boxes.seen[0];
    QCOMPARE(question.buttons, (QStringList{"Пропустить их", "Перекодировать все", "Отмена"}));
    QCOMPARE(question.defaultButton, QString("Пропустить их"));
    // The surrounding line breaks and the four spaces require the count to stand on a line of its
    // own, so "двоичные: 1" would not match inside "двоичные: 12".
    QVERIFY2(question.text.contains("\n    " + kind + "\n"), qPrintable(question.text));
    // Of the two files only good.txt fits, hence 1 when the misfit is skipped and 2 when
    // everything is re-encoded.
    QVERIFY2(question.text.endsWith("\nБудет перекодировано файлов из 2: 1, если их пропустить, и 2, если перекодировать все."),
             qPrintable(question.text));
    // Cancelling ends everything at the question: no result box, both entries still listed and
    // both files unchanged, even the one that fits.
    if (answer == "Отмена") {
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(form->List1->count(), 2);
        QCOMPARE(fixture::Read(good), fixture::RussianIn(1251));
        QCOMPARE(fixture::Read(odd), misfit.toStdString());
        return;
    }
    // The question comes first and the result second, which is why the result is read from
    // seen[1].
    QCOMPARE(boxes.seen.size(), 2);
    QCOMPARE(fixture::Read(good), std::string(fixture::kRussianSentence));
    // The KOI8-R bytes can still be read as Windows-1251, so the forced conversion succeeds and no
    // entry remains.
    if (recodesMisfit) {
        QCOMPARE(form->List1->count(), 0);
        QCOMPARE(boxes.seen[1].text, QString("Все файлы успешно перекодированы!"));
        return;
    }
    // A file skipped at the user's wish is left untouched but stays listed, and the result box
    // reports it like a failure.
    QCOMPARE(fixture::Read(odd), misfit.toStdString());
    QCOMPARE(form->List1->count(), 1);
    FileEntry* entry = form->List1->entry(0);
    QCOMPARE(entry->path(), odd);
    QCOMPARE(FirstLine(entry->toolTip()), reason);
    QVERIFY(!entry->icon().isNull());
    QCOMPARE(boxes.seen[1].text, QString("Некоторые файлы не были конвертированы!"));
}

// When every entry fits, the batch runs as it always did: one box, the result.
void TestBatchOutcomes::everyFitNeedsNoQuestion() {
    // Plain ASCII and a text of two Russian letters say little about their encoding; neither may
    // raise the question.
    list({file("a.txt", fixture::RussianIn(1251)), file("b.txt", "ascii only\n"),
          file("c.txt", fixture::RussianIn(1251, "Да"))});
    choose(kWindows1251, kKoi8R);
    MessageBoxCloser boxes;
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    QVERIFY(workDone());
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text, QString("Все файлы успешно перекодированы!"));
    QCOMPARE(form->StatusBar1->currentMessage(), QString("Переконвертированы 3 файлов(а)"));
    QCOMPARE(fixture::Read(root() / "a.txt"), fixture::RussianIn(20866));
}

// One success, a character KOI8-R lacks, a read-only file, and one changed
// between its reading and its replacing: a large one, changed while the
// batch reads it (the progress bar moves within it).  A machine that reads
// it before the window sees its progress gets a larger one.
void TestBatchOutcomes::reasonsOnEntriesAndInTheReport() {
    for (std::size_t mib = 16;; mib *= 2) {
        // This check ends the loop: sizes 16 to 256 MiB are tried, and at 512 the test fails
        // before writing anything.
        QVERIFY2(mib <= 256, "every large file was read to its end before the window saw its progress");
        const fs::path good = file("good.txt", fixture::RussianIn(1251));
        // "Приказ" takes columns 1 to 6 and the space column 7, so «№» is in column 8, as the
        // expected reason says. Windows-1251 has this character, so the file fits its source
        // encoding and fails only on writing KOI8-R.
        const fs::path number = file("number.txt", fixture::RussianIn(1251, "Приказ № 5 о переводе сотрудников"));
        const fs::path locked = file("locked.txt", fixture::RussianIn(1251));
        QCOMPARE(::chmod(locked.c_str(), 0444), 0);
        std::string large;
        while (large.size() < (mib << 20))
            large += fixture::RussianIn(1251);
        const fs::path changed = file("changed.txt", large);
        list({good, number, locked, changed});
        choose(kWindows1251, kKoi8R);
        bool written = false;
        const QMetaObject::Connection watch = connect(form->Progress, &QProgressBar::valueChanged, this, [&](int value) {
            // As a multiple of 100 marks a file boundary, any other value means a file is being
            // read; written keeps this to one change.
            if (!written && value % 100 != 0) {
                written = true;
                // The added line alters the size as well as the time and content, so the batch has
                // more than a timestamp to notice.
                fixture::Write(changed, large + "one more line\n");
            }
        });
        MessageBoxCloser boxes;
        QTest::mouseClick(form->Command4, Qt::LeftButton);
        QVERIFY(workDone());
        disconnect(watch);
        QVERIFY(written);
        // Two entries left are number.txt and locked.txt: changed.txt was converted, so the write
        // did not fall between its reading and its replacing.
        if (form->List1->count() == 2) {
            form->Command6_Click();
            // The next pass writes locked.txt again under the same name, which needs the write
            // permission back.
            QCOMPARE(::chmod(locked.c_str(), 0644), 0);
            continue;
        }
        // A single box means that no question was asked, although one file holds a character the
        // target lacks: that shows up as a failure of the entry instead.
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].text, QString("Некоторые файлы не были конвертированы!"));
        QCOMPARE(fixture::Read(good), fixture::RussianIn(20866));

        const QStringList reasons = {"Не перекодирован: символ «№» (U+2116), строка 1, столбец 8, нельзя записать в KOI8-R",
                                     "Не перекодирован: нет права записи в файл",
                                     "Не перекодирован: файл изменился во время перекодировки"};
        const std::vector<fs::path> left = {number, locked, changed};
        QCOMPARE(form->List1->count(), 3);
        for (int row = 0; row < 3; ++row) {
            FileEntry* entry = form->List1->entry(row);
            QCOMPARE(entry->path(), left[std::size_t(row)]);
            QCOMPARE(FirstLine(entry->toolTip()), reasons[row]);
            // The accessible description must carry the full tooltip, not just its first line.
            QCOMPARE(Described(form->List1, row), entry->toolTip());
            QVERIFY(!entry->icon().isNull());
            // The visible text stays the bare path; the reason is shown by the icon and tooltip
            // alone.
            QCOMPARE(entry->text(), DisplayText(left[std::size_t(row)]));
        }
        const QString report = openReport();
        QVERIFY2(report.contains(DisplayText(good) + ": перекодирован из Windows-1251 в KOI8-R"), qPrintable(report));
        // In the report the reason follows a colon, so only its first letter becomes small: "Не
        // перекодирован" turns into "не перекодирован", while "KOI8-R" keeps its capitals.
        for (int row = 0; row < 3; ++row)
            QVERIFY2(report.contains(DisplayText(left[std::size_t(row)]) + ": " + reasons[row].toLower().left(1) +
                                     reasons[row].mid(1)),
                     qPrintable(report));
        return;
    }
}

// The undo gives every re-encoded file its old bytes and modification time
// back, leaves alone a file edited since, and names it.
void TestBatchOutcomes::undoBringsBackWhatTheBatchChanged() {
    // With an empty state folder there is no batch to undo yet.
    QVERIFY(!form->Command8->isEnabled());
    std::vector<fs::path> paths;
    for (const char* name : {"one.txt", "two.txt", "edited.txt"}) {
        paths.push_back(file(name, fixture::RussianIn(1251)));
        SetModified(paths.back());
    }
    // Both vectors run parallel to paths and are filled before the batch, as the undo is measured
    // against them.
    std::vector<QByteArray> sums;
    std::vector<timespec> times;
    for (const fs::path& path : paths) {
        sums.push_back(Sha256(path));
        times.push_back(ModifiedAt(path));
    }
    list(paths);
    choose(kWindows1251, kUtf8);
    {
        // This closer lives only in the inner block, so the box of the undo is recorded by the
        // second one alone.
        MessageBoxCloser boxes;
        QTest::mouseClick(form->Command4, Qt::LeftButton);
        QVERIFY(workDone());
        QCOMPARE(boxes.seen.size(), 1);
    }
    QCOMPARE(fixture::Read(paths[0]), std::string(fixture::kRussianSentence));
    // The batch must change the time; otherwise the equal times checked after the undo would prove
    // nothing.
    QVERIFY(!SameTime(ModifiedAt(paths[0]), times[0]));
    QVERIFY(form->Command8->isEnabled());
    fixture::Write(paths[2], "edited after the batch\n");

    MessageBoxCloser boxes;
    QTest::mouseClick(form->Command8, Qt::LeftButton);
    QVERIFY(workDone());
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY2(boxes.seen[0].text.contains(DisplayText(paths[2]) + ": оставлен как есть"), qPrintable(boxes.seen[0].text));
    // Only the first two files are compared with their old state; the third keeps the text written
    // after the batch.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(Sha256(paths[std::size_t(i)]), sums[std::size_t(i)]);
        QVERIFY(SameTime(ModifiedAt(paths[std::size_t(i)]), times[std::size_t(i)]));
    }
    QCOMPARE(fixture::Read(paths[2]), std::string("edited after the batch\n"));
    // One undo uses the batch up, even though edited.txt was not restored.
    QVERIFY(!form->Command8->isEnabled());
    const QString report = openReport();
    QVERIFY2(report.contains(DisplayText(paths[0]) + ": восстановлен"), qPrintable(report));
    QVERIFY2(report.contains(DisplayText(paths[2]) + ": оставлен как есть"), qPrintable(report));
}

// The counterpart of the undo test, where a batch without this option changes the time. The old
// date set here makes even a quick rewrite visible.
void TestBatchOutcomes::keepModificationTime() {
    const fs::path path = file("kept.txt", fixture::RussianIn(1251));
    SetModified(path);
    const timespec before = ModifiedAt(path);
    list({path});
    choose(kWindows1251, kUtf8);
    // Ticked before the run starts, and checked on the next line so that a missed click is not
    // mistaken for a broken option.
    QTest::mouseClick(form->Check1, Qt::LeftButton);
    QVERIFY(form->Check1->isChecked());
    MessageBoxCloser boxes;
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    QVERIFY(workDone());
    QCOMPARE(fixture::Read(path), std::string(fixture::kRussianSentence));
    QVERIFY(SameTime(ModifiedAt(path), before));
}

QTEST_MAIN(TestBatchOutcomes)
#include "test_batch_outcomes.moc"
