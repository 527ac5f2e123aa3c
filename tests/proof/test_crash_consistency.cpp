// The real batch, in a child process, killed with SIGKILL at random moments:
// after every kill each file is byte for byte either its original or its
// whole re-encoded form, and the only other names are the replace's own
// temporary files, each beside the file it was for.

#include "files/rewrite/atomic_replace.h"

#include "proof_fixture.h"
#include "support/temp_files.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <thread>

using namespace talver;
namespace fs = std::filesystem;

namespace {

// Charset numbers as proof::InCharset takes them and as the child gets them, in decimal on its
// command line: the first is the charset the batch reads, the second the one it writes. Both hold
// one byte a character, so a file's old and new forms have the same length and only a comparison
// of the bytes tells them apart.
constexpr int kWindows1251 = 0;
constexpr int kKoi8R = 2;
constexpr int kFolders = 8;
constexpr int kFiles = 520;
// Counts only the kills that hit a running batch; one that came too late is made up by a further
// attempt.
constexpr int kKills = 24;
// Fixes the file contents and the sequence of random draws. The moments of the kills still differ
// from run to run, as each draw is taken modulo a measured batch time.
constexpr unsigned kSeed = 20261222;

// What one file may hold after a kill, kept in memory so that the check does not depend on
// anything the batch can touch. The mode is also the upper limit for the permissions of a
// temporary file left beside it.
struct Sample {
    fs::path path;
    std::string original;
    std::string converted;
    mode_t mode;
};

// Mostly small files, a few of some hundred KiB and a few of a few MiB:
// 0 bytes to 4 MiB, about 40 MiB in all.
std::size_t SizeOf(int i, std::mt19937& random) {
    // The first test that matches decides, so the order matters for numbers that fit several. For
    // the 520 files this gives 6 empty ones (0, 100, ... 500), 8 of 2 MiB to just under 4 MiB (1,
    // 66, ... 456), 31 of 64 KiB to just under 512 KiB, and 475 below 16 KiB.
    if (i % 100 == 0)
        return 0;
    if (i % 65 == 1)
        return (2u << 20) + random() % (2u << 20);
    if (i % 17 == 2)
        return (64u << 10) + random() % (448u << 10);
    return random() % (16u << 10);
}

// The temporary file of ReplaceFile for `name`: "." + name + marker + six
// letters or digits.
bool IsTempFileOf(const std::string& leftover, const std::string& name) {
    const std::string stem = "." + name + std::string(kTempFileMarker);
    // The length is compared first: it makes the step back by six characters below valid and
    // leaves exactly those six after the stem. Since the whole name is part of the stem, a
    // leftover of "текст 10.txt" is not taken for one of "текст 1.txt".
    if (leftover.size() != stem.size() + 6 || leftover.compare(0, stem.size(), stem) != 0)
        return false;
    // The cast is needed because isalnum is undefined for negative values, and a byte of a Russian
    // name in UTF-8 is negative where char is signed.
    return std::all_of(leftover.end() - 6, leftover.end(), [](char c) { return std::isalnum((unsigned char)c); });
}

// A started process and the read end of the pipe on its standard output. Whoever calls Start must
// reap the one and close the other. The default pid of -1 means that nothing was started, which
// the tests catch with pid > 0.
struct Child {
    pid_t pid = -1;
    int output = -1;
};

// The child, run through `prefix` (setpriv and env for another user) when
// given.
Child Start(const std::vector<std::string>& arguments, const fs::path& workingFolder,
            const std::vector<std::string>& prefix = {}) {
    int pipeFds[2];
    // With O_CLOEXEC the child inherits neither pipe descriptor as such. It keeps only the copy
    // that dup2 makes as its standard output, which does not carry the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // The child starts in a folder of the test's choosing, so a file written under a relative path
    // lands there and not in the folder the test was started from.
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    // The prefix goes first because its programs each run the rest of the line: setpriv changes
    // the user, env sets the variables, and then the batch child gets its own arguments.
    std::vector<std::string> all = prefix;
    all.push_back(PROOF_BATCH_CHILD);
    all.insert(all.end(), arguments.begin(), arguments.end());
    Child child;
    child.pid = proof::Spawn(std::move(all), actions);
    // The parent's write end must be closed as well, just below. While it stays open, the pipe
    // never reports its end, and Output would wait for ever after the child has gone.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    child.output = pipeFds[0];
    return child;
}

// The plain batch of the first test: the files of the list from Windows-1251 to KOI8-R, run as the
// user of the test itself.
Child Start(const fs::path& list, const fs::path& workingFolder) {
    return Start({list.native(), std::to_string(kWindows1251), std::to_string(kKoi8R)}, workingFolder);
}

// Everything the child writes until it ends.
std::string Output(const Child& child) {
    // Reading up to the end of the pipe comes before waitpid in the caller: a child with more to
    // say than the pipe holds would block on its write, and waiting for it first would never
    // return.
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(child.output, buffer, sizeof buffer)) > 0;)
        said.append(buffer, std::size_t(got));
    return said;
}

