// Full disks under the in-place rewrite.  A file a new file cannot stand in
// for (it has a second hard link, or its folder is not the user's to write)
// is rewritten in place once a copy of its old bytes is in the state folder:
// here that copy finds no room, or the file's own disk fills while the new
// bytes go over the old ones.  Through RecodeFile and through the window's
// batch, as root and as a user (setpriv): a failure that names its reason,
// the file byte for byte as it was under each of its names, nothing left in
// the recovery folder, and the batch goes on with the next file.

#include "files/text/charset_files.h"
#include "files/paths/native_path.h"
#include "window/file_entry.h"
#include "window/file_list_box.h"
#include "window/form1.h"
#include "support/drops.h"
#include "support/form_fixture.h"
#include "support/message_boxes.h"
#include "support/process.h"
#include "support/raised_error.h"
#include "support/temp_files.h"

#include "proof_fixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace talver;
namespace fs = std::filesystem;

namespace {

constexpr int kWindows1251 = 0;
constexpr int kUtf8 = 4;
constexpr uid_t kUser = 1235;
constexpr gid_t kGroup = 2000;

// Who re-encodes the file, and why it is rewritten in place.
enum class Writer { RootWithHardLink, UserInFolderNotItsOwn };

// What a run of the batch showed: its boxes, the status line after it and
// the outcome of each file it left in the list.
struct BatchSeen {
    QStringList boxes;
    QString status;
    QStringList entries;
};

// A failure of RecodeFile: its number and description; number 0 for none.
struct Refusal {
    int number = 0;
    QString description;
};

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

Q_DECLARE_METATYPE(Writer)

class RecoveryFaultsTest : public QObject, FormFixture {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fullDiskLeavesFileAsItWas_data();
    void fullDiskLeavesFileAsItWas();

private:
    bool mount(const fs::path& where, const QString& options);
    std::vector<std::string> asUser() const;
    Refusal recode(Writer writer, const fs::path& path);
    BatchSeen batch(Writer writer, const std::vector<fs::path>& files);

