// `talver recode` and `talver undo` killed with SIGKILL at random moments.
// After every kill, once interrupted in-place rewrites are settled as the
// next start settles them, each file (under each of its names) holds its old
// bytes or its new ones; the journal is consistent, every record's old bytes
// whole in its pack; and every file that holds its new bytes has its old
// ones in the journal.  An undo run to its end then gives every file its old
// bytes back: what a kill left is restorable.

#include "files/rewrite/atomic_replace.h"
#include "files/journal/journal.h"
#include "files/state/recovery.h"

#include "proof_fixture.h"
#include "support/temp_files.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <thread>

using namespace talver;
namespace fs = std::filesystem;

namespace {

constexpr int kWindows1251 = 0;
constexpr int kKoi8R = 2;
constexpr int kFiles = 240;
constexpr int kKills = 20;  // of each: during batches, during undos
constexpr unsigned kSeed = 20261223;

struct Sample {
    fs::path path;
    fs::path otherName;  // a second hard link: the file is rewritten in place
    std::string original, converted;
    QByteArray originalSha;
};

// Mostly small files, a few of some hundred KiB and two of a few MiB.
std::size_t SizeOf(int i, std::mt19937& random) {
    if (i % 120 == 7)
        return (2u << 20) + random() % (1u << 20);
    if (i % 23 == 3)
        return (64u << 10) + random() % (256u << 10);
    return 200 + random() % (8u << 10);
}

// The program as a child of its own, its output thrown away; the window's
// batch (proof_batch_child) when the first argument is kWindowBatch.
const std::string kWindowBatch = "<window batch>";
pid_t Start(const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const bool window = !arguments.empty() && arguments.front() == kWindowBatch;
    std::vector<std::string> all{window ? PROOF_BATCH_CHILD : TALVER_PROGRAM};
    all.insert(all.end(), arguments.begin() + (window ? 1 : 0), arguments.end());
    const pid_t pid = proof::Spawn(std::move(all), actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int RunToEnd(const std::vector<std::string>& arguments) {
    const pid_t pid = Start(arguments);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The temporary file of a replace for `name`.
bool IsTempFileOf(const std::string& leftover, const std::string& name) {
    const std::string stem = "." + name + std::string(kTempFileMarker);
    return leftover.size() == stem.size() + 6 && leftover.compare(0, stem.size(), stem) == 0;
}

}  // namespace

class JournalKillsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedBatchesAreRestorable();
    void killedUndosAreFinishedByTheNext();
    void killedWindowBatchesAreRestorable();

private:
    // Every check after a kill; false, with a warning, at the first fault.
    bool Check(int& converted);
    void PutBack();
    // Kills `arguments` at a random moment before `span` (microseconds,
    // shrunk when the child ends first); true when the kill landed.
    bool KillDuring(const std::vector<std::string>& arguments, std::int64_t& span);
    std::int64_t Time(const std::vector<std::string>& arguments, int& status);

    QTemporaryDir dir_;
    fs::path root_, journal_;
    std::vector<Sample> samples_;
    std::mt19937 random_{kSeed};
};

void JournalKillsTest::initTestCase() {
    QVERIFY(dir_.isValid());
    const fs::path base = fixture::Root(dir_);
    ::setenv("HOME", (base / "home").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (base / "home" / "state").c_str(), 1);
    journal_ = base / "home" / "state" / "talver" / "journal";
    root_ = base / "files";
    // Outside the folder the batch searches: the file is reached by its
    // first name only.
    const fs::path others = base / "other names";
    fs::create_directories(others);
    std::mt19937 random(kSeed);
    for (int i = 0; i < kFiles; ++i) {
        const fs::path folder = root_ / ("папка " + std::to_string(i % 6));
        fs::create_directories(folder);
        Sample sample;
        sample.path = folder / ("текст " + std::to_string(i) + ".txt");
        const std::string text = proof::RussianText(random, SizeOf(i, random));
        sample.original = proof::InCharset(text, kWindows1251);
        sample.converted = proof::InCharset(text, kKoi8R);
        sample.originalSha = QCryptographicHash::hash(QByteArray::fromStdString(sample.original),
                                                      QCryptographicHash::Sha256);
        fixture::Write(sample.path, sample.original);
        if (i % 11 == 5) {
            sample.otherName = others / sample.path.filename();
            QCOMPARE(::link(sample.path.c_str(), sample.otherName.c_str()), 0);
        }
        samples_.push_back(std::move(sample));
    }
}

bool JournalKillsTest::Check(int& converted) {
    // As the next start does: interrupted in-place rewrites are settled.
    const RecoveryReport recovery = RecoverInterruptedRewrites();
    if (!recovery.unrestored.empty()) {
        qWarning("an interrupted rewrite could not be settled: %s", recovery.unrestored.front().file.c_str());
        return false;
    }
    // The journal: every record's old bytes whole, and for each file the
    // hashes of the old bytes it holds.
    std::vector<JournalBatch> batches;
    if (ListJournal(batches) != 0) {
        qWarning("the journal cannot be listed");
        return false;
    }
    std::map<std::string, std::set<QByteArray>> kept;
    for (const JournalBatch& batch : batches) {
        const int pack = ::open((journal_ / (batch.id + ".pack")).c_str(), O_RDONLY | O_CLOEXEC);
        if (pack < 0) {
            qWarning("batch %s has records and no pack", batch.id.c_str());
            return false;
        }
        for (const JournalEntry& entry : batch.index.entries) {
            if (!EntryIntact(pack, entry)) {
                ::close(pack);
                qWarning("a record of %s points at old bytes that are not there", entry.record.path.c_str());
                return false;
            }
            kept[entry.record.path].insert(entry.record.oldSha256);
        }
        ::close(pack);
    }
    converted = 0;
    for (const Sample& sample : samples_) {
        const std::string now = fixture::Read(sample.path);
        if (now != sample.original && now != sample.converted) {
            qWarning("%s is neither its old bytes (%zu) nor its new ones: %zu bytes", sample.path.c_str(),
                     sample.original.size(), now.size());
            return false;
        }
        if (!sample.otherName.empty() && fixture::Read(sample.otherName) != now) {
            qWarning("%s and its other name differ", sample.path.c_str());
            return false;
        }
        if (now == sample.converted && sample.converted != sample.original) {
            ++converted;
            if (!kept[sample.path.native()].count(sample.originalSha)) {
                qWarning("%s holds its new bytes and the journal not its old ones", sample.path.c_str());
                return false;
            }
        }
    }
    // Nothing else beside the files: the next start removed what a kill
    // left of our temporary files.
    std::map<fs::path, std::set<std::string>> names;
    for (const Sample& sample : samples_) {
        names[sample.path.parent_path()].insert(sample.path.filename().native());
        if (!sample.otherName.empty())
            names[sample.otherName.parent_path()].insert(sample.otherName.filename().native());
    }
    for (const auto& [folder, expected] : names) {
        for (const std::string& name : fixture::Names(folder)) {
            if (expected.count(name) || fs::is_directory(folder / name))
                continue;
            const bool ours =
                std::any_of(expected.begin(), expected.end(), [&](const std::string& file) { return IsTempFileOf(name, file); });
            qWarning("%s left after the next start: %s", ours ? "a temporary file of ours" : "a stray name",
                     (folder / name).c_str());
            return false;
        }
    }
    return true;
}

void JournalKillsTest::PutBack() {
    for (const Sample& sample : samples_)
        if (fixture::Read(sample.path) != sample.original)
            fixture::Write(sample.path, sample.original);
    fs::remove_all(journal_);
}

std::int64_t JournalKillsTest::Time(const std::vector<std::string>& arguments, int& status) {
    const auto started = std::chrono::steady_clock::now();
    status = RunToEnd(arguments);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
}

bool JournalKillsTest::KillDuring(const std::vector<std::string>& arguments, std::int64_t& span) {
    const pid_t pid = Start(arguments);
    if (pid < 0)
        return false;
    const auto delay = std::chrono::microseconds(random_() % std::uint64_t(span));
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const bool landed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // One that ended first took less than the delay.
    if (!landed)
        span = std::max<std::int64_t>(1000, delay.count());
    return landed;
}

// --force: the letters of the fixture's text are random, which the guard
// would take for no Russian at all.
const std::vector<std::string> kRecode = {"recode", "-f", "cp1251", "-t", "koi8-r", "-r", "--mask", "*.txt", "--force"};

void JournalKillsTest::killedBatchesAreRestorable() {
    std::vector<std::string> recode = kRecode;
    recode.push_back(root_.native());
    int status = 0, converted = 0;
    std::int64_t span = Time(recode, status);
    QCOMPARE(status, 0);
    QVERIFY(Check(converted));
    QVERIFY2(converted > kFiles * 9 / 10, qPrintable(QString::number(converted)));
    QCOMPARE(RunToEnd({"undo"}), 0);
    QVERIFY(Check(converted));
    QCOMPARE(converted, 0);
    PutBack();
    qInfo("seed %u, %d files, a whole batch takes %lld ms", kSeed, kFiles, static_cast<long long>(span / 1000));

    int kills = 0, convertedInAll = 0;
    for (int attempt = 0; kills < kKills; ++attempt) {
        QVERIFY2(attempt < 4 * kKills, "too few kills landed while the batch ran");
        const bool landed = KillDuring(recode, span);
        QVERIFY(Check(converted));
        convertedInAll += converted;
        // Whatever the kill left, the undo takes back.
        const int undo = RunToEnd({"undo"});
        QVERIFY2(undo == 0 || (undo == 1 && converted == 0), qPrintable(QString::number(undo)));
        int left = 0;
        QVERIFY(Check(left));
        QCOMPARE(left, 0);
        PutBack();
        kills += landed;
    }
    qInfo("%d kills during batches, %d files converted and taken back in all", kills, convertedInAll);
}

void JournalKillsTest::killedUndosAreFinishedByTheNext() {
    std::vector<std::string> recode = kRecode;
    recode.push_back(root_.native());
    int status = 0, converted = 0;
    QCOMPARE(RunToEnd(recode), 0);
    std::int64_t span = Time({"undo"}, status);
    QCOMPARE(status, 0);
    PutBack();
    qInfo("an undo of %d files takes %lld ms", kFiles, static_cast<long long>(span / 1000));

    int kills = 0, restoredInAll = 0;
    for (int attempt = 0; kills < kKills; ++attempt) {
        QVERIFY2(attempt < 4 * kKills, "too few kills landed while the undo ran");
        QCOMPARE(RunToEnd(recode), 0);
        QVERIFY(Check(converted));
        const int before = converted;
        const bool landed = KillDuring({"undo"}, span);
        QVERIFY(Check(converted));
        restoredInAll += before - converted;
        // A killed undo left its batch to be taken back, and the next one
        // ends it; one that had marked it (or ended) left nothing to take
        // back.
        const int leftConverted = converted;
        const int again = RunToEnd({"undo"});
        QVERIFY2(again == 0 || (again == 1 && leftConverted == 0), qPrintable(QString::number(again)));
        QVERIFY(Check(converted));
        QCOMPARE(converted, 0);
        PutBack();
        kills += landed;
    }
    qInfo("%d kills during undos, %d files restored before a kill in all", kills, restoredInAll);
}

// The window's batch (the real window in a child process), killed as the
// command line's is: what a kill left, the next start and an undo take back.
void JournalKillsTest::killedWindowBatchesAreRestorable() {
    constexpr int kWindowKills = 10;
    const fs::path list = root_.parent_path() / "window list";
    {
        std::ofstream out(list, std::ios::binary);
        for (const Sample& sample : samples_)
            out << sample.path.native() << '\0';
    }
    // The letters are random: the guard's question is answered "all".
    const std::vector<std::string> batch{kWindowBatch, list.native(), std::to_string(kWindows1251),
                                         std::to_string(kKoi8R)};
    int status = 0, converted = 0;
    std::int64_t span = Time(batch, status);
    QCOMPARE(status, 0);
    QVERIFY(Check(converted));
    QVERIFY2(converted > kFiles * 9 / 10, qPrintable(QString::number(converted)));
    QCOMPARE(RunToEnd({"undo"}), 0);
    QVERIFY(Check(converted));
    QCOMPARE(converted, 0);
    PutBack();
    int kills = 0;
    for (int attempt = 0; kills < kWindowKills; ++attempt) {
        QVERIFY2(attempt < 4 * kWindowKills, "too few kills landed while the window's batch ran");
        const bool landed = KillDuring(batch, span);
        QVERIFY(Check(converted));
        const int undo = RunToEnd({"undo"});
        QVERIFY2(undo == 0 || (undo == 1 && converted == 0), qPrintable(QString::number(undo)));
        int left = 0;
        QVERIFY(Check(left));
        QCOMPARE(left, 0);
        PutBack();
        kills += landed;
    }
    qInfo("%d kills during the window's batches", kills);
}

QTEST_GUILESS_MAIN(JournalKillsTest)
#include "test_journal_kills.moc"