// Waits for the child's "recoding" line: the window is up and the click is
// next.  False when the child ends or says nothing for a long time.
bool WaitUntilRecoding(const Child& child) {
    // The text is gathered over several reads, since one read may end in the middle of the awaited
    // line.
    std::string said;
    while (said.find("recoding\n") == std::string::npos) {
        pollfd ready{child.output, POLLIN, 0};
        // The minute is the limit for each silence, not for the whole wait: any output starts it
        // anew.
        if (::poll(&ready, 1, 60000) <= 0)
            return false;
        char buffer[256];
        const ssize_t got = ::read(child.output, buffer, sizeof buffer);
        // Zero is the end of the pipe: the child has ended without reaching the click.
        if (got <= 0)
            return false;
        said.append(buffer, std::size_t(got));
    }
    return true;
}

}  // namespace

// Each test first times one undisturbed batch and checks that it converts every file. It then
// repeats a cycle: start a batch, wait for its "recoding" line, sleep for a random part of the
// measured time, kill it, check the files and put the originals back. The last step is what lets
// the next batch start from the same state. Both tests write below one temporary folder, but the
// second makes its own files in a subfolder and does not use the samples or the list of the first.
class CrashConsistencyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedBatchLeavesEveryFileWholeOrConverted();
    void killedInPlaceBatchIsWholeConvertedOrRestored();

private:
    bool restore();
    fs::path root_;
    fs::path list_;
    fs::path workingFolder_;
    QTemporaryDir dir_;
    // Filled once in initTestCase and only read afterwards; restore() takes from it both the
    // expected bytes and the originals it writes back.
    std::vector<Sample> samples_;
};

void CrashConsistencyTest::initTestCase() {
    QVERIFY(dir_.isValid());
    const fs::path base = fs::path(dir_.path().toStdString());
    root_ = base / "files";
    workingFolder_ = base / "cwd";
    list_ = base / "list";
    fs::create_directories(workingFolder_);
    std::mt19937 random(kSeed);
    std::string listBytes;
    // The number modulo 8 picks the folder, so each gets 65 files: file 9, for example, goes to
    // "folder 1".
    for (int i = 0; i < kFiles; ++i) {
        const fs::path folder = root_ / ("folder " + std::to_string(i % kFolders));
        fs::create_directories(folder);
        Sample sample;
        sample.path = folder / ("текст " + std::to_string(i) + ".txt");
        const std::string text = proof::RussianText(random, SizeOf(i, random));
        sample.original = proof::InCharset(text, kWindows1251);
        sample.converted = proof::InCharset(text, kKoi8R);
        // Most private: a leftover must not show them to anyone else.
        sample.mode = i % 4 == 0 ? 0644 : 0600;
        fixture::Write(sample.path, sample.original);
        // Set explicitly because the mode of a newly written file depends on the umask, while
        // restore() compares leftovers with exactly this mode.
        QCOMPARE(::chmod(sample.path.c_str(), sample.mode), 0);
        // A zero byte ends each path: it is the one byte a path cannot contain, while these names
        // have spaces in them.
        listBytes += sample.path.native() + '\0';
        samples_.push_back(std::move(sample));
    }
    fixture::Write(list_, listBytes);
}

