// The batch without the window: the guard's verdicts, the reasons a failed
// file carries, the grouped run's order, its second names, dry run, force
// and kept times, and the report's texts.

#include "journal_fixture.h"

#include "encoding/error.h"
#include "files/batch/batch_report.h"
#include "files/text/charset_files.h"
#include "files/failure/failure_text.h"
#include "files/detect/file_guard.h"
#include "support/raised_error.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace talver;
using namespace journal_fixture;
namespace fs = std::filesystem;

namespace {

// Runs the guard, the in-place recoding and whole batches over real files, and compares verdicts,
// outcomes, bytes and report texts with values written by hand or made by iconv. Tests with a
// _data() partner take their rows from its table; the others build their own files and settings.
// RunBatch returns the outcomes in a vector, which the tests index by the place of a file in the
// list. The constants are indexes into kEncodings, so they must change together with its order.
constexpr int kCp1251 = 0, kCp866 = 1, kKoi8 = 2, kUtf8 = 4;

// Keeps nothing, and meddles with the file at the moment its old content
// is asked for: after it was read, before anything takes its place.
class Meddling final : public OldContentKeeper {
public:
    explicit Meddling(std::function<void()> meddle) : meddle_(std::move(meddle)) {}
    // Returns success with a token of 0, so that a failure of the recoding can come from nothing
    // but what the callback did to the file.
    int Keep(const OldContent&, std::uint64_t& token) override {
        meddle_();
        token = 0;
        return 0;
    }
    void Dropped(std::uint64_t) override {}
    int Sync() override { return 0; }

private:
    std::function<void()> meddle_;
};

}  // namespace

// Lets the verdict travel in a QVariant, which addColumn and QFETCH rely on. It has to stand
// outside any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(talver::GuardVerdict)

class TestBatchRun : public QObject, private TestFolders {
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row too, so a row never finds the files or the journal
    // of the row before it.
    void init() { QVERIFY(OpenFolders()); }
    void cleanup() { CloseFolders(); }

    void guardVerdicts_data();
    void guardVerdicts();
    void guardReadsUnderTheLinkRuleAndNeverBlocks();

    void failureReasons_data();
    void failureReasons();
    void changedMeanwhileIsNamed();

    void outcomesKeepTheOrderOfTheFiles();
    void aSecondNameIsNotRecodedTwice();
    void dryRunDecidesAndWritesNothing();
    void forceAndDetectedSource();
    void keepTimeKeepsTheModificationTime();

    void outcomeTexts_data();
    void outcomeTexts();
    void summaryAndPlurals();
};

