// The file written is the file that was read, attacked as another user and
// a careless one would: a file swapped, appended to, saved over or deleted
// while it is re-encoded; links planted by another user; ACLs, attributes,
// owners and hard links that a new file would lose; a pass that changes
// nothing; and the recovery copies settled at the next start.  Runs as root
// and plays the other users with setpriv.

#include "files/text/charset_files.h"
#include "files/failure/failure_text.h"
#include "files/rewrite/file_rewrite.h"
#include "files/search/folder_search.h"
#include "files/state/recovery.h"
#include "files/state/state_folder.h"
#include "support/raised_error.h"
#include "encoding/error.h"

#include "support/temp_files.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

using namespace talver;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kUser = 1234, kOtherUser = 1235;
constexpr gid_t kGroup = 2000;

// A shell command as `user` (root when 0), with the fixture root as its
// working folder; its output, or "<failed>".
QString Shell(const fs::path& where, const QString& command, uid_t user = 0) {
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(where.native()));
    if (user == 0)
        process.start("/bin/sh", {"-c", command});
    else
        process.start("/usr/bin/setpriv", {"--reuid=" + QString::number(user), "--regid=" + QString::number(kGroup),
                                           "--clear-groups", "/bin/sh", "-c", command});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return "<failed: " + QString::fromLocal8Bit(process.readAllStandardError()) + ">";
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// New bytes for any old ones ("NEW:" before them); runs the attack once,
// after the first piece has been read, that is, after the file was read
// and before anything takes its place.
class Attacked final : public Conversion {
public:
    explicit Attacked(std::function<void()> attack) : attack_(std::move(attack)) {}
    void Start() override { first_ = true; }
    void Feed(std::string_view piece, const Put& put) override {
        if (first_)
            put("NEW:");
        first_ = false;
        put(piece);
        if (attack_)
            std::exchange(attack_, nullptr)();
    }
    void Finish(const Put&) override {}

private:
    std::function<void()> attack_;
    bool first_ = true;
};

struct stat StatOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

}  // namespace

class FileIdentityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!fixture::IsRoot())
            QSKIP("playing other users needs root");
        QVERIFY(state_.isValid());
        const std::string home = state_.path().toStdString();
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    }
    void init() {
        dir_.emplace();
        QVERIFY(dir_->isValid());
        root_ = fixture::Root(*dir_);
        QCOMPARE(::chmod(root_.c_str(), 0755), 0);
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "rootdir");
        QCOMPARE(::chown((root_ / "home").c_str(), kUser, kGroup), 0);
        fixture::Write(root_ / "rootdir" / "f.txt", "ROOT TEXT");
        fixture::Write(root_ / "root.txt", "ROOT TEXT");
        fixture::Write(root_ / "home" / "f.txt", "old text\n");
        QCOMPARE(::chown((root_ / "home" / "f.txt").c_str(), kUser, kGroup), 0);
    }
    void cleanup() { dir_.reset(); }

    // Each attack lands after the file was read and before the new bytes
    // would take its place; the rewrite refuses and leaves whoever changed
    // the file alone.  With a hard link the file is rewritten in place, and
    // the same holds.
    void changedMeanwhileIsLeftAlone_data() {
        QTest::addColumn<QString>("attack");
        QTest::addColumn<bool>("byUser");
        QTest::addColumn<QString>("after");  // home/f.txt afterwards; "<missing>" when gone
        for (const bool hardLinked : {false, true}) {
            const char* how = hardLinked ? ", hard-linked (in place)" : "";
            QTest::addRow("a line appended%s", how) << "printf 'more\\n' >> home/f.txt" << true << "old text\nmore\n";
            QTest::addRow("an editor saves a new version over it%s", how)
                << "printf edited > home/.f.new && mv home/.f.new home/f.txt" << true << "edited";
            QTest::addRow("deleted: it stays deleted%s", how) << "rm home/f.txt" << true << "<missing>";
            QTest::addRow("truncated%s", how) << ": > home/f.txt" << true << "";
            QTest::addRow("swapped for another user's link to root's file%s", how)
                << "mv home/f.txt home/f.old && ln -s ../root.txt home/f.txt" << true << "ROOT TEXT";
            QTest::addRow("its folder swapped for another user's link to root's folder%s", how)
                << "mv home home.old && ln -s rootdir home" << false << "ROOT TEXT";
        }
    }
    void changedMeanwhileIsLeftAlone() {
        QFETCH(QString, attack);
        QFETCH(bool, byUser);
        QFETCH(QString, after);
        const bool hardLinked = QString(QTest::currentDataTag()).contains("hard-linked");
        if (hardLinked)
            QCOMPARE(::link((root_ / "home" / "f.txt").c_str(), (root_ / "home" / "second name").c_str()), 0);
        if (!byUser)
            QCOMPARE(::chmod(root_.c_str(), 0777), 0);  // so that the user may rename its folder
        QString said;
        Attacked conversion([&] { said = Shell(root_, attack, kUser); });
        const RewriteOutcome outcome = RewriteFile(root_ / "home" / "f.txt", conversion, RewriteInput::OwnContent);
        QVERIFY2(!said.startsWith("<failed"), qPrintable(said));
        QCOMPARE(outcome.error, kChangedMeanwhile);
        QCOMPARE(QString::fromStdString(fixture::Read(root_ / "home" / "f.txt")), after);
        QCOMPARE(fixture::Read(root_ / "root.txt"), std::string("ROOT TEXT"));
        QCOMPARE(fixture::Read(root_ / "rootdir" / "f.txt"), std::string("ROOT TEXT"));
        // The other name is the same file: it shows what was done to it in
        // place, and the old bytes where a new file took the name's place.
        const bool inPlaceAttack = attack.startsWith("printf 'more") || attack.startsWith(":");
        if (hardLinked)
            QCOMPARE(QString::fromStdString(fixture::Read(root_ / (byUser ? "home" : "home.old") / "second name")),
                     inPlaceAttack ? after : QString("old text\n"));
        if (after == "<missing>")
            QVERIFY(!fs::exists(fs::symlink_status(root_ / "home" / "f.txt")));
        for (const std::string& name : fixture::Names(root_ / (byUser ? "home" : "home.old")))
            QVERIFY2(name.find(".talver-tmp-") == std::string::npos, name.c_str());
        QCOMPARE(RecoveryLeft(), 0);
    }

    // A link is followed only when it belongs to the user running the
    // program or to the owner of what it leads to: root does not follow a
    // user's link to root's file, in the recoding, the save, the open or the
    // search, wherever on the path it stands.
    void linkRule_data() {
        QTest::addColumn<QString>("make");  // run as root in the fixture root
        QTest::addColumn<uid_t>("linkOwner");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("followed");
        QTest::newRow("a user's link to root's file") << "ln -s ../root.txt home/notes.txt" << kUser
                                                      << "home/notes.txt" << false;
        QTest::newRow("a user's link to root's folder, on the path") << "ln -s ../rootdir home/docs" << kUser
                                                                     << "home/docs/f.txt" << false;
        QTest::newRow("a user's link to their own file") << "ln -s f.txt home/notes.txt" << kUser << "home/notes.txt"
                                                         << true;
        QTest::newRow("root's link to a user's file") << "ln -s home/f.txt notes.txt" << uid_t(0) << "notes.txt"
                                                      << true;
        QTest::newRow("another user's link to a user's file") << "ln -s f.txt home/notes.txt" << kOtherUser
                                                              << "home/notes.txt" << false;
    }
    void linkRule() {
        QFETCH(QString, make);
        QFETCH(uid_t, linkOwner);
        QFETCH(QString, path);
        QFETCH(bool, followed);
        QCOMPARE(Shell(root_, make), QString());
        const QString link = make.section(' ', -1);
        QCOMPARE(::lchown((root_ / link.toStdString()).c_str(), linkOwner, kGroup), 0);
        const fs::path file = root_ / path.toStdString();
        const std::string target = fixture::Read(file);

        const auto load = Failure([&] { LoadTextFile(file, "UTF-8"); });
        const auto recode = Failure([&] { RecodeFile(file, "UTF-8", "KOI8-R"); });
        QCOMPARE(!load, followed);
        QCOMPARE(!recode, followed);
        if (!followed) {
            const QString reason = Reason(kForeignLink);
            QCOMPARE(load->number(), 3002);
            QVERIFY2(load->description().contains(reason), qPrintable(load->description()));
            QCOMPARE(recode->number(), 3002);
            QVERIFY2(recode->description().contains(reason), qPrintable(recode->description()));
            const auto save = Failure([&] { SaveTextFile("new", "UTF-8", file); });
            QVERIFY(save);
            QCOMPARE(save->number(), 3004);
            QCOMPARE(fixture::Read(file), target);
        }
        std::vector<std::string> found;
        SearchFiles(file.parent_path(), QString::fromStdString(file.filename().native()),
                    [&](const fs::path& path) { found.push_back(path.native()); });
        QCOMPARE(found.size(), std::size_t(followed ? 1 : 0));
    }

    // Everything about the file is kept when a new file takes its place.
    void attributesAndAclKept() {
        const fs::path file = root_ / "acl.txt";
        fixture::Write(file, "\xcf\xf0\xe8\xe2\xe5\xf2");
        QCOMPARE(Shell(root_, "setfacl -m u:1234:rw,g::---,m::rw acl.txt && setfattr -n user.note -v 'кто писал' acl.txt "
                              "&& chown 1234:2000 acl.txt"),
                 QString());
        const QString acl = Shell(root_, "getfacl -cp acl.txt"), attributes = Shell(root_, "getfattr -d acl.txt");
        QVERIFY(acl.contains("user:1234:rw-") && acl.contains("group::---"));
        const struct stat before = StatOf(file);
        QVERIFY(RecodeFile(file, "Windows-1251", "KOI8-R"));
        QCOMPARE(fixture::Read(file), std::string("\xf0\xd2\xc9\xd7\xc5\xd4"));
        const struct stat after = StatOf(file);
        QCOMPARE(Shell(root_, "getfacl -cp acl.txt"), acl);
        QCOMPARE(Shell(root_, "getfattr -d acl.txt"), attributes);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QVERIFY(after.st_ino != before.st_ino);  // replaced, not rewritten
    }

    // Where a new file cannot carry everything, the file is rewritten in
    // place: same inode, same owner, every name sees the new bytes, and no
    // copy is left once it is done.
    void inPlaceWhereANewFileCannotCarryEverything_data() {
        QTest::addColumn<QString>("make");  // as root, in the fixture root, on "t.txt"
        QTest::addColumn<uid_t>("runner");
        QTest::newRow("another user's file, writable through the group")
            << "chown 1234:2000 t.txt && chmod 0660 t.txt && chmod 0777 ." << kOtherUser;
        QTest::newRow("a writable file in a folder the user cannot write to")
            << "chown 1235:2000 t.txt && chmod 0644 t.txt && chmod 0755 ." << kOtherUser;
        QTest::newRow("an attribute the user cannot set")
            << "chown 1235:2000 t.txt && chmod 0777 . && setfattr -n security.talver -v kept t.txt" << kOtherUser;
        QTest::newRow("a hard link") << "ln t.txt second.txt" << uid_t(0);
    }
    void inPlaceWhereANewFileCannotCarryEverything() {
        QFETCH(QString, make);
        QFETCH(uid_t, runner);
        const fs::path file = root_ / "t.txt";
        fixture::Write(file, "\xcf\xf0\xe8\xe2\xe5\xf2");
        const QString made = Shell(root_, make);
        if (made.startsWith("<failed") && make.contains("security."))
            QSKIP("this file system takes no security.* attribute");
        QCOMPARE(made, QString());
        const struct stat before = StatOf(file);
        const QString attributes = Shell(root_, "getfattr -d -m - t.txt");
        const fs::path home = root_ / ("home of " + std::to_string(runner));
        fs::create_directories(home);
        QCOMPARE(::chown(home.c_str(), runner, kGroup), 0);
        const QString run = QStringLiteral("HOME='%1' XDG_STATE_HOME='%1/state' '%2' Windows-1251 KOI8-R '%3'")
                                .arg(QString::fromStdString(home.native()), RECODE_CHILD,
                                     QString::fromStdString(file.native()));
        QCOMPARE(Shell(root_, run, runner), QString("ok\n"));
        QCOMPARE(fixture::Read(file), std::string("\xf0\xd2\xc9\xd7\xc5\xd4"));
        const struct stat after = StatOf(file);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(Shell(root_, "getfattr -d -m - t.txt"), attributes);
        if (fs::exists(root_ / "second.txt"))
            QCOMPARE(fixture::Read(root_ / "second.txt"), std::string("\xf0\xd2\xc9\xd7\xc5\xd4"));
        QCOMPARE(fixture::Names(home / "state" / "talver" / "recovery"), std::vector<std::string>{});
        for (const std::string& name : fixture::Names(root_))
            QVERIFY2(name.find(".talver-tmp-") == std::string::npos, name.c_str());
    }

    // New bytes equal to the old ones write nothing: same inode, same mtime.
    void unchangedFileIsNotWritten_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<std::string>("bytes");
        QTest::newRow("ASCII text, Windows-1251 to KOI8-R") << "Windows-1251" << "KOI8-R" << std::string("plain text\r\n");
        QTest::newRow("a same-encoding pass") << "KOI8-R" << "KOI8-R" << std::string("\xf0\xd2\xc9\xd7\xc5\xd4");
        QTest::newRow("UTF-8 with its mark, to UTF-8") << "UTF-8" << "UTF-8" << std::string("\xEF\xBB\xBF\xD0\xAF");
        QTest::newRow("empty file") << "CP866" << "UTF-8" << std::string();
    }
    void unchangedFileIsNotWritten() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(std::string, bytes);
        const fs::path file = root_ / "same.txt";
        fixture::Write(file, bytes);
        const struct stat before = StatOf(file);
        QVERIFY(RecodeFile(file, from, to));
        const struct stat after = StatOf(file);
        QCOMPARE(fixture::Read(file), bytes);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QCOMPARE(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    }

    // The records an interrupted in-place rewrite leaves, settled at the
    // next start.
    void startUpSettlesRecoveryRecords_data() {
        QTest::addColumn<std::string>("now");  // the file's bytes at the start; "<other file>": replaced
        QTest::addColumn<std::string>("after");
        QTest::addColumn<int>("restored");
        QTest::addColumn<int>("unrestored");
        QTest::addColumn<bool>("ownerRuns");  // the copy stays locked, as its rewrite's own
        QTest::newRow("killed before the write: old bytes, left") << std::string("old bytes") << std::string("old bytes") << 0 << 0 << false;
        QTest::newRow("killed after the write: new bytes, left") << std::string("NEW BYTES, longer")
                                                                << std::string("NEW BYTES, longer") << 0 << 0 << false;
        QTest::newRow("killed in the write: restored") << std::string("NEW BYbytes") << std::string("old bytes") << 1 << 0 << false;
        QTest::newRow("killed in the truncation: restored") << std::string("NEW BYTES, longerXX")
                                                            << std::string("old bytes") << 1 << 0 << false;
        QTest::newRow("another file there now: not touched, listed")
            << std::string("<other file>") << std::string("someone else's") << 0 << 1 << false;
        QTest::newRow("its rewrite still runs: not touched, not listed")
            << std::string("NEW BYbytes") << std::string("NEW BYbytes") << 0 << 0 << true;
    }
    void startUpSettlesRecoveryRecords() {
        QFETCH(std::string, now);
        QFETCH(std::string, after);
        QFETCH(int, restored);
        QFETCH(int, unrestored);
        QFETCH(bool, ownerRuns);
        const fs::path file = root_ / "r.txt";
        fixture::Write(file, "old bytes");
        const struct stat info = StatOf(file);
        UniqueFd state;
        QCOMPARE(OpenStateFolder("recovery", true, state), 0);
        const std::string id = NewEntryId();
        UniqueFd copy;
        QCOMPARE(CreateEntryBytes(state.get(), id, copy), 0);
        QCOMPARE(::write(copy.get(), "old bytes", 9), ssize_t(9));
        FileRecord record;
        record.path = file.native();
        record.device = info.st_dev;
        record.inode = info.st_ino;
        record.oldSize = 9;
        record.newSize = 17;
        record.oldSha256 = QCryptographicHash::hash("old bytes", QCryptographicHash::Sha256);
        record.newSha256 = QCryptographicHash::hash("NEW BYTES, longer", QCryptographicHash::Sha256);
        {
            UniqueFd opened(::open(file.c_str(), O_RDONLY));
            BirthOf(opened.get(), record.birthSeconds, record.birthNanoseconds);
        }
        QCOMPARE(WriteRecord(state.get(), id, record), 0);
        UniqueFd orphan;
        QCOMPARE(CreateEntryBytes(state.get(), NewEntryId(), orphan), 0);  // a copy cut short
        // The runs that made them are gone (their locks with them), or not.
        orphan.Reset();
        if (!ownerRuns)
            copy.Reset();
        if (now == "<other file>") {
            fs::remove(file);
            ::usleep(20000);  // a birth time of its own, even where the inode number comes back
            fixture::Write(file, "someone else's");
        } else {
            const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
            QCOMPARE(::write(fd, now.data(), now.size()), ssize_t(now.size()));
            ::close(fd);
        }
        const RecoveryReport report = RecoverInterruptedRewrites();
        QCOMPARE(int(report.restored.size()), restored);
        QCOMPARE(int(report.unrestored.size()), unrestored);
        QCOMPARE(fixture::Read(file), after);
        // Another file may get the same inode number back; its birth tells.
        if (now != "<other file>")
            QCOMPARE(StatOf(file).st_ino, info.st_ino);
        const std::vector<std::string> left = fixture::Names(fs::path(state_.path().toStdString()) / "state/talver/recovery");
        QCOMPARE(left.size(), std::size_t(unrestored || ownerRuns ? 2 : 0));
        if (ownerRuns)
            QCOMPARE(RemoveEntry(state.get(), id), 0);
        if (unrestored) {
            QCOMPARE(report.unrestored[0].file, file);
            QVERIFY(fs::exists(report.unrestored[0].copy));
            QCOMPARE(RemoveEntry(state.get(), id), 0);
        }
    }

private:
    int RecoveryLeft() const {
        return int(fixture::Names(fs::path(state_.path().toStdString()) / "state/talver/recovery").size());
    }

    QTemporaryDir state_;
    std::optional<QTemporaryDir> dir_;
    fs::path root_;
};

QTEST_GUILESS_MAIN(FileIdentityTest)
#include "test_file_identity.moc"
