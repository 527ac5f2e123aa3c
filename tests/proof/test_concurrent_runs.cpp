// Several runs of the program of one user at once, each a real process: a
// start while another run rewrites a file in place, two batches over one
// tree, the window's batch beside `talver recode`, an undo while a batch
// runs, and another writer during an in-place rewrite.  Whatever runs
// beside it, each file ends with its old bytes or its whole new ones, never
// encoded twice, and each line a run prints is true.

#include "files/state/state_folder.h"

#include "proof_fixture.h"
#include "support/process.h"
#include "support/russian_samples.h"
#include "support/temp_files.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

using namespace talver;
namespace fs = std::filesystem;

namespace {

constexpr int kWindows1251 = 0;
constexpr int kUtf8 = 4;

// Real Russian prose of about `size` bytes (the guard reads it as
// Windows-1251 with confidence), numbered so that no two files are alike.
std::string Prose(std::size_t size, int number) {
    std::string text = std::to_string(number) + ". ";
    while (text.size() < size)
        text += fixture::kRussianSentence;
    return text;
}

int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++count;
    return count;
}

// Waits for a name ending in `suffix` to be moved into `folder` (a record
// written: its temporary name renamed), or for `done`; true when it came.
bool WaitForMovedIn(int inotify, const std::string& suffix, const std::atomic<bool>& done) {
    alignas(inotify_event) char buffer[8192];
    while (!done) {
        pollfd ready{inotify, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0)
            continue;
        const ssize_t got = ::read(inotify, buffer, sizeof buffer);
        for (char* at = buffer; got > 0 && at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            const std::string name = event->len ? event->name : "";
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
            at += sizeof(inotify_event) + event->len;
        }
    }
    return false;
}

}  // namespace

class ConcurrentRunsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void aStartLeavesARunningRewriteAlone_data();
    void aStartLeavesARunningRewriteAlone();
    void twoBatchesEncodeEachFileOnce_data();
    void twoBatchesEncodeEachFileOnce();
    void theWindowsBatchBesideRecode();
    void undoRefusesARunningBatch();
    void undoBesideRecodeOfTheSameTree();
    void anotherWriterDuringAnInPlaceRewrite_data();
    void anotherWriterDuringAnInPlaceRewrite();

private:
    fixture::ProcessResult Talver(const std::vector<std::string>& arguments) const {
        return fixture::RunProcess(TALVER_PROGRAM, arguments);
    }
    fs::path RecoveryFolder() const { return home_ / "state" / "talver" / "recovery"; }
    // `count` files of Russian text in Windows-1251 under `folder`, with a
    // second name each under `links` when given; their UTF-8 text.
    std::vector<std::string> MakeFiles(const fs::path& folder, int count, const fs::path& links = {});

    QTemporaryDir dir_;
    fs::path base_, home_, root_;
    std::mt19937 random_{20261225};
};

void ConcurrentRunsTest::initTestCase() {
    QVERIFY(dir_.isValid());
    base_ = fixture::Root(dir_);
    home_ = base_ / "home";
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home_ / "state").c_str(), 1);
}

void ConcurrentRunsTest::init() {
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(base_))
        fs::remove_all(entry.path(), ignored);
    root_ = base_ / "files";
    fs::create_directories(root_);
    UniqueFd recovery;
    QCOMPARE(OpenStateFolder("recovery", true, recovery), 0);
}

std::vector<std::string> ConcurrentRunsTest::MakeFiles(const fs::path& folder, int count, const fs::path& links) {
    fs::create_directories(folder);
    if (!links.empty())
        fs::create_directories(links);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        texts.push_back(Prose(100 + random_() % 400, i));
        const fs::path file = folder / (std::to_string(i) + ".txt");
        fixture::Write(file, proof::InCharset(texts.back(), kWindows1251));
        if (!links.empty())
            fs::create_hard_link(file, links / (std::to_string(i) + ".txt"));
    }
    return texts;
}

// A start (a batch of its own, the list of the journal, the window) comes
// while a first run rewrites a large hard-linked file in place, timed by the
// first run's recovery record: it leaves that record to its owner, and the
// file ends whole and converted.
void ConcurrentRunsTest::aStartLeavesARunningRewriteAlone_data() {
    QTest::addColumn<QString>("second");
    QTest::newRow("talver recode of another file") << "recode";
    QTest::newRow("talver undo --list") << "undo";
    QTest::newRow("the window's start") << "window";
}