// Named sources and kDetectedSource go through the same table, so that rows with the same bytes
// show what asking for detection changes. The "used" column holds -1 where the file is not text in
// a single-byte encoding or UTF-8, as with the PNG and UTF-16.
void TestBatchRun::guardVerdicts_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");
    QTest::addColumn<GuardVerdict>("verdict");
    QTest::addColumn<int>("used");     // the source to use
    QTest::addColumn<QString>("text");

    const QByteArray cp1251 = QByteArray::fromStdString(In("CP1251", kText));
    const QByteArray koi8 = QByteArray::fromStdString(In("KOI8-R", kText));
    const QByteArray utf8 = QByteArray::fromStdString(kText);
    QTest::newRow("Windows-1251 read as Windows-1251") << cp1251 << kCp1251 << kKoi8 << GuardVerdict::Fits << kCp1251
                                                       << "Похоже на Windows-1251 (уверенность 100 %)";
    // ASCII bytes are the same in both encodings, so there is nothing to contradict the source
    // asked for and it is kept, here CP866.
    QTest::newRow("only ASCII fits any pair") << QByteArray("plain text\n") << kCp866 << kUtf8 << GuardVerdict::Fits
                                              << kCp866 << "Только ASCII";
    QTest::newRow("KOI8-R read as Windows-1251") << koi8 << kCp1251 << kUtf8 << GuardVerdict::LooksLikeOther << kCp1251
                                                 << "похоже на KOI8-R (уверенность 100 %), а не на Windows-1251";
    // The text differs from the source asked for and also matches the target. The match with the
    // target wins: the verdict is AlreadyInTarget, not LooksLikeOther, while the source in the
    // result stays the one asked for.
    QTest::newRow("KOI8-R already in the KOI8-R target") << koi8 << kCp1251 << kKoi8 << GuardVerdict::AlreadyInTarget
                                                         << kCp1251 << "уже в KOI8-R (уверенность 100 %)";
    QTest::newRow("UTF-8 run again to UTF-8") << utf8 << kCp1251 << kUtf8 << GuardVerdict::AlreadyInTarget << kCp1251
                                              << "уже в UTF-8";
    QTest::newRow("UTF-8 with a mark") << "\xef\xbb\xbf" + utf8 << kCp866 << kUtf8 << GuardVerdict::AlreadyInTarget
                                       << kCp866 << "уже в UTF-8";
    QTest::newRow("UTF-8 read as Windows-1251 to KOI8-R") << utf8 << kCp1251 << kKoi8 << GuardVerdict::LooksLikeOther
                                                          << kCp1251 << "текст в UTF-8, а не в Windows-1251";
    QTest::newRow("Windows-1251 read as UTF-8") << cp1251 << kUtf8 << kKoi8 << GuardVerdict::LooksLikeOther << kUtf8
                                                << "похоже на Windows-1251 (уверенность 100 %), а не на UTF-8";
    // The length of 16 is given because the literal has zero bytes in it; without it the array
    // would end at the first of them, after 8 bytes.
    QTest::newRow("a PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << kCp1251 << kUtf8
                           << GuardVerdict::Binary << -1 << "двоичный файл, не текст";
    QTest::newRow("auto finds KOI8-R") << koi8 << kDetectedSource << kUtf8 << GuardVerdict::Fits << kKoi8
                                       << "Похоже на KOI8-R (уверенность 100 %)";
    // With detection, ASCII gives no hint of an encoding, so the source falls back to
    // Windows-1251.
    QTest::newRow("auto reads ASCII as Windows-1251") << QByteArray("abc\n") << kDetectedSource << kKoi8
                                                      << GuardVerdict::Fits << kCp1251 << "Только ASCII";
    // UTF-8 to UTF-8 is AlreadyInTarget when another source is named, but Fits when the source is
    // detected: source and target are then both UTF-8, and the text says so.
    QTest::newRow("auto finds UTF-8") << utf8 << kDetectedSource << kUtf8 << GuardVerdict::Fits << kUtf8
                                      << "Уже в UTF-8";
    // The literal is split after \xE9 because the "a" that follows is a hex digit and would be
    // taken into the escape.
    const QByteArray french("Le r\xE9sum\xE9 de la premi\xE8re s\xE9" "ance est pr\xEAt.\n");
    QTest::newRow("Latin-1 French is not Russian in the source asked")
        << french << kCp1251 << kUtf8 << GuardVerdict::NotRussian << kCp1251
        << "не похоже на русский текст ни в одной из пяти кодировок";
    // Unlike binary and UTF-16 content, text that is not Russian still carries a source,
    // Windows-1251, even though none was named.
    QTest::newRow("Latin-1 French is not Russian in any detected source")
        << french << kDetectedSource << kUtf8 << GuardVerdict::NotRussian << kCp1251
        << "не похоже на русский текст ни в одной из пяти кодировок";
    // iconv writes no byte-order mark for UTF-16LE, so this row has to be recognised from its
    // content; the big-endian row below gets its mark by hand.
    const QByteArray utf16 = QByteArray::fromStdString(In("UTF-16LE", kText));
    QTest::newRow("UTF-16 is none of the five") << utf16 << kCp1251 << kUtf8 << GuardVerdict::WideText << -1
                                                << "текст в UTF-16 LE, а не в одной из пяти кодировок";
    QTest::newRow("auto on UTF-16") << "\xfe\xff" + QByteArray::fromStdString(In("UTF-16BE", kText))
                                    << kDetectedSource << kUtf8 << GuardVerdict::WideText << -1
                                    << "текст в UTF-16 BE, а не в одной из пяти кодировок";
    // "только так": CP866 bytes that are valid UTF-8 as well.
    const QByteArray cp866 = QByteArray::fromStdString(In("CP866", "Это только так, список уже готов.\n"));
    QTest::newRow("CP866 valid as UTF-8 fits CP866") << cp866 << kCp866 << kUtf8 << GuardVerdict::Fits << kCp866
                                                     << "Похоже на CP866 (уверенность 100 %)";
    QTest::newRow("auto finds CP866 valid as UTF-8") << cp866 << kDetectedSource << kUtf8 << GuardVerdict::Fits
                                                     << kCp866 << "Похоже на CP866 (уверенность 100 %)";
    QTest::newRow("auto on a PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << kDetectedSource << kUtf8
                                   << GuardVerdict::Binary << -1 << "двоичный файл, не текст";
}

void TestBatchRun::guardVerdicts() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(GuardVerdict, verdict);
    QFETCH(int, used);
    QFETCH(QString, text);
    // toStdString() keeps embedded zero bytes, so the PNG and UTF-16 rows reach the disk whole.
    const GuardResult result = GuardFile(file("f.txt", bytes.toStdString()), source, target);
    QCOMPARE(result.verdict, verdict);
    QCOMPARE(result.source, used);
    QCOMPARE(GuardText(result), text);
    // The same verdict from the sample alone.
    QCOMPARE(GuardSample(std::string_view(bytes.constData(), std::size_t(bytes.size())), source, target).verdict,
             verdict);
}

