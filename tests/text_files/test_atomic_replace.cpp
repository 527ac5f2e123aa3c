// ReplaceFile: the new bytes land all or nothing, the old file keeps its
// mode, owner and links, and a failure at any step leaves the old file byte
// for byte and the folder without a temporary file.

#include "files/rewrite/atomic_replace.h"
#include "files/failure/failure_text.h"
#include "files/text/charset_files.h"
#include "encoding/error.h"

#include "support/temp_files.h"

#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

using namespace talver;
namespace fs = std::filesystem;

namespace {

// The size doubles as the seed, so equal sizes give equal bytes in every run. A test that must
// tell old content from new therefore asks for two different sizes.
std::string Noise(std::size_t size) {
    std::mt19937 random(size);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// lstat reads the entry itself, so a link put where a regular file belongs would not pass with its
// target's mode. The mask drops the file type but keeps setuid, setgid and sticky. A failed lstat
// leaves the zeroed struct and gives 0, which no test here expects.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// A small tmpfs, root only, unmounted however the test ends.
struct SmallDisk {
    fs::path where;
    bool mounted = false;
    // The folder is made first because a mount needs an existing directory. When the mount is
    // refused, `where` stays an ordinary folder on the surrounding disk, so callers check
    // `mounted` before they rely on the size limit.
    SmallDisk(fs::path folder, const char* size) : where(std::move(folder)) {
        fs::create_directory(where);
        mounted = ::mount("tmpfs", where.c_str(), "tmpfs", 0, size) == 0;
    }
    // Runs on an early return from a failed check or a skip too, and before cleanup(), which could
    // not remove a folder that is still a mount point. MNT_DETACH lets the unmount succeed even
    // while a descriptor on it is open.
    ~SmallDisk() {
        if (mounted)
            ::umount2(where.c_str(), MNT_DETACH);
    }
};

}  // namespace

// All tests share one temporary folder, emptied by cleanup() after each data row. That is why they
// can compare the folder's complete list of names with the exact files they made.
class AtomicReplaceTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        root_ = fixture::Root(dir_);
    }
    void cleanup() {
        // folderNotWritable leaves the folder at 0555, and without the write bit an ordinary user
        // could not remove the entries in it.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
        for (const auto& entry : fs::directory_iterator(root_)) {
            // fs::permissions follows links and would throw on the self-referring link of the loop
            // row. remove_all removes a link itself, not what it points to.
            if (!entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
            fs::remove_all(entry.path());
        }
    }

    void replacesWholeContent_data() {
        QTest::addColumn<std::string>("before");
        QTest::addColumn<std::string>("after");
        QTest::newRow("longer over shorter") << std::string("old") << Noise(5 << 20);
        // Overwriting without truncating would leave 1048576 - 3 = 1048573 old bytes behind "new".
        QTest::newRow("shorter over longer, no tail left") << Noise(1 << 20) << std::string("new");
        QTest::newRow("empty over content") << std::string("old") << std::string();
    }
    void replacesWholeContent() {
        QFETCH(std::string, before);
        QFETCH(std::string, after);
        const fs::path file = root_ / "file.txt";
        fixture::Write(file, before);
        QCOMPARE(ReplaceFile(file, after), 0);
        QVERIFY(fixture::Read(file) == after);
        QCOMPARE(fixture::Names(root_), std::vector<std::string>{"file.txt"});
    }

    void keepsPermissionBits_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("0600") << 0600;
        QTest::newRow("0640") << 0640;
        QTest::newRow("0755 executable script") << 0755;
        QTest::newRow("0604 odd bits") << 0604;
        QTest::newRow("04755 setuid") << 04755;
        QTest::newRow("02775 setgid") << 02775;
        QTest::newRow("01644 sticky") << 01644;
    }
    void keepsPermissionBits() {
        QFETCH(int, mode);
        const fs::path file = root_ / "file";
        fixture::Write(file, "old");
        // Set with chmod after the write: the umask does not filter chmod, and a later write by an
        // ordinary user could clear the setuid bit.
        QCOMPARE(::chmod(file.c_str(), mode_t(mode)), 0);
        QCOMPARE(ReplaceFile(file, "new"), 0);
        QCOMPARE(fixture::Read(file), std::string("new"));
        QCOMPARE(ModeOf(file), mode_t(mode));
    }

    void newFileTakesUmask_data() {
        QTest::addColumn<int>("mask");
        QTest::newRow("022") << 022;
        QTest::newRow("077") << 077;
    }
    void newFileTakesUmask() {
        QFETCH(int, mask);
        // The umask belongs to the whole process, so it is put back before the first check, which
        // would return from the function on failure.
        const mode_t saved = ::umask(mode_t(mask));
        const int error = ReplaceFile(root_ / "new.txt", "text");
        ::umask(saved);
        QCOMPARE(error, 0);
        // A mask of 022 gives 0644 and 077 gives 0600.
        QCOMPARE(ModeOf(root_ / "new.txt"), mode_t(0666 & ~mask));
    }

    void keepsOwnerAndSetuid() {
        if (!fixture::IsRoot())
            QSKIP("only root can give a file to another user");
        const fs::path file = root_ / "tool";
        fixture::Write(file, "old");
        // chown comes before chmod because Linux clears the setuid bit of an executable when its
        // owner changes; in the other order the file would start out as 0750.
        QCOMPARE(::chown(file.c_str(), 65534, 65534), 0);
        QCOMPARE(::chmod(file.c_str(), 04750), 0);
        QCOMPARE(ReplaceFile(file, "new"), 0);
        struct stat info {};
        QCOMPARE(::stat(file.c_str(), &info), 0);
        QCOMPARE(info.st_uid, uid_t(65534));
        QCOMPARE(info.st_gid, gid_t(65534));
        QCOMPARE(info.st_mode & 07777, mode_t(04750));
    }

    // A relative link is resolved from the folder that holds it, so "../real.txt" inside sub/
    // means real.txt in the root. `target` names that resolved file relative to the root.
    void keepsLinks_data() {
        QTest::addColumn<std::string>("link");      // replaced through this path
        QTest::addColumn<std::string>("points");    // what the link says
        QTest::addColumn<std::string>("target");    // the file that gets the content
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("absolute link") << std::string("link") << std::string("<root>/real.txt")
                                       << std::string("real.txt") << true;
        QTest::newRow("relative link into another folder")
            << std::string("link") << std::string("sub/real.txt") << std::string("sub/real.txt") << true;
        QTest::newRow("relative link from inside a folder")
            << std::string("sub/link") << std::string("../real.txt") << std::string("real.txt") << true;
        QTest::newRow("dangling link creates its target")
            << std::string("link") << std::string("later.txt") << std::string("later.txt") << false;
    }
    void keepsLinks() {
        QFETCH(std::string, link);
        QFETCH(std::string, points);
        QFETCH(std::string, target);
        QFETCH(bool, targetExists);
        QVERIFY(fs::create_directory(root_ / "sub"));
        // Qt runs the data function before init() sets root_, so the row carries a six-character
        // placeholder. "<root>/real.txt" becomes the root's path followed by "/real.txt".
        if (points.rfind("<root>", 0) == 0)
            points = root_.native() + points.substr(6);
        if (targetExists)
            fixture::Write(root_ / target, "old");
        fs::create_symlink(points, root_ / link);
        QCOMPARE(ReplaceFile(root_ / link, "new"), 0);
        // A rename over the link's own path would turn it into a regular file and leave the target
        // with its old content; these three checks catch both.
        QVERIFY(fs::is_symlink(root_ / link));
        QCOMPARE(fs::read_symlink(root_ / link).native(), points);
        QCOMPARE(fixture::Read(root_ / target), std::string("new"));
    }

    // two leads to one, which leads to real.txt. Following a single hop would replace `one` with a
    // regular file, so both links are checked as well as the content and mode at the end of the
    // chain.
    void chainOfLinks() {
        fixture::Write(root_ / "real.txt", "old");
        ::chmod((root_ / "real.txt").c_str(), 0640);
        fs::create_symlink("real.txt", root_ / "one");
        fs::create_symlink("one", root_ / "two");
        QCOMPARE(ReplaceFile(root_ / "two", "new"), 0);
        QVERIFY(fs::is_symlink(root_ / "two"));
        QVERIFY(fs::is_symlink(root_ / "one"));
        QCOMPARE(fixture::Read(root_ / "real.txt"), std::string("new"));
        QCOMPARE(ModeOf(root_ / "real.txt"), mode_t(0640));
    }

    // 255 bytes is the usual Linux limit for one name, so a temporary name formed by lengthening
    // the target's own would fail with ENAMETOOLONG.
    void longestNameStillReplaced() {
        const std::string name(255, 'n');
        fixture::Write(root_ / name, "old");
        QCOMPARE(ReplaceFile(root_ / name, "new"), 0);
        QCOMPARE(fixture::Read(root_ / name), std::string("new"));
        QCOMPARE(fixture::Names(root_), std::vector<std::string>{name});
    }

    void failureLeavesOldFile_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<int>("error");
        QTest::newRow("target replaced by a folder") << "folder" << EISDIR;
        QTest::newRow("path under a regular file") << "under file" << ENOTDIR;
        QTest::newRow("link loop") << "loop" << ELOOP;
        QTest::newRow("a FIFO is not replaced") << "fifo" << EINVAL;
        QTest::newRow("missing folder") << "missing folder" << ENOENT;
        QTest::newRow("read-only file") << "read-only file" << EACCES;
    }
    // kept.txt exists in every row: as a bystander, as the false parent folder of "under file", or
    // as the read-only target itself.
    void failureLeavesOldFile() {
        QFETCH(QString, obstacle);
        QFETCH(int, error);
        // A file with no write bit is refused for root too.
        const std::string original = "old content\r\n";
        fixture::Write(root_ / "kept.txt", original);
        fs::path path = root_ / "target";
        if (obstacle == "folder") {
            QVERIFY(fs::create_directory(path));
        } else if (obstacle == "under file") {
            path = root_ / "kept.txt" / "inner";
        } else if (obstacle == "loop") {
            // The link names itself, so resolving it never ends and the system reports ELOOP.
            fs::create_symlink("target", path);
        } else if (obstacle == "fifo") {
            // Nothing reads this FIFO, so an ordinary blocking open for writing would hang here
            // instead of returning an error.
            QCOMPARE(::mkfifo(path.c_str(), 0644), 0);
        } else if (obstacle == "missing folder") {
            path = root_ / "nowhere" / "file.txt";
        } else {
            path = root_ / "kept.txt";
            ::chmod(path.c_str(), 0444);
        }
        // Taken once the obstacle is in place, so the later comparison shows both a leftover
        // temporary file and an obstacle that was removed.
        const auto before = fixture::Names(root_);
        QCOMPARE(ReplaceFile(path, Noise(1 << 16)), error);
        QCOMPARE(fixture::Names(root_), before);
        QCOMPARE(fixture::Read(root_ / "kept.txt"), original);
    }

    // A folder the user may not write to takes no temporary file: the file
    // is rewritten in place once a copy of its old bytes is in the state
    // folder, and that copy is gone afterwards.  Without a state folder to
    // keep it in, nothing is written.  Root writes into the folder anyway.
    void folderNotWritable_data() {
        QTest::addColumn<bool>("stateFolder");
        QTest::addColumn<int>("error");
        QTest::newRow("rewritten in place after a copy") << true << 0;
        QTest::newRow("no state folder for the copy, left alone") << false << kNoRecoveryCopy;
    }
    void folderNotWritable() {
        QFETCH(bool, stateFolder);
        QFETCH(int, error);
        // Only the failing row is skipped: root can create the temporary file in the folder, needs
        // no recovery copy and would get 0. The other row expects 0 either way.
        if (fixture::IsRoot() && error != 0)
            QSKIP("running as root: permission bits do not stop root from writing into a folder");
        QTemporaryDir state;
        QVERIFY(state.isValid());
        // In the failing row a regular file stands where a parent folder is needed, so the state
        // folder cannot be created beneath it.
        const fs::path stateHome = stateFolder ? fixture::Root(state) / "state" : fixture::Root(state) / "file" / "state";
        if (!stateFolder)
            fixture::Write(fixture::Root(state) / "file", "a file where the state folder's parent would be");
        const QByteArray savedState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(stateHome.native()));
        const std::string original = "old content\r\n", replacement = Noise(1 << 16);
        const fs::path path = root_ / "kept.txt";
        fixture::Write(path, original);
        // Done after kept.txt is written, since 0555 forbids creating entries. Reading and listing
        // still work, and the file itself stays writable.
        QCOMPARE(::chmod(root_.c_str(), 0555), 0);
        const int got = ReplaceFile(path, replacement);
        // Restored before the checks, so that a failing one cannot leave later tests with a state
        // folder that is already deleted.
        qputenv("XDG_STATE_HOME", savedState);
        QCOMPARE(got, error);
        QCOMPARE(fixture::Names(root_), std::vector<std::string>{"kept.txt"});
        QVERIFY(fixture::Read(path) == (error == 0 ? replacement : original));
        // Names gives an empty list for a missing folder too, so this also holds when no recovery
        // folder was ever made.
        QCOMPARE(fixture::Names(stateHome / "talver" / "recovery"), std::vector<std::string>{});
    }

    // A write cut short by a full disk must not commit what was written.
    void fullDiskLeavesOldFile_data() {
        // Both sizes exceed the 192 KiB disk, of which the original file already takes 8 KiB: 1
        // MiB is far over, 200 KiB only slightly.
        QTest::addColumn<std::size_t>("size");
        QTest::newRow("first write already short") << std::size_t(1 << 20);
        QTest::newRow("just over the free room") << std::size_t(200 << 10);
    }
    void fullDiskLeavesOldFile() {
        QFETCH(std::size_t, size);
        if (!fixture::IsRoot())
            QSKIP("mounting a small tmpfs to fill needs root");
        const SmallDisk disk(root_ / "disk", "size=192k");
        // Without the mount the write would go to the surrounding disk and could succeed.
        if (!disk.mounted)
            QSKIP("this system refuses to mount a tmpfs here");
        const fs::path file = disk.where / "kept.txt";
        const std::string original = Noise(8 << 10);
        fixture::Write(file, original);
        QCOMPARE(ReplaceFile(file, Noise(size)), ENOSPC);
        QVERIFY(fixture::Read(file) == original);
        QCOMPARE(fixture::Names(disk.where), std::vector<std::string>{"kept.txt"});

        try {
            // The same full disk through the caller that raises an Error instead of returning a
            // number. Each 'ж' takes two bytes in UTF-8, so 200 Ki characters become 400 KiB.
            SaveTextFile(QString(int(size), QChar(u'ж')), "UTF-8", file);
            // QFAIL records the failure and returns; it throws nothing that the handler below
            // could catch.
            QFAIL("SaveTextFile succeeded on a full disk");
        } catch (const Error& failure) {
            QCOMPARE(failure.number(), 3004);
            QCOMPARE(failure.description(), "Не удалось записать файл '" + QString::fromStdString(file.native()) +
                                                "': нет места на диске; файл на диске не изменён");
        }
        QVERIFY(fixture::Read(file) == original);
        QCOMPARE(fixture::Names(disk.where), std::vector<std::string>{"kept.txt"});
    }

private:
    QTemporaryDir dir_;
    fs::path root_;
};

// Starts a QCoreApplication only, so the tests run without a display.
QTEST_GUILESS_MAIN(AtomicReplaceTest)
#include "test_atomic_replace.moc"