void ConcurrentRunsTest::aStartLeavesARunningRewriteAlone() {
    QFETCH(QString, second);
    const std::string text = Prose(32u << 20, 0);
    const fs::path big = root_ / "big.txt", other = root_ / "other.txt";
    fixture::Write(big, proof::InCharset(text, kWindows1251));
    fs::create_hard_link(big, base_ / "big second name.txt");
    fixture::Write(other, proof::InCharset("Другой файл", kWindows1251));

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    const UniqueFd watching(watch);
    QVERIFY(::inotify_add_watch(watch, RecoveryFolder().c_str(), IN_MOVED_TO) >= 0);

    std::atomic<bool> firstDone{false};
    fixture::ProcessResult first;
    std::thread running([&] {
        first = Talver({"recode", "-f", "cp1251", "-t", "utf8", "--no-undo", big.native()});
        firstDone = true;
    });
    const bool recordSeen = WaitForMovedIn(watch, ".record", firstDone);
    fixture::ProcessResult start;
    if (second == "recode")
        start = Talver({"recode", "-f", "cp1251", "-t", "utf8", "--no-undo", other.native()});
    else if (second == "undo")
        start = Talver({"undo", "--list"});
    else
        start = fixture::RunProcess(PROOF_BATCH_CHILD, {"--start-up"});
    running.join();
    if (!recordSeen)
        QSKIP("the first run ended before its recovery record could be seen: this machine is too fast for the file");
    QCOMPARE(first.status, 0);
    QVERIFY2(Count(first.out, ": перекодирован из Windows-1251 в UTF-8") == 1, first.out.c_str());
    QVERIFY2(start.err.find("прервана") == std::string::npos, start.err.c_str());
    QVERIFY2(start.out.find("Восстановлено") == std::string::npos, start.out.c_str());
    QVERIFY(fixture::Read(big) == text);
    QVERIFY(fixture::Read(base_ / "big second name.txt") == text);
    QVERIFY(fixture::Names(RecoveryFolder()).empty());
}

// Two `talver recode` over the same 3,000 files at once, in rounds: each
// file is encoded once, and by one of them only (the other says why not).
// With a second name for each file, both rewrite in place.
void ConcurrentRunsTest::twoBatchesEncodeEachFileOnce_data() {
    QTest::addColumn<bool>("hardLinked");
    QTest::newRow("files with one name (replaced)") << false;
    QTest::newRow("files with a second name (in place)") << true;
}

void ConcurrentRunsTest::twoBatchesEncodeEachFileOnce() {
    QFETCH(bool, hardLinked);
    constexpr int kFiles = 3000, kRounds = 2;
    for (int round = 0; round < kRounds; ++round) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        fs::remove_all(base_ / "links", ignored);
        const std::vector<std::string> texts = MakeFiles(root_, kFiles, hardLinked ? base_ / "links" : fs::path());
        fixture::ProcessResult one, two;
        const std::vector<std::string> batch{"recode", "-f", "cp1251", "-t", "utf8", "-r", root_.native()};
        std::thread first([&] { one = Talver(batch); });
        two = Talver(batch);
        first.join();
        int wrong = 0;
        for (int i = 0; i < kFiles; ++i)
            wrong += fixture::Read(root_ / (std::to_string(i) + ".txt")) != texts[std::size_t(i)];
        QVERIFY2(wrong == 0, (one.out.substr(0, 2000) + one.err.substr(0, 2000)).c_str());
        const std::string recoded = ": перекодирован из Windows-1251 в UTF-8";
        QCOMPARE(Count(one.out, recoded) + Count(two.out, recoded), kFiles);
        std::string failed;
        for (const std::string* out : {&one.out, &two.out})
            for (std::size_t at = 0, end; (end = out->find('\n', at)) != std::string::npos; at = end + 1)
                // A run whose file the other replaced first says so, truly.
                if (const std::string line = out->substr(at, end - at);
                    line.find(": не перекодирован") != std::string::npos &&
                    !line.ends_with(": не перекодирован: файл изменился во время перекодировки"))
                    failed += line + "\n";
        QVERIFY2(failed.empty(), failed.c_str());
        if (hardLinked)
            for (int i = 0; i < kFiles; i += 97)
                QVERIFY(fixture::Read(base_ / "links" / (std::to_string(i) + ".txt")) == texts[std::size_t(i)]);
        QVERIFY(fixture::Names(RecoveryFolder()).empty());
    }
}