// Checks every file and leftover, removes the leftovers and puts the
// originals back.
bool CrashConsistencyTest::restore() {
    // The expected names by folder, so that a temporary file is matched only against files of the
    // folder it lies in. One left in another folder counts as a stray name.
    std::map<fs::path, std::map<std::string, mode_t>> names;
    for (const Sample& sample : samples_)
        names[sample.path.parent_path()][sample.path.filename().native()] = sample.mode;
    for (const auto& [folder, expected] : names) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().native();
            if (expected.count(name))
                continue;
            const auto file = std::find_if(expected.begin(), expected.end(),
                                           [&](const auto& file) { return IsTempFileOf(name, file.first); });
            if (file == expected.end()) {
                qWarning("a stray name: %s", entry.path().c_str());
                return false;
            }
            struct stat info;
            // The mask keeps the permissions the leftover has beyond its file's. A 0644 leftover
            // of a 0600 file gives 0044 and fails; a 0600 leftover of a 0644 file gives 0 and
            // passes. lstat looks at the entry itself, even if it were a link.
            if (::lstat(entry.path().c_str(), &info) != 0 || (info.st_mode & 0777 & ~file->second) != 0) {
                qWarning("%s is open to more than its file (%o): %o", entry.path().c_str(), file->second,
                         info.st_mode & 0777);
                return false;
            }
            fs::remove(entry.path());
        }
    }
    if (!proof::Tree(workingFolder_).empty()) {
        qWarning("the batch left something in its working folder");
        return false;
    }
    for (const Sample& sample : samples_) {
        if (!fs::is_regular_file(sample.path)) {
            qWarning("%s is gone", sample.path.c_str());
            return false;
        }
        const std::string now = fixture::Read(sample.path);
        // An empty file passes here in either case, as both its forms are empty.
        if (now == sample.original)
            continue;
        if (now != sample.converted) {
            qWarning("%s is neither its original (%zu bytes) nor its converted form: %zu bytes", sample.path.c_str(),
                     sample.original.size(), now.size());
            return false;
        }
        fixture::Write(sample.path, sample.original);
    }
    return true;
}

void CrashConsistencyTest::killedBatchLeavesEveryFileWholeOrConverted() {
    // One whole run first: every file converted, and how long a batch takes.
    Child whole = Start(list_, workingFolder_);
    QVERIFY(whole.pid > 0);
    QVERIFY(WaitUntilRecoding(whole));
    // The clock starts at the "recoding" line, the same point from which the kills are delayed, so
    // the time the child takes to start is in neither figure.
    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    QCOMPARE(::waitpid(whole.pid, &status, 0), whole.pid);
    const auto batchTime = std::chrono::steady_clock::now() - started;
    ::close(whole.output);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the uninterrupted batch left files in the list");
    for (const Sample& sample : samples_)
        QVERIFY2(fixture::Read(sample.path) == sample.converted, sample.path.c_str());
    QVERIFY(restore());
    auto span = std::chrono::duration_cast<std::chrono::microseconds>(batchTime).count();
    qInfo("seed %u, %d files, a whole batch takes %lld ms", kSeed, kFiles, static_cast<long long>(span / 1000));

    std::mt19937 random(kSeed);
    int kills = 0, leftovers = 0;
    // A kill that comes after the batch has ended is tried again, within a
    // shorter span: the first batch may have run on a busier machine than
    // the later ones.  Not without end, though.
    for (int attempt = 0; kills < kKills; ++attempt) {
        // Allows 8 * 24 = 192 attempts for the 24 kills.
        QVERIFY2(attempt < 8 * kKills, "too few kills landed while the batch ran");
        Child child = Start(list_, workingFolder_);
        QVERIFY(child.pid > 0);
        QVERIFY(WaitUntilRecoding(child));
        const auto delay = std::chrono::microseconds(random() % std::uint64_t(span));
        std::this_thread::sleep_for(delay);
        ::kill(child.pid, SIGKILL);
        QCOMPARE(::waitpid(child.pid, &status, 0), child.pid);
        ::close(child.output);
        // A child that ended by itself stays a zombie until it is reaped, so the signal still
        // finds its pid but changes nothing. Only the wait status tells whether the kill ended it.
        const bool landed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        int converted = 0, temps = 0;
        // Empty files, and any whose bytes are the same in both charsets, are left out, as nothing
        // shows whether the batch had reached them. The counting must come before restore(), which
        // removes the leftovers and undoes the conversions.
        for (const Sample& sample : samples_)
            converted += fixture::Read(sample.path) == sample.converted && !sample.original.empty() &&
                         sample.original != sample.converted;
        for (const auto& name : proof::Tree(root_))
            temps += name.find(kTempFileMarker) != std::string::npos;
        qInfo("kill after %lld ms: %s, %d files converted, %d temporary files left",
              static_cast<long long>(delay.count() / 1000), landed ? "killed" : "had ended", converted, temps);
        // A batch that ended first took less than the delay: one timed on a
        // loaded machine may have looked far longer than the batches to come.
        if (!landed)
            span = std::max<std::int64_t>(1000, delay.count());
        leftovers += temps;
        QVERIFY(restore());
        kills += landed;
        // Together with the step above, a late kill shortens the span twice: a delay of 300 ms
        // that missed sets it to 300 ms and then to 200 ms. It never goes below 1000 microseconds,
        // which also keeps the modulo for the next delay away from zero.
        if (!landed)
            span = std::max<decltype(span)>(span * 2 / 3, 1000);
    }
    qInfo("%d kills, %d temporary files left beside their files in all", kills, leftovers);
}