void TestBatchRun::guardReadsUnderTheLinkRuleAndNeverBlocks() {
    // Nobody writes to this pipe, so a plain blocking open for reading would wait for ever. A
    // guard that lost its protection would show up here as a test that hangs.
    const fs::path fifo = root_ / "pipe";
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    const GuardResult onFifo = GuardFile(fifo, kCp1251, kKoi8);
    QCOMPARE(onFifo.verdict, GuardVerdict::Unreadable);
    QCOMPARE(GuardText(onFifo), Reason(EINVAL));
    // The folder itself is passed as if it were a file: opening a directory for reading can
    // succeed, yet the answer has to be EISDIR.
    QCOMPARE(GuardText(GuardFile(root_, kCp1251, kKoi8)), Reason(EISDIR));
    QCOMPARE(GuardText(GuardFile(root_ / "missing.txt", kCp1251, kKoi8)), Reason(ENOENT));
    // Giving a link to another user takes root's rights. The checks above have already run by this
    // point, so skipping loses the link part alone.
    if (!fixture::IsRoot())
        QSKIP("a link of another user needs root");
    // Another user's link to root's file is not followed by root's batch.
    const fs::path target = file("root.txt", In("CP1251", kText));
    const fs::path link = root_ / "planted.txt";
    QCOMPARE(::symlink(target.c_str(), link.c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it and hand over root.txt,
    // leaving no foreign link to test.
    QCOMPARE(::lchown(link.c_str(), 1234, 1234), 0);
    const GuardResult planted = GuardFile(link, kCp1251, kKoi8);
    QCOMPARE(planted.verdict, GuardVerdict::Unreadable);
    QCOMPARE(planted.error, kForeignLink);
}

// The reason of each failure, as the list's tooltip and a report line show
// it: short, without the file's name, with the line and column.
void TestBatchRun::failureReasons_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a character KOI8-R lacks, on line 2")
        << QByteArray("\xd1\xf2\xf0\xee\xea\xe0\r\n\xed\xee\xec\xe5\xf0 \xb9 \xe4\xe2\xe0") << kCp1251 << kKoi8 << 0644
        << "символ «№» (U+2116), строка 2, столбец 7, нельзя записать в KOI8-R";
    QTest::newRow("a byte UTF-8 does not have") << QByteArray("abcd\x98z") << kUtf8 << kCp1251 << 0644
                                                << "неверный байт 0x98 для UTF-8, строка 1, столбец 5";
    // The mark takes no column: "a" is 1, "b" is 2 and the unfinished D0 is 3. The literal is
    // split so that "ab" is not read as part of the \xbf escape.
    QTest::newRow("the column counts after a byte-order mark")
        << QByteArray("\xef\xbb\xbf" "ab\xd0") << kUtf8 << kCp1251 << 0644 << "неверный байт 0xD0 для UTF-8, строка 1, столбец 3";
    // Replacing a file by rename needs rights on its folder only, so the refusal has to come from
    // looking at the file's own mode.
    QTest::newRow("a read-only file") << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2") << kCp1251 << kKoi8 << 0444
                                      << "нет права записи в файл";
}

void TestBatchRun::failureReasons() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, mode);
    QFETCH(QString, reason);
    const fs::path path = file("файл.txt", bytes.toStdString());
    // The mode is set after the content is written, since a file that is already read-only could
    // not be filled by an ordinary user.
    QCOMPARE(::chmod(path.c_str(), mode_t(mode)), 0);
    const std::optional<Error> error =
        Failure([&] { RecodeFileInPlace(path, kEncodings[std::size_t(from)], kEncodings[std::size_t(to)]); });
    // QVERIFY returns from the test when no error was raised, which keeps the lines below from
    // reading an empty optional.
    QVERIFY(error);
    QCOMPARE(error->reason(), reason);
    // The file's name belongs to the description, while the reason has to read well next to a name
    // that is already shown.
    QVERIFY(error->description().contains(QStringLiteral("файл.txt")));
    QCOMPARE(QByteArray::fromStdString(fixture::Read(path)), bytes);
    // The batch says the same, and leaves the file as it was.
    BatchSettings settings;
    settings.source = from;
    settings.target = to;
    // Forced, so that the samples reach the recoding and end as Failed; the guard might otherwise
    // skip them for a reason of its own.
    settings.force = true;
    const std::vector<FileOutcome> outcomes = RunBatch({path}, settings);
    QCOMPARE(outcomes.size(), std::size_t(1));
    QCOMPARE(outcomes[0].fate, FileFate::Failed);
    QCOMPARE(outcomes[0].reason, reason);
    QCOMPARE(QByteArray::fromStdString(fixture::Read(path)), bytes);
}

