// Failed writes and files that change under the list, through RecodeFile and
// through the batch of the real window: each is a failure with a clear
// description, the file stays as it was, nothing is left behind, and the
// batch goes on with the next file.

#include "files/text/charset_files.h"
#include "support/drops.h"
#include "support/form_fixture.h"
#include "encoding/error.h"
#include "window/file_list_box.h"
#include "window/form1.h"
#include "support/message_boxes.h"
#include "files/paths/native_path.h"
#include "support/raised_error.h"
#include "support/temp_files.h"

#include "proof_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

using namespace talver;
namespace fs = std::filesystem;

namespace {

enum class Obstacle { FullDisk, ReadOnlyFile, ReadOnlyFileSystem, ReadOnlyFolder, Deleted, ReplacedByFolder, ReplacedByFifo };

constexpr int kWindows1251 = 0;
constexpr int kUtf8 = 4;

bool IsRoot() { return ::geteuid() == 0; }

}  // namespace

Q_DECLARE_METATYPE(Obstacle)

class WriteFaultsTest : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void faultIsCountedAndBatchGoesOn_data();
    void faultIsCountedAndBatchGoesOn();

private:
    void arm(Obstacle obstacle);
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<proof::SmallDisk> disk_;
    fs::path folder_;
    fs::path bad_;
    std::string original_;
    QByteArray stateHome_;
};

void WriteFaultsTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(openForm());
    // A state folder of each row's own, for the obstacles that concern it.
    stateHome_ = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir_->filePath(QStringLiteral("state"))));
}

void WriteFaultsTest::cleanup() {
    closeForm();
    qputenv("XDG_STATE_HOME", stateHome_);
    if (!folder_.empty())
        ::chmod(folder_.c_str(), 0755);
    disk_.reset();
    dir_.reset();
}

// The obstacles that come after the file was listed.
void WriteFaultsTest::arm(Obstacle obstacle) {
    switch (obstacle) {
    case Obstacle::Deleted:
        QVERIFY(fs::remove(bad_));
        break;
    case Obstacle::ReplacedByFolder:
        QVERIFY(fs::remove(bad_));
        QVERIFY(fs::create_directory(bad_));
        break;
    case Obstacle::ReplacedByFifo:
        QVERIFY(fs::remove(bad_));
        QCOMPARE(::mkfifo(bad_.c_str(), 0644), 0);
        break;
    default:
        break;
    }
}

void WriteFaultsTest::faultIsCountedAndBatchGoesOn_data() {
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no room on the file system") << Obstacle::FullDisk << 3004 << "нет места на диске";
    QTest::newRow("read-only file") << Obstacle::ReadOnlyFile << 3004 << "нет прав доступа";
    QTest::newRow("read-only file system")
        << Obstacle::ReadOnlyFileSystem << 3004 << "файловая система доступна только для чтения";
    // The user's file in a folder it may not write to is rewritten in place
    // after a copy of its old bytes went to the state folder: here the copy
    // has nowhere to go.
    QTest::newRow("read-only folder, no room kept for the copy")
        << Obstacle::ReadOnlyFolder << 3004 << "не удалось сохранить резервную копию файла в папке состояния программы";
    QTest::newRow("deleted after listing") << Obstacle::Deleted << 3002 << "нет такого файла или папки";
    QTest::newRow("replaced by a folder after listing")
        << Obstacle::ReplacedByFolder << 3002 << "по этому пути находится папка";
    QTest::newRow("replaced by a FIFO after listing, without blocking")
        << Obstacle::ReplacedByFifo << 3002 << "это не обычный файл";
}

