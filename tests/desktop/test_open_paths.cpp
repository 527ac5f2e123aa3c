// Paths handed to the window from outside (talver open, another talver over
// the bus, the file manager's batch): listed as a drop of the same files
// lists them, folders searched as "Найти" searches them, and nothing handed
// in while the window is busy is lost or taken in the middle of its work.

#include "app/handed_paths.h"
#include "app/outcome_wire.h"
#include "dialogs/report_dialog.h"
#include "files/batch/batch_report.h"
#include "window/file_entry.h"
#include "window/file_list_box.h"
#include "window/form1.h"
#include "window/tab_strip.h"
#include "support/drops.h"
#include "support/form_fixture.h"
#include "support/message_boxes.h"
#include "support/russian_samples.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace talver;
namespace fs = std::filesystem;

namespace {

// What a screen reader and a user see of each entry: its text and what its
// tooltip says, in the list's order.
QStringList Seen(const Form1& form) {
    QStringList seen;
    for (int row = 0; row < form.List1->count(); ++row) {
        const FileEntry* entry = form.List1->entry(row);
        seen << entry->text() + QStringLiteral(" | ") + entry->toolTip() + QStringLiteral(" | ") +
                    QString::fromStdString(entry->path().native()).toHtmlEscaped();
    }
    return seen;
}

// Changes into the folder for the life of the object, for relative words.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(before_); }

private:
    fs::path before_;
};

}  // namespace

class TestOpenPaths : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listedAsDropAndSearch_data();
    void listedAsDropAndSearch();
    void handedInDuringASearchWaitsForItsEnd();
    void handedInUnderABoxWaitsForTheAnswer();
    void outsideReportListsWhatWasLeft();
    void outcomesAcrossProcesses_data();
    void outcomesAcrossProcesses();
};

void TestOpenPaths::init() {
    QVERIFY(openForm());
    // A tree with what a drop takes, what it leaves, and what the mask
    // leaves: text in two encodings, a name that is not UTF-8, a folder
    // with files the mask "*.txt" takes and one it does not.
    file("cp1251.txt", fixture::RussianIn(1251));
    file("koi8.txt", fixture::RussianIn(20866));
    file("\xcf\xf0\xe8\xe2\xe5\xf2.txt", fixture::RussianIn(1251));
    file("с пробелом.log", "ascii");
    QVERIFY(fs::create_directories(root() / "папка" / "вложенная"));
    file("папка/one.TXT", fixture::RussianIn(866));
    file("папка/вложенная/two.txt", "x");
    file("папка/skip.log", "x");
    fs::create_directory_symlink(root() / "папка" / "вложенная", root() / "ссылка");
    QVERIFY(::mkfifo((root() / "fifo").c_str(), 0600) == 0);
}

void TestOpenPaths::cleanup() { closeForm(); }

// `words` as a user types them in the folder (relative to it); `as` what
// the window is to show for each, in order: "drop NAME", the entry a drop
// of that file from a file manager makes, or "find FOLDER", what "Найти"
// finds there; each done into a window of its own for comparison.
void TestOpenPaths::listedAsDropAndSearch_data() {
    QTest::addColumn<QByteArrayList>("words");
    QTest::addColumn<QByteArrayList>("as");
    QTest::newRow("files, in their order") << QByteArrayList{"koi8.txt", "cp1251.txt", "с пробелом.log"}
                                           << QByteArrayList{"drop koi8.txt", "drop cp1251.txt", "drop с пробелом.log"};
    QTest::newRow("a name that is not UTF-8") << QByteArrayList{"\xcf\xf0\xe8\xe2\xe5\xf2.txt"}
                                              << QByteArrayList{"drop \xcf\xf0\xe8\xe2\xe5\xf2.txt"};
    QTest::newRow("a folder, searched with the mask") << QByteArrayList{"папка/"} << QByteArrayList{"find папка"};
    QTest::newRow("files, then a folder, then a file")
        << QByteArrayList{"cp1251.txt", "папка", "koi8.txt"}
        << QByteArrayList{"drop cp1251.txt", "find папка", "drop koi8.txt"};
    QTest::newRow("dot parts, empty parts, the same file twice")
        << QByteArrayList{"./cp1251.txt", "папка/..//cp1251.txt", "./папка/./one.TXT"}
        << QByteArrayList{"drop cp1251.txt", "drop папка/one.TXT"};
    // ".." after a link is the parent of where the link leads, as for the
    // kernel: ссылка/.. is папка, not the folder the link lies in.
    QTest::newRow("dot-dot after a link") << QByteArrayList{"ссылка/../one.TXT"}
                                          << QByteArrayList{"drop папка/one.TXT"};
    QTest::newRow("what a drop leaves out: missing, a pipe, nothing")
        << QByteArrayList{"missing.txt", "fifo", "", "koi8.txt"}
        << QByteArrayList{"drop missing.txt", "drop fifo", "drop koi8.txt"};
}