void TestBatchRun::changedMeanwhileIsNamed() {
    const fs::path path = file("f.txt", In("CP1251", kText));
    Meddling appender([&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        // In a lambda these macros return from the lambda alone: a failure is recorded, but the
        // recoding goes on afterwards.
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "!", 1), ssize_t(1));
        ::close(fd);
    });
    const std::optional<Error> error =
        Failure([&] { RecodeFileInPlace(path, kEncodings[kCp1251], kEncodings[kKoi8], {false, &appender}); });
    QVERIFY(error);
    QCOMPARE(error->reason(), QStringLiteral("файл изменился во время перекодировки"));
    // The other writer's "!" has survived and the text is still in Windows-1251, so the new
    // content did not replace the changed file.
    QCOMPARE(fixture::Read(path), In("CP1251", kText) + "!");
}

// Files that wait in a group are told in their order, with what came after
// them held back until the group commits.
void TestBatchRun::outcomesKeepTheOrderOfTheFiles() {
    std::vector<fs::path> files;
    for (int i = 0; i < 10; ++i) {
        // Files 1, 4 and 7 are ASCII and file 3 is KOI8-R. Number 7 meets both conditions, and
        // ASCII is tested first here and in the check below. That leaves six files to recode: 0,
        // 2, 5, 6, 8 and 9.
        const bool ascii = i % 3 == 1, koi8 = i % 4 == 3;
        files.push_back(file("f" + std::to_string(i), ascii ? std::string("ascii\n") : In(koi8 ? "KOI8-R" : "CP1251", kText)));
    }
    BatchSettings settings;
    settings.source = kCp1251;
    settings.target = kUtf8;
    // Smaller than the six files to recode, so one group cannot hold them all, and unchanged and
    // skipped files fall in between.
    settings.groupFiles = 3;
    const std::vector<FileOutcome> outcomes = RunBatch(files, settings);
    QCOMPARE(outcomes.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        QCOMPARE(outcomes[i].path, files[i]);
        const bool ascii = i % 3 == 1, koi8 = i % 4 == 3;
        const FileFate fate = ascii ? FileFate::Unchanged : koi8 ? FileFate::Skipped : FileFate::Recoded;
        QCOMPARE(outcomes[i].fate, fate);
        if (fate == FileFate::Recoded) {
            QCOMPARE(fixture::Read(files[i]), kText);
            // Cyrillic letters take one byte in Windows-1251 and two in UTF-8, so the two sizes
            // differ and swapping them would be noticed.
            QCOMPARE(outcomes[i].sizeBefore, std::uint64_t(In("CP1251", kText).size()));
            QCOMPARE(outcomes[i].sizeAfter, std::uint64_t(kText.size()));
        }
    }
    // No temporary file may stay in the folder once the run has finished.
    for (const std::string& name : fixture::Names(root_))
        QVERIFY2(name.find(".talver-tmp-") == std::string::npos, name.c_str());
}