// The window's batch over a list and `talver recode` over the same files at
// once: each file encoded once.
void ConcurrentRunsTest::theWindowsBatchBesideRecode() {
    constexpr int kFiles = 1500;
    const std::vector<std::string> texts = MakeFiles(root_, kFiles);
    const fs::path list = base_ / "list";
    {
        std::ofstream out(list, std::ios::binary);
        for (int i = 0; i < kFiles; ++i)
            out << (root_ / (std::to_string(i) + ".txt")).native() << '\0';
    }
    fixture::ProcessResult window, command;
    std::thread batch([&] {
        window = fixture::RunProcess(PROOF_BATCH_CHILD, {list.native(), std::to_string(kWindows1251),
                                                         std::to_string(kUtf8), "Пропустить их"});
    });
    command = Talver({"recode", "-f", "cp1251", "-t", "utf8", "-r", root_.native()});
    batch.join();
    int wrong = 0;
    for (int i = 0; i < kFiles; ++i)
        wrong += fixture::Read(root_ / (std::to_string(i) + ".txt")) != texts[std::size_t(i)];
    QCOMPARE(wrong, 0);
    const std::size_t leftAt = window.out.rfind("left ");
    QVERIFY2(leftAt != std::string::npos, window.out.c_str());
    const int left = std::atoi(window.out.c_str() + leftAt + 5);
    const int byWindow = kFiles - left;
    std::string shown;
    for (std::size_t at = 0, end; (end = window.out.find('\n', at)) != std::string::npos; at = end + 1)
        if (window.out.compare(at, 22, "entry: Пропущен: уже в") != 0)
            shown += window.out.substr(at, end + 1 - at);
    QVERIFY2(byWindow + Count(command.out, ": перекодирован из Windows-1251 в UTF-8") == kFiles, shown.c_str());
    QCOMPARE(byWindow + Count(command.out, ": перекодирован из Windows-1251 в UTF-8"), kFiles);
    QCOMPARE(Count(command.out, ": не перекодирован"), 0);
}

// While a batch runs (before it has kept a single file, and after), undo
// refuses it and does not take back the batch before it.
void ConcurrentRunsTest::undoRefusesARunningBatch() {
    const fs::path earlier = root_ / "earlier.txt";
    fixture::Write(earlier, proof::InCharset("Раньше", kWindows1251));
    QCOMPARE(Talver({"recode", "-f", "cp1251", "-t", "utf8", earlier.native()}).status, 0);
    // A large file, so that the batch is still at its first file.
    const std::string text = Prose(64u << 20, 0);
    const fs::path big = root_ / "big.txt";
    fixture::Write(big, proof::InCharset(text, kWindows1251));

    const fs::path journal = home_ / "state" / "talver" / "journal";
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    const UniqueFd watching(watch);
    QVERIFY(::inotify_add_watch(watch, journal.c_str(), IN_MOVED_TO) >= 0);
    std::atomic<bool> done{false};
    fixture::ProcessResult batch;
    std::thread running([&] {
        batch = Talver({"recode", "-f", "cp1251", "-t", "utf8", big.native()});
        done = true;
    });
    const bool indexSeen = WaitForMovedIn(watch, ".index", done);
    const fixture::ProcessResult list = Talver({"undo", "--list"});
    const fixture::ProcessResult undo = Talver({"undo"});
    const bool stillRunning = !done;
    running.join();
    if (!indexSeen || !stillRunning)
        QSKIP("the batch ended before the undo could meet it: this machine is too fast for the file");
    QCOMPARE(undo.status, 1);
    QVERIFY2(undo.err.find("ещё идёт") != std::string::npos, undo.err.c_str());
    QVERIFY2(list.out.find(", идёт") != std::string::npos, list.out.c_str());
    QCOMPARE(fixture::Read(earlier), std::string("Раньше"));
    QCOMPARE(batch.status, 0);
    QVERIFY(fixture::Read(big) == text);
}

// `talver undo` and `talver recode -r` over the same tree at once, in
// rounds: the search never takes undo's files on their way into place for
// files of the user's, each file ends as its old bytes or its new ones, no
// temporary file of ours is left, and undo, run until nothing is left to
// take back, brings every file back byte for byte.
void ConcurrentRunsTest::undoBesideRecodeOfTheSameTree() {
    constexpr int kFiles = 600, kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        fs::remove_all(home_ / "state" / "talver" / "journal", ignored);
        const std::vector<std::string> texts = MakeFiles(root_, kFiles);
        std::vector<std::string> old;
        for (int i = 0; i < kFiles; ++i)
            old.push_back(fixture::Read(root_ / (std::to_string(i) + ".txt")));
        const std::vector<std::string> batch{"recode", "-f", "cp1251", "-t", "utf8", "-r", root_.native()};
        QCOMPARE(Talver(batch).status, 0);
        fixture::ProcessResult undo, again;
        std::thread undoing([&] { undo = Talver({"undo"}); });
        again = Talver(batch);
        undoing.join();
        int mixed = 0;
        for (int i = 0; i < kFiles; ++i) {
            const std::string now = fixture::Read(root_ / (std::to_string(i) + ".txt"));
            mixed += now != old[std::size_t(i)] && now != texts[std::size_t(i)];
        }
        QCOMPARE(mixed, 0);
        for (const std::string& name : fixture::Names(root_))
            QVERIFY2(name.find(".talver-tmp-") == std::string::npos, name.c_str());
        // Every batch taken back, the newest first.  A file the first undo
        // met while the second batch held it stays as the first batch made
        // it (an undone batch is not undone again), and that undo said so.
        for (int undos = 0; undos < 4 && Talver({"undo"}).status == 0; ++undos) {
        }
        int notBack = 0;
        for (int i = 0; i < kFiles; ++i) {
            const fs::path file = root_ / (std::to_string(i) + ".txt");
            if (fixture::Read(file) == old[std::size_t(i)])
                continue;
            const std::string line = file.native() + ": ";
            const std::size_t at = undo.out.find(line);
            const std::size_t end = undo.out.find('\n', at);
            notBack += at == std::string::npos ||
                       undo.out.substr(at, end - at).find("файл перекодирует другая копия программы") == std::string::npos;
        }
        QVERIFY2(notBack == 0, (undo.out.substr(0, 1000) + again.out.substr(0, 1000)).c_str());
    }
}