void TestOpenPaths::listedAsDropAndSearch() {
    QFETCH(QByteArrayList, words);
    QFETCH(QByteArrayList, as);
    Form1 expected;
    for (const QByteArray& step : as) {
        const fs::path path = root() / step.mid(5).toStdString();
        if (step.startsWith("drop ")) {
            Drop(expected.List1, UriList({path}));
            continue;
        }
        Form1 search;
        search.Text3->setText(QString::fromStdString(path.native()));
        QTest::mouseClick(search.Command3, Qt::LeftButton);
        QVERIFY(WorkDone(search));
        std::vector<fs::path> found;
        for (int row = 0; row < search.List1->count(); ++row)
            found.push_back(search.EntryPath(row));
        QVERIFY(!found.empty());
        Drop(expected.List1, UriList(found));
    }
    std::vector<std::string> typed;
    for (const QByteArray& word : words)
        typed.push_back(word.toStdString());
    {
        InFolder here(root());
        form->OpenPaths(HandedPaths(typed));
    }
    // A folder is searched on a worker, as "Найти" searches it.
    QVERIFY(QTest::qWaitFor([&] { return form->HandedInTaken() && !form->WorkRunning(); }, 300000));
    QCOMPARE(FrontPanel(*form), form->Frame2);
    QTRY_VERIFY(detectionDone());
    QTRY_VERIFY([&] {
        for (int row = 0; row < expected.List1->count(); ++row)
            if (!expected.List1->entry(row)->detection)
                return false;
        return true;
    }());
    QCOMPARE(Seen(*form), Seen(expected));
    QCOMPARE(form->Command4->isEnabled(), expected.List1->count() > 0);
}

// What is handed in while a folder's search runs is added once it is over,
// after what it found, and the search's own clearing of the list does not
// lose it.
void TestOpenPaths::handedInDuringASearchWaitsForItsEnd() {
    for (int i = 0; i < 200; ++i)
        file("папка/f" + std::to_string(i) + ".txt");
    form->TabStrip1->selectKey("files");
    form->Text3->setText(QString::fromStdString((root() / "папка").native()));
    bool handed = false;
    int listedWhenHanded = -1;
    connect(form->StatusBar1, &QStatusBar::messageChanged, this, [&](const QString& text) {
        if (handed || !text.startsWith("Добавлено"))
            return;
        handed = true;
        form->OpenPaths({root() / "koi8.txt"});
        listedWhenHanded = form->List1->count();
    });
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    QVERIFY(workDone());
    QVERIFY(handed);
    const int found = 200 + 2;  // and one.TXT, вложенная/two.txt
    QVERIFY(listedWhenHanded < found);
    QTRY_COMPARE_WITH_TIMEOUT(form->List1->count(), found + 1, 30000);
    QCOMPARE(form->EntryPath(found), root() / "koi8.txt");
    QVERIFY(form->HandedInTaken());
}

// A box of the window (here the batch's guard question) holds what is
// handed in until it is answered and the batch is over.
void TestOpenPaths::handedInUnderABoxWaitsForTheAnswer() {
    form->TabStrip1->selectKey("files");
    Drop(form->List1, UriList({root() / "koi8.txt", root() / "cp1251.txt"}));
    QTRY_VERIFY(detectionDone());
    form->Combo3->setCurrentIndex(0);
    form->Combo4->setCurrentIndex(2);
    int listedUnderTheBox = -1;
    // The question comes once the batch has read its files on the worker.
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, form.get(), [&] {
        if (!QApplication::activeModalWidget())
            return;
        watch.stop();
        form->OpenPaths({root() / "с пробелом.log"});
        QTest::qWait(300);
        listedUnderTheBox = form->List1->count();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == "Отмена")
                        button->click();
    });
    watch.start();
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    QVERIFY(workDone());
    QTRY_VERIFY(listedUnderTheBox >= 0);
    QCOMPARE(listedUnderTheBox, 2);
    QTRY_COMPARE(form->List1->count(), 3);
    QCOMPARE(form->EntryPath(2), root() / "с пробелом.log");
}