void WriteFaultsTest::faultIsCountedAndBatchGoesOn() {
    QFETCH(Obstacle, obstacle);
    QFETCH(int, number);
    QFETCH(QString, reason);
    const fs::path root = fixture::Root(*dir_);
    std::mt19937 random(7);
    const std::string text = proof::RussianText(random, 200 << 10);
    original_ = proof::InCharset(text, kWindows1251);

    folder_ = root / "fault";
    if (obstacle == Obstacle::FullDisk || obstacle == Obstacle::ReadOnlyFileSystem) {
        if (!IsRoot())
            QSKIP("mounting a small tmpfs needs root; not run");
        // Room for the file, not for it in UTF-8 as well.
        disk_ = std::make_unique<proof::SmallDisk>(folder_, "size=192k,mode=0755");
        if (!disk_->mounted)
            QSKIP("this system refuses to mount a tmpfs (a container without the right); not run");
    } else {
        QVERIFY(fs::create_directory(folder_));
    }
    if (obstacle == Obstacle::ReadOnlyFolder && IsRoot())
        QSKIP("root writes into a folder without write bits; the read-only file system row stands for it");
    bad_ = folder_ / "bad.txt";
    fixture::Write(bad_, original_);
    QCOMPARE(fixture::Read(bad_), original_);
    if (obstacle == Obstacle::ReadOnlyFile)
        QCOMPARE(::chmod(bad_.c_str(), 0444), 0);
    if (obstacle == Obstacle::ReadOnlyFolder) {
        QCOMPARE(::chmod(folder_.c_str(), 0555), 0);
        // A file where the recovery folder would be; the journal's folder
        // beside it is still made.
        const fs::path talver = fs::path(dir_->filePath(QStringLiteral("state")).toStdString()) / "talver";
        QVERIFY(fs::create_directories(talver));
        QCOMPARE(::chmod(talver.c_str(), 0700), 0);
        fixture::Write(talver / "recovery", "");
    }
    if (obstacle == Obstacle::ReadOnlyFileSystem && !disk_->MakeReadOnly())
        QSKIP("this system refuses to remount a tmpfs read-only; not run");

    const bool gone = obstacle == Obstacle::Deleted || obstacle == Obstacle::ReplacedByFolder ||
                      obstacle == Obstacle::ReplacedByFifo;
    const QString expected =
        number == 3002 ? "Файл не доступен для чтения: '" + DisplayText(bad_) + "' (" + reason + ")"
                       : "Не удалось записать файл '" + DisplayText(bad_) + "': " + reason + "; файл на диске не изменён";

    // RecodeFile on its own.
    arm(obstacle);
    auto before = proof::Tree(folder_);
    const auto error = Failure([&] { RecodeFile(bad_, "Windows-1251", "UTF-8"); });
    QVERIFY(error);
    QCOMPARE(error->number(), number);
    QCOMPARE(error->source(), QStringLiteral("TextStream"));
    QCOMPARE(error->description(), expected);
    QCOMPARE(proof::Tree(folder_), before);
    if (!gone)
        QVERIFY(fixture::Read(bad_) == original_);

    // The batch: the file between two that re-encode.
    if (gone) {
        fs::remove_all(bad_);
        fixture::Write(bad_, original_);
    }
    const fs::path ok = root / "ok";
    fs::create_directory(ok);
    const std::string good = proof::InCharset("Привет, мир", kWindows1251);
    const fs::path first = ok / "first.txt", last = ok / "last.txt";
    fixture::Write(first, good);
    fixture::Write(last, good);
    Drop(form->List1, UriList({first, bad_, last}));
    QCOMPARE(form->List1->count(), 3);
    arm(obstacle);
    before = proof::Tree(folder_);
    form->Combo3->setCurrentIndex(kWindows1251);
    form->Combo4->setCurrentIndex(kUtf8);
    // The random letters read as no encoding in particular: the guard's
    // question is answered so that the batch tries the file.
    MessageBoxCloser boxes({QStringLiteral("Перекодировать все")});
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    QVERIFY(workDone());

    // At most the guard's question before the batch, then its one report.
    QVERIFY(!boxes.seen.isEmpty() && boxes.seen.size() <= 2);
    if (boxes.seen.size() == 2)
        QVERIFY(boxes.seen.first().buttons.contains(QStringLiteral("Перекодировать все")));
    QCOMPARE(boxes.seen.last().text, QString("Некоторые файлы не были конвертированы!"));
    QCOMPARE(form->StatusBar1->currentMessage(), QString("Не удалось перекодировать 1 из  3 файлов(а)"));
    QCOMPARE(form->List1->count(), 1);
    QCOMPARE(form->EntryPath(0), bad_);
    QCOMPARE(fixture::Read(first), std::string("Привет, мир"));
    QCOMPARE(fixture::Read(last), std::string("Привет, мир"));
    QCOMPARE(proof::Tree(ok), (std::vector<std::string>{"first.txt", "last.txt"}));
    QCOMPARE(proof::Tree(folder_), before);
    if (!gone)
        QVERIFY(fixture::Read(bad_) == original_);
}

QTEST_MAIN(WriteFaultsTest)
#include "test_write_faults.moc"