// Two names of one file, a hard link and a symbolic link, in one batch and
// in one group: the file is re-encoded once.
void TestBatchRun::aSecondNameIsNotRecodedTwice() {
    const fs::path path = file("f.txt", In("CP1251", kText));
    // The link's target is relative and is resolved from the folder of the link, which is also
    // where f.txt lies.
    QCOMPARE(::symlink("f.txt", (root_ / "link.txt").c_str()), 0);
    // With groups of 1 the two names fall into different groups, with 64 they share one; the
    // second name has to be recognised either way.
    for (const std::size_t group : {std::size_t(1), std::size_t(64)}) {
        // Puts the Windows-1251 text back, as the pass before left the file in CP866.
        fixture::Write(path, In("CP1251", kText));
        BatchSettings settings;
        settings.source = kCp1251;
        settings.target = kCp866;
        // Without force the guard could stop the second name for being in CP866 already. Forced,
        // it can be left unchanged only by being known as the same file; recoding it again would
        // garble the text.
        settings.force = true;
        settings.groupFiles = group;
        const std::vector<FileOutcome> outcomes = RunBatch({path, root_ / "link.txt"}, settings);
        QCOMPARE(outcomes.size(), std::size_t(2));
        QCOMPARE(outcomes[0].fate, FileFate::Recoded);
        QCOMPARE(outcomes[1].fate, FileFate::Unchanged);
        QVERIFY(outcomes[1].reason.contains(QStringLiteral("тот же файл")));
        QCOMPARE(fixture::Read(path), In("CP866", kText));
    }
}

void TestBatchRun::dryRunDecidesAndWritesNothing() {
    const fs::path good = file("good.txt", In("CP1251", kText));
    const fs::path bad = file("bad.txt", In("CP1251", "№ " + kText));
    const fs::path other = file("other.txt", In("KOI8-R", kText));
    const fs::path locked = file("locked.txt", In("CP1251", kText));
    QCOMPARE(::chmod(locked.c_str(), 0444), 0);
    const std::vector<fs::path> files{good, bad, other, locked};
    // The inode is kept along with the time because a file replaced by rename could have its old
    // time restored, but would still be a different inode.
    std::vector<std::pair<ino_t, timespec>> before;
    for (const fs::path& path : files)
        before.emplace_back(InodeOf(path), MtimeOf(path));
    BatchSettings settings;
    settings.source = kCp1251;
    settings.target = kKoi8;
    settings.dryRun = true;
    const std::vector<FileOutcome> outcomes = RunBatch(files, settings, false);
    QCOMPARE(outcomes.size(), files.size());
    QCOMPARE(outcomes[0].fate, FileFate::Recoded);
    // The size is worked out by really converting the text, though nothing is written; both
    // encodings use one byte for each of these characters.
    QCOMPARE(outcomes[0].sizeAfter, std::uint64_t(In("KOI8-R", kText).size()));
    QCOMPARE(outcomes[1].fate, FileFate::Failed);
    QCOMPARE(outcomes[1].reason, QStringLiteral("символ «№» (U+2116), строка 1, столбец 1, нельзя записать в KOI8-R"));
    QCOMPARE(outcomes[2].fate, FileFate::Skipped);
    // A dry run has to foresee a missing write permission as well as characters that cannot be
    // converted.
    QCOMPARE(outcomes[3].fate, FileFate::Failed);
    QCOMPARE(outcomes[3].reason, QStringLiteral("нет права записи в файл"));
    for (const FileOutcome& outcome : outcomes)
        QVERIFY(outcome.planned);
    QVERIFY(OutcomeText(outcomes[0]).startsWith(QStringLiteral("будет перекодирован из Windows-1251 в KOI8-R")));
    for (std::size_t i = 0; i < files.size(); ++i) {
        QCOMPARE(InodeOf(files[i]), before[i].first);
        // The comparison of timespec comes from journal_fixture and is visible in this file, but
        // not inside the templates of QCOMPARE, so QVERIFY is used.
        QVERIFY(MtimeOf(files[i]) == before[i].second);
    }
    QCOMPARE(fixture::Read(good), In("CP1251", kText));
    // The state folder belongs to this test alone, so anything found in the journal would have
    // been put there by this run.
    QVERIFY(!fs::exists(state_->journal()) || fixture::Names(state_->journal()).empty());
}