// Files a new file cannot stand in for are rewritten in place after a copy
// of their old bytes is kept: files of another user that the batch's user
// may write through their group, and files with a second hard link.  The
// batch runs as that user (setpriv); after each kill the program is started
// again as it, and then every file, under each of its names, is its old
// bytes or its whole new bytes, and nothing is left in the recovery folder.
void CrashConsistencyTest::killedInPlaceBatchIsWholeConvertedOrRestored() {
    // Giving files to other users and starting the child as one of them both need root's rights.
    if (::geteuid() != 0)
        QSKIP("playing two other users needs root");
    // Bare numbers are enough, as chown and setpriv take ids that have no account. The two users
    // share only the group.
    constexpr uid_t kOwner = 1234, kRunner = 1235;
    constexpr gid_t kGroup = 2000;
    constexpr int kInPlaceFiles = 40;
    constexpr int kInPlaceKills = 20;
    const fs::path base = fs::path(dir_.path().toStdString()) / "in place";
    const fs::path foreign = base / "foreign", linked = base / "linked", others = base / "linked" / "other names";
    const fs::path home = base / "home", cwd = base / "cwd", list = base / "list";
    for (const fs::path& folder : {foreign, others, home, cwd})
        fs::create_directories(folder);
    // QTemporaryDir makes its folder accessible to its owner alone; without this the runner could
    // not reach anything below it.
    QCOMPARE(::chmod(dir_.path().toLocal8Bit().constData(), 0755), 0);
    QCOMPARE(::chown(foreign.c_str(), kOwner, kGroup), 0);
    // The group may enter this folder but not write to it, so the runner cannot create a temporary
    // file beside these files. It can only write to the files themselves, through their 0660 mode.
    QCOMPARE(::chmod(foreign.c_str(), 0755), 0);
    for (const fs::path& folder : {linked, others, home, cwd})
        QCOMPARE(::chown(folder.c_str(), kRunner, kGroup), 0);
    QCOMPARE(::chmod(home.c_str(), 0700), 0);
    // The state folder is set along with the user, because setpriv leaves the environment as it
    // is. It also fixes where the check below looks for the recovery folder. Clearing the groups
    // drops those of root, so that the shared group alone gives access.
    const std::vector<std::string> asRunner = {
        "/usr/bin/setpriv", "--reuid=" + std::to_string(kRunner), "--regid=" + std::to_string(kGroup),
        "--clear-groups", "/usr/bin/env", "HOME=" + home.native(), "XDG_STATE_HOME=" + (home / "state").native()};

    struct InPlace {
        fs::path path, otherName;
        std::string original, converted;
    };
    std::vector<InPlace> files;
    std::mt19937 random(kSeed + 1);
    std::string listBytes;
    for (int i = 0; i < kInPlaceFiles; ++i) {
        InPlace file;
        // Odd numbers are the runner's own files with a second name, even ones belong to the other
        // user: 20 of each.
        const bool hardLinked = i % 2 == 1;
        file.path = (hardLinked ? linked : foreign) / ("файл " + std::to_string(i) + ".txt");
        const std::string text = proof::RussianText(random, (256u << 10) + random() % (2u << 20));
        file.original = proof::InCharset(text, kWindows1251);
        file.converted = proof::InCharset(text, kKoi8R);
        fixture::Write(file.path, file.original);
        if (hardLinked) {
            file.otherName = others / file.path.filename();
            QCOMPARE(::link(file.path.c_str(), file.otherName.c_str()), 0);
            // Owner and mode belong to the inode, so setting them through one name sets them for
            // the other too.
            QCOMPARE(::chown(file.path.c_str(), kRunner, kGroup), 0);
            QCOMPARE(::chmod(file.path.c_str(), 0600), 0);
        } else {
            QCOMPARE(::chown(file.path.c_str(), kOwner, kGroup), 0);
            QCOMPARE(::chmod(file.path.c_str(), 0660), 0);
        }
        listBytes += file.path.native() + '\0';
        files.push_back(std::move(file));
    }
    fixture::Write(list, listBytes);
    QCOMPARE(::chmod(list.c_str(), 0644), 0);

    // The inode, owner and group before the first batch. A rewrite in place keeps all three,
    // whereas a new file moved over the old name would have another inode.
    struct stat before[kInPlaceFiles];
    for (int i = 0; i < kInPlaceFiles; ++i)
        QCOMPARE(::stat(files[std::size_t(i)].path.c_str(), &before[i]), 0);
    const auto check = [&](int& converted) {
        converted = 0;
        for (int i = 0; i < kInPlaceFiles; ++i) {
            const InPlace& file = files[std::size_t(i)];
            struct stat now;
            if (::stat(file.path.c_str(), &now) != 0 || now.st_ino != before[i].st_ino ||
                now.st_uid != before[i].st_uid || now.st_gid != before[i].st_gid) {
                qWarning("%s is not the file it was (inode, owner or group)", file.path.c_str());
                return false;
            }
            const std::string bytes = fixture::Read(file.path);
            if (bytes != file.original && bytes != file.converted) {
                qWarning("%s is neither its old nor its new bytes", file.path.c_str());
                return false;
            }
            // Equal bytes under both names show that the rewrite reached the file they share and
            // did not split it in two.
            if (!file.otherName.empty() && fixture::Read(file.otherName) != bytes) {
                qWarning("%s and its other name differ", file.path.c_str());
                return false;
            }
            converted += bytes == file.converted;
        }
        const std::vector<std::string> left = proof::Tree(home / "state" / "talver" / "recovery");
        if (!left.empty()) {
            qWarning("the recovery folder still holds %s", left.front().c_str());
            return false;
        }
        return true;
    };
    const auto putBack = [&] {
        for (const InPlace& file : files) {
            // The file is emptied and written again under its own inode. Replacing it would break
            // the link to its second name and fail the inode comparison in the next check.
            const int fd = ::open(file.path.c_str(), O_WRONLY | O_TRUNC);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, file.original.data(), file.original.size()), ssize_t(file.original.size()));
            ::close(fd);
        }
    };

    Child whole = Start({list.native(), std::to_string(kWindows1251), std::to_string(kKoi8R)}, cwd, asRunner);
    QVERIFY(whole.pid > 0);
    QVERIFY(WaitUntilRecoding(whole));
    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    QCOMPARE(::waitpid(whole.pid, &status, 0), whole.pid);
    auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    ::close(whole.output);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the uninterrupted batch left files in the list");
    int converted = 0;
    QVERIFY(check(converted));
    // Shows that the undisturbed batch converts both kinds of file; without it, a batch that
    // skipped them would pass every later check, as old bytes are allowed there.
    QCOMPARE(converted, kInPlaceFiles);
    putBack();
    qInfo("%d files in place, a whole batch takes %lld ms", kInPlaceFiles, static_cast<long long>(span / 1000));

    int kills = 0, restoredInAll = 0;
    for (int attempt = 0; kills < kInPlaceKills; ++attempt) {
        QVERIFY2(attempt < 8 * kInPlaceKills, "too few kills landed while the batch ran");
        Child child = Start({list.native(), std::to_string(kWindows1251), std::to_string(kKoi8R)}, cwd, asRunner);
        QVERIFY(child.pid > 0);
        QVERIFY(WaitUntilRecoding(child));
        const auto delay = std::chrono::microseconds(random() % std::uint64_t(span));
        std::this_thread::sleep_for(delay);
        ::kill(child.pid, SIGKILL);
        QCOMPARE(::waitpid(child.pid, &status, 0), child.pid);
        ::close(child.output);
        const bool landed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (!landed)
            span = std::max<std::int64_t>(1000, delay.count());
        // Has to be counted before the next start, which is expected to leave this folder empty.
        const std::size_t leftBehind = proof::Tree(home / "state" / "talver" / "recovery").size();

        // The start that repairs: it runs as the same user with the same state folder, so it finds
        // what the killed batch left. The files are checked only after it has ended, since right
        // after the kill one may be half written.
        Child next = Start({"--start-up"}, cwd, asRunner);
        QVERIFY(next.pid > 0);
        const std::string said = Output(next);
        QCOMPARE(::waitpid(next.pid, &status, 0), next.pid);
        ::close(next.output);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, said.c_str());
        // The count of restored files is read from the digits after this phrase, and atoi stops at
        // the first other character. Output without the phrase adds nothing to the total.
        const std::size_t number = said.find("прерванной перекодировки: ");
        if (number != std::string::npos)
            restoredInAll += std::atoi(said.c_str() + number + std::strlen("прерванной перекодировки: "));
        QVERIFY(check(converted));
        qInfo("%s, %zu recovery files left; %d files converted; %s", landed ? "killed" : "had ended", leftBehind,
              converted, said.c_str());
        // Done after late kills as well, because a batch that ended by itself has converted the
        // files.
        putBack();
        kills += landed;
        if (!landed)
            span = std::max<decltype(span)>(span * 2 / 3, 1000);
    }
    qInfo("%d kills, %d files restored at the next start in all", kills, restoredInAll);
}

// Supplies a main() that runs the slots without a GUI application in this process. The moc file is
// included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(CrashConsistencyTest)
#include "test_crash_consistency.moc"