// The report of a batch the file manager ran: the files it left are
// listed with why, and the report says what became of each.
void TestOpenPaths::outsideReportListsWhatWasLeft() {
    form->TabStrip1->selectKey("about");
    Drop(form->List1, UriList({root() / "koi8.txt"}));
    FileOutcome recoded{root() / "cp1251.txt", FileFate::Recoded, 0, 4, 10, 20, {}, GuardVerdict::Fits, false};
    FileOutcome skipped{root() / "koi8.txt", FileFate::Skipped, 0, 4, 0, 0, "похоже на KOI8-R",
                        GuardVerdict::LooksLikeOther, false};
    FileOutcome failed{root() / "с пробелом.log", FileFate::Failed, 0, 4, 0, 0, "нет права записи в файл",
                       GuardVerdict::Fits, false};
    form->ShowOutsideReport({recoded, skipped, failed}, false);
    QCOMPARE(FrontPanel(*form), form->Frame2);
    QCOMPARE(form->List1->count(), 2);
    QCOMPARE(form->EntryPath(0), root() / "koi8.txt");
    QCOMPARE(form->EntryPath(1), root() / "с пробелом.log");
    QVERIFY(form->List1->entry(0)->toolTip().contains("Пропущен: похоже на KOI8-R"));
    QVERIFY(form->List1->entry(1)->toolTip().contains("Не перекодирован: нет права записи в файл"));
    ReportDialog* report = nullptr;
    QTRY_VERIFY((report = form->findChild<ReportDialog*>()) && report->isVisible());
    QCOMPARE(report->Text->toPlainText(), ReportText({recoded, skipped, failed}));
    QVERIFY(form->Command9->isEnabled());
    report->close();
}

void TestOpenPaths::outcomesAcrossProcesses_data() {
    QTest::addColumn<QByteArray>("cut");  // "" whole, else how the bytes are spoiled
    QTest::newRow("whole") << QByteArray();
    QTest::newRow("cut short") << QByteArray("short");
    QTest::newRow("another version") << QByteArray("version");
    QTest::newRow("an encoding out of range") << QByteArray("encoding");
}

// Whole bytes come back as they went, names that are not UTF-8 included;
// spoiled ones give what came whole and nothing that would index past the
// encodings' table.
void TestOpenPaths::outcomesAcrossProcesses() {
    QFETCH(QByteArray, cut);
    std::vector<FileOutcome> sent;
    for (int fate = int(FileFate::Recoded); fate <= int(FileFate::LeftAlone); ++fate)
        sent.push_back(FileOutcome{root() / ("\xff" + std::to_string(fate)), FileFate(fate), fate % 5, 4,
                                   std::uint64_t(fate) << 40, 7, QStringLiteral("причина №%1").arg(fate),
                                   GuardVerdict(fate % 5), fate % 2 == 0});
    QByteArray bytes = OutcomesToBytes(sent);
    std::size_t whole = sent.size();
    if (cut == "short") {
        bytes.chop(3);
        whole = sent.size() - 1;
    } else if (cut == "version") {
        bytes[3] = char(bytes[3] + 1);
        whole = 0;
    } else if (cut == "encoding") {
        sent[2].from = 9;
        bytes = OutcomesToBytes(sent);
        whole = 2;
    }
    const std::vector<FileOutcome> got = OutcomesFromBytes(bytes);
    QCOMPARE(got.size(), whole);
    for (std::size_t i = 0; i < got.size(); ++i)
        QCOMPARE(OutcomeLine(got[i]), OutcomeLine(sent[i]));
}

QTEST_MAIN(TestOpenPaths)
#include "test_open_paths.moc"