    fs::path base_, state_, home_;
    std::vector<std::unique_ptr<proof::SmallDisk>> disks_;
    QByteArray stateHome_;
};

void RecoveryFaultsTest::initTestCase() {
    if (!fixture::IsRoot())
        QSKIP("mounting small disks and playing a user need root; not run");
    stateHome_ = qgetenv("XDG_STATE_HOME");
}

void RecoveryFaultsTest::init() {
    QVERIFY(openForm());
    base_ = root();
    QCOMPARE(::chmod(base_.c_str(), 0755), 0);
    state_ = base_ / "state";
    home_ = base_ / "home";
    QVERIFY(fs::create_directory(home_));
    QCOMPARE(::chown(home_.c_str(), kUser, kGroup), 0);
}

void RecoveryFaultsTest::cleanup() {
    qputenv("XDG_STATE_HOME", stateHome_);
    disks_.clear();
    closeForm();
}

bool RecoveryFaultsTest::mount(const fs::path& where, const QString& options) {
    disks_.push_back(std::make_unique<proof::SmallDisk>(where, options.toUtf8().constData()));
    return disks_.back()->mounted;
}

std::vector<std::string> RecoveryFaultsTest::asUser() const {
    return {"--reuid=" + std::to_string(kUser), "--regid=" + std::to_string(kGroup), "--clear-groups",
            "/usr/bin/env",  "HOME=" + home_.native(), "XDG_STATE_HOME=" + state_.native()};
}

// RecodeFile here as root, or as the user in a process of its own.
Refusal RecoveryFaultsTest::recode(Writer writer, const fs::path& path) {
    if (writer == Writer::RootWithHardLink) {
        const std::optional<Error> error = Failure([&] { RecodeFile(path, "Windows-1251", "UTF-8"); });
        return error ? Refusal{error->number(), error->description()} : Refusal{};
    }
    std::vector<std::string> args = asUser();
    args.insert(args.end(), {RECODE_CHILD, "Windows-1251", "UTF-8", path.native()});
    const fixture::ProcessResult run = fixture::RunProcess("/usr/bin/setpriv", args);
    const QString said = Text(run.out).trimmed();
    if (said == QStringLiteral("ok"))
        return {};
    return {said.section(u' ', 0, 0).toInt(), said.section(u' ', 1)};
}

// The files dropped on the list, Windows-1251 to UTF-8 and "Перекодировать":
// here as root, or as the user in the batch's child process.
BatchSeen RecoveryFaultsTest::batch(Writer writer, const std::vector<fs::path>& files) {
    BatchSeen seen;
    if (writer == Writer::RootWithHardLink) {
        Drop(form->List1, UriList(files));
        form->Combo3->setCurrentIndex(kWindows1251);
        form->Combo4->setCurrentIndex(kUtf8);
        // Random letters read as no encoding in particular; a journal that
        // has no room is done without.
        MessageBoxCloser boxes({QStringLiteral("Перекодировать все"), QStringLiteral("Перекодировать без отмены")});
        QTest::mouseClick(form->Command4, Qt::LeftButton);
        if (!workDone())
            seen.boxes << QStringLiteral("the batch did not end");
        for (const SeenBox& box : boxes.seen)
            seen.boxes << box.text;
        seen.status = form->StatusBar1->currentMessage();
        for (int row = 0; row < form->List1->count(); ++row)
            seen.entries << form->List1->entry(row)->outcome;
        return seen;
    }
    std::string listBytes;
    for (const fs::path& file : files)
        listBytes += file.native() + '\0';
    const fs::path list = base_ / "list";
    fixture::Write(list, listBytes);
    std::vector<std::string> args = asUser();
    args.insert(args.end(), {PROOF_BATCH_CHILD, list.native(), std::to_string(kWindows1251), std::to_string(kUtf8)});
    const fixture::ProcessResult run = fixture::RunProcess("/usr/bin/setpriv", args);
    for (const QString& line : Text(run.out).split(u'\n')) {
        if (line.startsWith(QStringLiteral("box: ")))
            seen.boxes << line.mid(5);
        else if (line.startsWith(QStringLiteral("status: ")))
            seen.status = line.mid(8);
        else if (line.startsWith(QStringLiteral("entry: ")))
            seen.entries << line.mid(7);
    }
    return seen;
}

void RecoveryFaultsTest::fullDiskLeavesFileAsItWas_data() {
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("stateDisk");  // a small disk for the state folder, else none
    QTest::addColumn<QString>("fileDisk");   // a small disk for the file's folder, else none
    QTest::addColumn<int>("size");           // of the file in Windows-1251
    QTest::addColumn<bool>("alone");         // RecodeFile on its own meets the full disk too
    QTest::addColumn<bool>("journal");       // the batch's undo journal has room for the file
    QTest::addColumn<QString>("reason");
    const QString noCopy = "нет места на диске для резервной копии файла в папке состояния программы";
    const QString noRoom = "нет места на диске";
    const Writer root = Writer::RootWithHardLink, user = Writer::UserInFolderNotItsOwn;
    // The copy takes the file's 200 KiB; the record a page more.
    QTest::newRow("no room for the recovery copy, hard link") << root << "size=64k" << "" << 200 << true << false << noCopy;
    QTest::newRow("no room for the recovery copy, folder not the user's")
        << user << "size=64k" << "" << 200 << true << false << noCopy;
    QTest::newRow("room for the copy, not its record") << root << "size=200k" << "" << 200 << true << false << noCopy;
    // The journal's copy of the file fits above its reserve, the recovery
    // copy beside it does not; RecodeFile keeps no journal.
    QTest::newRow("room for the journal's copy, not the recovery copy")
        << root << "size=320k" << "" << 200 << false << true << noCopy;
    // 120 KiB of Windows-1251 grow to about 230 KiB in UTF-8.
    QTest::newRow("own disk fills during the write, hard link") << root << "" << "size=192k" << 120 << true << true << noRoom;
    QTest::newRow("own disk fills during the write, folder not the user's")
        << user << "" << "size=192k" << 120 << true << true << noRoom;
}

void RecoveryFaultsTest::fullDiskLeavesFileAsItWas() {
    QFETCH(Writer, writer);
    QFETCH(QString, stateDisk);
    QFETCH(QString, fileDisk);
    QFETCH(int, size);
    QFETCH(bool, alone);
    QFETCH(bool, journal);
    QFETCH(QString, reason);
    const bool asUser = writer == Writer::UserInFolderNotItsOwn;
    const QString owner = asUser ? QStringLiteral(",uid=%1,gid=%2").arg(kUser).arg(kGroup) : QString();

    if (stateDisk.isEmpty())
        QVERIFY(fs::create_directory(state_));
    else if (!mount(state_, stateDisk + owner + ",mode=0700"))
        QSKIP("this system refuses to mount a tmpfs (a container without the right); not run");
    if (asUser)
        QCOMPARE(::chown(state_.c_str(), kUser, kGroup), 0);
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state_.native()));
    const fs::path recovery = state_ / "talver" / "recovery";

    // The file's folder is root's: the user may write the file, not beside it.
    const fs::path folder = base_ / "in place";
    if (fileDisk.isEmpty())
        QVERIFY(fs::create_directory(folder));
    else if (!mount(folder, fileDisk + ",mode=0755"))
        QSKIP("this system refuses to mount a tmpfs (a container without the right); not run");
    std::mt19937 random(11);
    // Of the size given: one byte a character, cut anywhere.
    std::string original = proof::InCharset(proof::RussianText(random, std::size_t(size) * 3 << 10), kWindows1251);
    QVERIFY(original.size() >= std::size_t(size) << 10);
    original.resize(std::size_t(size) << 10);
    const fs::path bad = folder / "файл.txt", otherName = folder / "другое имя.txt";
    fixture::Write(bad, original);
    if (asUser)
        QCOMPARE(::chown(bad.c_str(), kUser, kGroup), 0);
    else
        QCOMPARE(::link(bad.c_str(), otherName.c_str()), 0);
    const auto unchanged = [&] {
        return fixture::Read(bad) == original && (asUser || fixture::Read(otherName) == original);
    };
    const std::vector<std::string> tree = proof::Tree(folder);

    // RecodeFile on its own.
    if (alone) {
        const Refusal refusal = recode(writer, bad);
        QCOMPARE(refusal.number, 3004);
        QCOMPARE(refusal.description,
                 "Не удалось записать файл '" + DisplayText(bad) + "': " + reason + "; файл на диске не изменён");
        QVERIFY(unchanged());
        QCOMPARE(proof::Tree(folder), tree);
        // Made by the in-place rewrite, and empty again.
        QVERIFY(fs::is_directory(recovery));
        QCOMPARE(proof::Tree(recovery), std::vector<std::string>{});
    }

    // The batch: the file between two that re-encode.
    const fs::path ok = base_ / "ok";
    QVERIFY(fs::create_directory(ok));
    const fs::path first = ok / "first.txt", last = ok / "last.txt";
    for (const fs::path& file : {ok, first, last}) {
        if (file != ok)
            fixture::Write(file, proof::InCharset("Привет, мир", kWindows1251));
        QCOMPARE(::chown(file.c_str(), asUser ? kUser : 0, asUser ? kGroup : 0), 0);
    }
    const BatchSeen seen = batch(writer, {first, bad, last});
    QVERIFY(!seen.boxes.isEmpty());
    const bool askedToGoWithoutUndo =
        seen.boxes.filter(QStringLiteral("Без этого перекодировку нельзя будет отменить")).size() == 1;
    QCOMPARE(askedToGoWithoutUndo, !journal);
    QCOMPARE(seen.boxes.last(), QString("Некоторые файлы не были конвертированы!"));
    QCOMPARE(seen.status, QString("Не удалось перекодировать 1 из  3 файлов(а)"));
    QCOMPARE(seen.entries.size(), 1);
    QVERIFY2(seen.entries.front().contains(reason), qPrintable(seen.entries.front()));
    QCOMPARE(fixture::Read(first), std::string("Привет, мир"));
    QCOMPARE(fixture::Read(last), std::string("Привет, мир"));
    QVERIFY(unchanged());
    QCOMPARE(proof::Tree(folder), tree);
    QVERIFY(fs::is_directory(recovery));
    QCOMPARE(proof::Tree(recovery), std::vector<std::string>{});
}

QTEST_MAIN(RecoveryFaultsTest)
#include "test_recovery_faults.moc"