void TestBatchRun::forceAndDetectedSource() {
    const fs::path koi8 = file("koi8.txt", In("KOI8-R", kText));
    const fs::path cp866 = file("dos.txt", In("CP866", kText));
    const fs::path png = file("image.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    BatchSettings settings;
    settings.source = kDetectedSource;
    settings.target = kUtf8;
    std::vector<FileOutcome> outcomes = RunBatch({koi8, cp866, png}, settings);
    // With detection asked for, the outcome carries the encoding that was found, not
    // kDetectedSource.
    QCOMPARE(outcomes[0].from, kKoi8);
    QCOMPARE(outcomes[1].from, kCp866);
    QCOMPARE(outcomes[2].fate, FileFate::Skipped);
    QCOMPARE(fixture::Read(koi8), kText);
    QCOMPARE(fixture::Read(cp866), kText);
    // Forced, a file that is not text still has no source to detect.
    settings.force = true;
    // Without force the same PNG was Skipped above; now it has to be Failed, so that a forced run
    // does not pass over it as a mere skip.
    outcomes = RunBatch({png}, settings);
    QCOMPARE(outcomes[0].fate, FileFate::Failed);
    // With a named source, forced, the guard is not asked.
    settings.source = kCp1251;
    const fs::path utf8 = file("utf8.txt", kText);
    outcomes = RunBatch({utf8}, settings);
    QCOMPARE(outcomes[0].fate, FileFate::Recoded);
    // Forced past "уже в UTF-8": the bytes read as Windows-1251, as asked.
    QCOMPARE(fixture::Read(utf8), oracle::Convert("CP1251", "UTF-8", kText).bytes);
}

void TestBatchRun::keepTimeKeepsTheModificationTime() {
    const fs::path kept = file("kept.txt", In("CP1251", kText));
    const fs::path fresh = file("fresh.txt", In("CP1251", kText));
    // The nanoseconds are not zero, so a time restored to whole seconds would fail the exact
    // comparison below.
    SetMtime(kept, 1000000000, 123456789);
    SetMtime(fresh, 1000000000, 123456789);
    BatchSettings settings;
    settings.source = kCp1251;
    settings.target = kKoi8;
    settings.keepModified = true;
    RunBatch({kept}, settings);
    settings.keepModified = false;
    RunBatch({fresh}, settings);
    // Shows that the file really was rewritten; otherwise its old time would prove nothing.
    QCOMPARE(fixture::Read(kept), In("KOI8-R", kText));
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument
    // in two.
    QVERIFY((MtimeOf(kept) == timespec{1000000000, 123456789}));
    // The moment of writing is not known exactly, so it is enough that the time is later than the
    // one set.
    QVERIFY(MtimeOf(fresh).tv_sec > 1000000000);
}

// The fate travels as an int because, unlike GuardVerdict, FileFate is not declared as a metatype
// here. The rows share the encodings and sizes that outcomeTexts() fills in.
void TestBatchRun::outcomeTexts_data() {
    QTest::addColumn<int>("fate");
    QTest::addColumn<bool>("planned");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("text");

    QTest::newRow("re-encoded") << int(FileFate::Recoded) << false << QString()
                                << "перекодирован из Windows-1251 в UTF-8, 22 → 41 байт";
    QTest::newRow("to be re-encoded") << int(FileFate::Recoded) << true << QString()
                                      << "будет перекодирован из Windows-1251 в UTF-8, 22 → 41 байт";
    // An unchanged file is described by the target encoding and one size, the size after.
    QTest::newRow("unchanged") << int(FileFate::Unchanged) << false << QString()
                               << "без изменений: в UTF-8 это те же 41 байт";
    QTest::newRow("skipped") << int(FileFate::Skipped) << false << "двоичный файл, не текст"
                             << "пропущен: двоичный файл, не текст";
    QTest::newRow("to be skipped") << int(FileFate::Skipped) << true << "двоичный файл, не текст"
                                   << "будет пропущен: двоичный файл, не текст";
    QTest::newRow("failed") << int(FileFate::Failed) << false << "нет права записи в файл"
                            << "не перекодирован: нет права записи в файл";
    // The restored text names the outcome's "to" encoding, here UTF-8, as the one the file is in
    // again.
    QTest::newRow("restored") << int(FileFate::Restored) << false << QString()
                              << "восстановлен: снова в UTF-8, 22 → 41 байт";
    QTest::newRow("left alone") << int(FileFate::LeftAlone) << false << "изменён после перекодировки"
                                << "оставлен как есть: изменён после перекодировки";
}

void TestBatchRun::outcomeTexts() {
    QFETCH(int, fate);
    QFETCH(bool, planned);
    QFETCH(QString, reason);
    QFETCH(QString, text);
    FileOutcome outcome;
    outcome.path = "/tmp/\xf0\xd2\xc9\xd7\xc5\xd4.txt";  // a KOI8-R name, shown as Windows-1251
    outcome.fate = FileFate(fate);
    outcome.from = kCp1251;
    outcome.to = kUtf8;
    outcome.sizeBefore = 22;
    outcome.sizeAfter = 41;
    outcome.reason = reason;
    outcome.planned = planned;
    QCOMPARE(OutcomeText(outcome), text);
    // A report line is the path in display form, a colon and the same text, so the KOI8-R name
    // goes through the Windows-1251 reading here.
    QCOMPARE(OutcomeLine(outcome), QStringLiteral("/tmp/рТЙЧЕФ.txt: ") + text);
}

void TestBatchRun::summaryAndPlurals() {
    QCOMPARE(BytesText(1), QStringLiteral("1 байт"));
    QCOMPARE(BytesText(3), QStringLiteral("3 байта"));
    // Russian plurals follow the last digit except from 11 to 14: 12 takes "байт", while 22 takes
    // "байта" as 3 does.
    QCOMPARE(BytesText(12), QStringLiteral("12 байт"));
    QCOMPARE(BytesText(22), QStringLiteral("22 байта"));
    OutcomeCounts counts;
    // The number of recoded files is shown even when it is 0, while the other counts are left out
    // at zero.
    QCOMPARE(SummaryText(counts), QStringLiteral("Перекодировано: 0"));
    counts.recoded = 3;
    counts.skipped = 2;
    counts.failed = 1;
    QCOMPARE(SummaryText(counts), QStringLiteral("Перекодировано: 3, пропущено: 2, не перекодировано: 1"));
    QVERIFY(!counts.complete());
    OutcomeCounts undo;
    undo.restored = 5;
    undo.leftAlone = 1;
    // Once files were restored, the summary opens with their number and drops the "Перекодировано:
    // 0" that an ordinary run shows.
    QCOMPARE(SummaryText(undo), QStringLiteral("Восстановлено: 5, оставлено как есть: 1"));
    FileOutcome one;
    one.path = "/a";
    one.fate = FileFate::Skipped;
    one.reason = "двоичный файл, не текст";
    // The report counts the outcomes itself and ends its last line with a newline too.
    QCOMPARE(ReportText({one}), QStringLiteral("/a: пропущен: двоичный файл, не текст\nПерекодировано: 0, пропущено: 1\n"));
}

// The guiless main creates no GUI application, so the suite runs without a display.
QTEST_GUILESS_MAIN(TestBatchRun)
#include "test_batch_run.moc"