// Another writer cuts the file short or appends to it while it is rewritten
// in place (timed by the new bytes showing at its start): the run says the
// file changed, keeps its old bytes where it says, and leaves the other
// writer's work as it is.  An append shows in the length only where the new
// bytes are fewer than the old (UTF-8 to Windows-1251): where they are more,
// they are written over it, and no check after the writes can tell.
void ConcurrentRunsTest::anotherWriterDuringAnInPlaceRewrite_data() {
    QTest::addColumn<QString>("attack");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("truncated to 1000 bytes") << "truncate" << kWindows1251 << kUtf8;
    QTest::newRow("a line appended") << "append" << kUtf8 << kWindows1251;
}

void ConcurrentRunsTest::anotherWriterDuringAnInPlaceRewrite() {
    QFETCH(QString, attack);
    QFETCH(int, from);
    QFETCH(int, to);
    const std::string text = Prose(32u << 20, 0);
    const std::string old = proof::InCharset(text, from), converted = proof::InCharset(text, to);
    const fs::path big = root_ / "big.txt";
    fixture::Write(big, old);
    fs::create_hard_link(big, base_ / "big second name.txt");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    const UniqueFd watching(watch);
    QVERIFY(::inotify_add_watch(watch, RecoveryFolder().c_str(), IN_MOVED_TO) >= 0);
    std::atomic<bool> done{false};
    fixture::ProcessResult run;
    std::thread running([&] {
        run = Talver({"recode", "-f", proof::kCharsets[from], "-t", proof::kCharsets[to], "--no-undo", big.native()});
        done = true;
    });
    bool writing = WaitForMovedIn(watch, ".record", done);
    // The new bytes at the start of the file: the rewrite is writing.
    const std::size_t head = 4096;
    while (writing && !done) {
        const std::string now = fixture::Read(big).substr(0, head);
        if (now == converted.substr(0, head))
            break;
        writing = now == old.substr(0, head);
    }
    // A writer of its own, as a user's editor or script would be.
    const std::string line = "одна строка\n";
    const fixture::ProcessResult writer =
        attack == "truncate" ? fixture::RunProcess("/usr/bin/truncate", {"-s", "1000", big.native()})
                             : fixture::RunProcess("/bin/sh", {"-c", "printf 'одна строка\\n' >> \"$0\"", big.native()});
    const bool wroteInTime = writing && !done;
    running.join();
    QCOMPARE(writer.status, 0);
    if (!wroteInTime)
        QSKIP("the rewrite ended before the other writer came: this machine is too fast for the file");
    QVERIFY2(run.status == 1, run.out.c_str());
    QVERIFY2(run.out.find(": не перекодирован: файл изменился во время перекодировки; прежнее содержимое сохранено в ") !=
                 std::string::npos,
             run.out.c_str());
    // The old bytes, where the line says.
    const std::size_t named = run.out.find("сохранено в '");
    const std::size_t start = named + std::string("сохранено в '").size(), end = run.out.find('\'', start);
    QVERIFY(named != std::string::npos && end != std::string::npos);
    QVERIFY(fixture::Read(fs::path(run.out.substr(start, end - start))) == old);
    // Nothing for the next start to put back over the other writer's work.
    QVERIFY(fixture::Names(RecoveryFolder()).empty());
    const std::string now = fixture::Read(big);
    if (attack == "append")
        QVERIFY(now.ends_with(line));
}

QTEST_GUILESS_MAIN(ConcurrentRunsTest)
#include "test_concurrent_runs.moc"
