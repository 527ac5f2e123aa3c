// The undo journal and the undo: the old bytes kept before a file is
// replaced, taken back with their times, files changed since left alone, a
// second undo harmless, the cap kept, the disk never filled, a busy batch
// left to its owner, and the index read as a kill or a power cut leave it.

#include "journal_fixture.h"

#include "files/failure/failure_text.h"
#include "files/journal/journal_format.h"
#include "files/batch/undo.h"
#include "files/paths/our_names.h"

#include <QTest>

#include <pwd.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <map>

using namespace talver;
using namespace journal_fixture;
namespace fs = std::filesystem;

namespace {

// The same numbers serve as source and target in the batch settings and as from and to in a
// journal entry.
constexpr int kCp1251 = 0, kKoi8 = 2, kUtf8 = 4;

BatchSettings Pair(int source, int target) {
    BatchSettings settings;
    settings.source = source;
    settings.target = target;
    return settings;
}

// What a file was before the batch, to be compared with what the undo leaves. The mode is the
// whole st_mode, file type included.
struct Before {
    QByteArray sha;
    timespec mtime;
    mode_t mode;
};

// Tests take front() as the newest batch, an order that theCapKeepsTheLastBatches checks. A failed
// listing only warns here, and the caller's own checks then see whatever was gathered.
std::vector<JournalBatch> Batches() {
    std::vector<JournalBatch> batches;
    if (ListJournal(batches) != 0)
        qWarning("the journal could not be listed");
    return batches;
}

// Looking up a fate that no file met adds it with a count of 0, so callers can index the result
// without checking for the key first.
std::map<FileFate, int> Fates(const std::vector<FileOutcome>& outcomes) {
    std::map<FileFate, int> fates;
    for (const FileOutcome& outcome : outcomes)
        ++fates[outcome.fate];
    return fates;
}

// Every record of every batch has its old bytes whole in its pack.
bool Consistent(const fs::path& journal) {
    // A pack that cannot be opened counts as a failure, and a journal without batches passes.
    // Tests that use this therefore check the number of batches or entries as well, or the fates
    // of the files.
    for (const JournalBatch& batch : Batches()) {
        const int pack = ::open((journal / (batch.id + kPackSuffix)).c_str(), O_RDONLY | O_CLOEXEC);
        if (pack < 0)
            return false;
        // The descriptor is closed on both ways out, at the first bad entry and after the last
        // one.
        for (const JournalEntry& entry : batch.index.entries)
            if (!EntryIntact(pack, entry)) {
                ::close(pack);
                return false;
            }
        ::close(pack);
    }
    return true;
}

}  // namespace

// QObject has to come first among the bases for moc. The private base supplies file(), root_ and
// state_ to the tests.
class TestJournal : public QObject, private TestFolders {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and cleanup() after it, so a test starts with
    // folders opened for it alone. If the folders cannot be opened, the test function is not run.
    void init() { QVERIFY(OpenFolders()); }
    void cleanup() { CloseFolders(); }

    void undoGivesEveryFileItsBytesAndTimeBack();
    void filesChangedSinceAreLeftAlone();
    void anUndoCutShortIsFinishedByTheNext();
    void damagedOldBytesAreNotRestored();
    void aDamagedLastBatchIsNotPassedOver();
    void aFileChangedInItsGroupLeavesNoRecord();
    void theCapKeepsTheLastBatches();
    void aBatchThatKeptNothingLeavesNoTrace();
    void aRunningBatchIsLeftToItsOwner();
    void theJournalNeverFillsTheDisk();
    void anUnreachableStateFolderIsSaid();
    void theIndexAsAKillLeavesIt();
    void rootWithAnotherUsersHomeKeepsItsOwn();
};

// Replaced files and one rewritten in place (a second hard link), each with
// a time of its own: the undo brings back the bytes, the time and the mode,
// and a second undo does nothing.
void TestJournal::undoGivesEveryFileItsBytesAndTimeBack() {
    std::vector<fs::path> files;
    std::vector<Before> before;
    // The number at the end makes each content different, so bytes restored to the wrong file
    // would show. Even files get mode 0640 and odd ones 0600. File 3 gets the time 1500000003 s
    // and 300 ns, and the nanoseconds would expose a restore that keeps whole seconds only.
    for (int i = 0; i < 6; ++i) {
        files.push_back(file("файл " + std::to_string(i) + ".txt", In("CP1251", kText + std::to_string(i))));
        QCOMPARE(::chmod(files.back().c_str(), i % 2 ? 0600 : 0640), 0);
        SetMtime(files.back(), 1500000000 + i, 100 * i);
    }
    // The link is made before the batch, so file 3 has two names when it is converted. Replacing
    // it by a rename would leave the old bytes under the second name, and the comparison of the
    // two names after the batch would fail.
    QCOMPARE(::link(files[3].c_str(), (root_ / "second name.txt").c_str()), 0);
    // Taken after the times, modes and link are set, and before the batch changes anything.
    for (const fs::path& path : files) {
        struct stat info;
        QCOMPARE(::stat(path.c_str(), &info), 0);
        before.push_back({Sha(path), info.st_mtim, info.st_mode});
    }
    const std::vector<FileOutcome> batch = RunBatch(files, Pair(kCp1251, kUtf8));
    QCOMPARE(Fates(batch)[FileFate::Recoded], 6);
    QCOMPARE(fixture::Read(root_ / "second name.txt"), fixture::Read(files[3]));

    // Kept, private, and whole.
    const std::vector<JournalBatch> kept = Batches();
    QCOMPARE(kept.size(), std::size_t(1));
    QCOMPARE(kept[0].index.entries.size(), std::size_t(6));
    QVERIFY(Consistent(state_->journal()));
    struct stat info;
    QCOMPARE(::stat(state_->journal().c_str(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    // The files in the journal hold copies of the user's text, so they are readable by the owner
    // alone, even where the file itself was 0640.
    for (const std::string& name : fixture::Names(state_->journal())) {
        QCOMPARE(::stat((state_->journal() / name).c_str(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }
    QVERIFY(CanUndoLastBatch());

    const UndoResult undo = UndoLastBatch();
    QVERIFY2(undo.refusal.isEmpty(), qPrintable(undo.refusal));
    QCOMPARE(Fates(undo.files)[FileFate::Restored], 6);
    QCOMPARE(undo.files.front().path, files.back());  // the last file first
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The stat comes before Sha() reads the file, and it covers the time and the mode in one
        // call.
        QCOMPARE(::stat(files[i].c_str(), &info), 0);
        QCOMPARE(Sha(files[i]), before[i].sha);
        QVERIFY(info.st_mtim == before[i].mtime);
        QCOMPARE(info.st_mode, before[i].mode);
    }
    QCOMPARE(fixture::Read(root_ / "second name.txt"), fixture::Read(files[3]));

    QString why;
    QVERIFY(!CanUndoLastBatch(&why));
    QCOMPARE(why, QStringLiteral("нечего отменять: последняя перекодировка уже отменена"));
    // A file replaced by a rename gets another inode. The same number after the second undo shows
    // that the file was not replaced again.
    const ino_t inode = InodeOf(files[0]);
    const UndoResult again = UndoLastBatch();
    QCOMPARE(again.refusal, why);
    QVERIFY(again.files.empty());
    QCOMPARE(InodeOf(files[0]), inode);
}

void TestJournal::filesChangedSinceAreLeftAlone() {
    const fs::path kept = file("kept.txt", In("CP1251", kText));
    const fs::path edited = file("edited.txt", In("CP1251", kText));
    const fs::path deleted = file("deleted.txt", In("CP1251", kText));
    const std::string old = In("CP1251", kText);
    RunBatch({kept, edited, deleted}, Pair(kCp1251, kKoi8));
    // The converted text with one more line matches neither the old bytes nor the new ones, so the
    // undo cannot tell what the user would lose and must not write.
    fixture::Write(edited, In("KOI8-R", kText) + "a line of the user's\n");
    fs::remove(deleted);

    const UndoResult undo = UndoLastBatch();
    QCOMPARE(undo.files.size(), std::size_t(3));
    // The undo reports the last file first, so the outcomes are looked up by path and not by
    // position. The size check above makes sure that no outcome is missing or extra.
    std::map<fs::path, FileOutcome> by;
    for (const FileOutcome& outcome : undo.files)
        by[outcome.path] = outcome;
    QCOMPARE(by[kept].fate, FileFate::Restored);
    QCOMPARE(by[edited].fate, FileFate::LeftAlone);
    QCOMPARE(by[edited].reason, QStringLiteral("изменён после перекодировки"));
    QCOMPARE(by[deleted].fate, FileFate::LeftAlone);
    QCOMPARE(by[deleted].reason, QStringLiteral("файла больше нет"));
    QCOMPARE(fixture::Read(kept), old);
    QCOMPARE(fixture::Read(edited), In("KOI8-R", kText) + "a line of the user's\n");
    QVERIFY(!fs::exists(deleted));
    // Neither a restored file nor one left alone may leave a temporary file behind in the user's
    // folder.
    for (const std::string& name : fixture::Names(root_))
        QVERIFY2(name.find(".talver-tmp-") == std::string::npos, name.c_str());
}

// An undo killed half way has not marked the batch: the next one restores
// the rest, and does not write the files that hold their old bytes already.
void TestJournal::anUndoCutShortIsFinishedByTheNext() {
    std::vector<fs::path> files;
    for (int i = 0; i < 4; ++i)
        files.push_back(file("f" + std::to_string(i), In("CP1251", kText)));
    RunBatch(files, Pair(kCp1251, kUtf8));
    // Writing the old bytes back by hand gives the state of an undo killed after two files: 0 and
    // 1 are back, 2 and 3 are still UTF-8, and the batch is not marked as undone.
    fixture::Write(files[0], In("CP1251", kText));
    fixture::Write(files[1], In("CP1251", kText));
    // Read after the write above, so a different inode later could come only from the undo.
    const ino_t inode = InodeOf(files[0]);
    const UndoResult undo = UndoLastBatch();
    // Files that already hold their old bytes count as Restored too, so the count is 4 and not 2.
    // Only the reason tells them apart.
    QCOMPARE(Fates(undo.files)[FileFate::Restored], 4);
    for (const FileOutcome& outcome : undo.files)
        if (outcome.path == files[0] || outcome.path == files[1])
            QCOMPARE(outcome.reason, QStringLiteral("прежнее содержимое уже на месте"));
    QCOMPARE(InodeOf(files[0]), inode);
    for (const fs::path& path : files)
        QCOMPARE(fixture::Read(path), In("CP1251", kText));
    QVERIFY(!CanUndoLastBatch());
}

void TestJournal::damagedOldBytesAreNotRestored() {
    const fs::path path = file("f.txt", In("CP1251", kText));
    RunBatch({path}, Pair(kCp1251, kUtf8));
    const JournalBatch batch = Batches().front();
    const fs::path pack = state_->journal() / (batch.id + kPackSuffix);
    std::string bytes = fixture::Read(pack);
    // One bit changes and the length stays the same, so a check of the size would not notice. With
    // one file in the batch, the fourth byte of the pack belongs to its old content.
    bytes[3] ^= 1;
    fixture::Write(pack, bytes);
    const UndoResult undo = UndoLastBatch();
    QCOMPARE(undo.files.size(), std::size_t(1));
    QCOMPARE(undo.files[0].fate, FileFate::LeftAlone);
    QCOMPARE(undo.files[0].reason, QStringLiteral("прежнее содержимое файла в журнале повреждено"));
    // The converted text stays in place. A refused restore must not put damaged bytes over a good
    // file.
    QCOMPARE(fixture::Read(path), kText);
}

// The last batch's index damaged: the undo of the last batch refuses
// instead of taking the one before it back, which the user did not ask for.
void TestJournal::aDamagedLastBatchIsNotPassedOver() {
    const fs::path earlier = file("earlier.txt", In("CP1251", kText));
    RunBatch({earlier}, Pair(kCp1251, kUtf8));
    // Kept to show at the end that the earlier batch was not undone in place of the damaged one.
    const std::string converted = fixture::Read(earlier);
    const fs::path later = file("later.txt", In("CP1251", kText));
    RunBatch({later}, Pair(kCp1251, kUtf8));
    const std::string last = Batches().front().id;
    const fs::path index = state_->journal() / (last + kIndexSuffix);
    std::string bytes = fixture::Read(index);
    // Changes the first byte of the index and keeps its length, so the file is still there but no
    // longer reads as an index.
    bytes[0] ^= 0x20;
    fixture::Write(index, bytes);

    // The damaged batch stays in the list with its mark. If it were dropped, the earlier batch
    // would become the front one and the undo would take that back.
    QCOMPARE(Batches().size(), std::size_t(2));
    QVERIFY(Batches().front().damaged);
    QString why;
    QVERIFY(!CanUndoLastBatch(&why));
    QCOMPARE(why, QStringLiteral("запись последней перекодировки в журнале повреждена, отменить её нельзя"));
    const UndoResult undo = UndoLastBatch();
    QCOMPARE(undo.refusal, why);
    QVERIFY(undo.files.empty());
    // An undo by id refuses as well, with words for a chosen batch and not for the last one.
    QCOMPARE(UndoBatch(last).refusal, QStringLiteral("запись этой перекодировки в журнале повреждена, отменить её нельзя"));
    QCOMPARE(fixture::Read(earlier), converted);
}

// A file changed after its old bytes were kept and before its group
// committed is left alone, and its record is taken out of the batch.
void TestJournal::aFileChangedInItsGroupLeavesNoRecord() {
    const fs::path first = file("first.txt", In("CP1251", kText));
    const fs::path second = file("second.txt", In("CP1251", kText));
    std::unique_ptr<BatchJournal> journal;
    QCOMPARE(BatchJournal::Open(journal), 0);
    BatchSettings settings = Pair(kCp1251, kKoi8);
    settings.journal = journal.get();
    // With groups of two, the first file waits for the second before it is committed. The write
    // between the two Add() calls therefore lands after the first file's old bytes were kept and
    // before its replacement.
    settings.groupFiles = 2;
    std::vector<FileOutcome> outcomes;
    {
        // The braces end the run before Finish() is called, because the run still uses the journal
        // through its settings. By then both outcomes have been reported.
        BatchRun run(settings, [&](const FileOutcome& outcome) { outcomes.push_back(outcome); });
        run.Add(first);
        fixture::Write(first, In("CP1251", kText) + "!");
        run.Add(second);
    }
    QCOMPARE(journal->Finish(), 0);
    QCOMPARE(outcomes.size(), std::size_t(2));
    QCOMPARE(outcomes[0].fate, FileFate::Failed);
    QCOMPARE(outcomes[0].reason, QStringLiteral("файл изменился во время перекодировки"));
    QCOMPARE(outcomes[1].fate, FileFate::Recoded);
    const std::vector<JournalBatch> batches = Batches();
    // If the first file's record had stayed, an undo would later deal with a file that this batch
    // never converted.
    QCOMPARE(batches.front().index.entries.size(), std::size_t(1));
    QCOMPARE(fs::path(batches.front().index.entries[0].record.path), second);
    QVERIFY(Consistent(state_->journal()));
}

void TestJournal::theCapKeepsTheLastBatches() {
    JournalLimits limits;
    // One batch keeps about 22 KiB, so three take about 66 KiB and fit, while all six would need
    // about 132 KiB and pass the cap of 96 KiB. That is why at least three and fewer than six are
    // expected below.
    limits.cap = 96 << 10;
    std::string text;
    while (text.size() < (40u << 10))  // about 22 KiB in Windows-1251
        text += kText;
    const fs::path path = file("f.txt", In("CP1251", text));
    std::vector<std::string> ids;
    for (int i = 0; i < 6; ++i) {
        // The same file goes to KOI8-R in even rounds and back in odd ones, so each round has
        // something to convert and to keep.
        const bool forward = i % 2 == 0;
        const std::vector<FileOutcome> outcomes =
            RunBatch({path}, forward ? Pair(kCp1251, kKoi8) : Pair(kKoi8, kCp1251), true, limits);
        QCOMPARE(outcomes.front().fate, FileFate::Recoded);
        ids.push_back(Batches().front().id);
    }
    const std::vector<JournalBatch> batches = Batches();
    std::uint64_t total = 0;
    for (const JournalBatch& batch : batches)
        total += batch.bytes;
    QVERIFY2(total <= limits.cap, qPrintable(QString::number(total)));
    QVERIFY2(batches.size() >= 3 && batches.size() < 6, qPrintable(QString::number(batches.size())));
    // The ids were gathered oldest first and the list is newest first. With six rounds, batches[0]
    // is ids[5] and batches[1] is ids[4], so a gap in the middle would fail too.
    for (std::size_t i = 0; i < batches.size(); ++i)
        QCOMPARE(batches[i].id, ids[ids.size() - 1 - i]);  // the newest ones, newest first
    QVERIFY(Consistent(state_->journal()));

    // A file whose old bytes alone pass the cap is not re-encoded.
    while (text.size() < (200u << 10))
        text += kText;
    // At the same ratio, 200 KiB of UTF-8 is about 110 KiB in Windows-1251, more than the whole
    // cap. Letting go of every older batch would still not make room.
    const fs::path large = file("large.txt", In("CP1251", text));
    QVERIFY(!MeasureJournalRoom(OldBytesOf({large}), limits).fits());
    const std::vector<FileOutcome> outcomes = RunBatch({large}, Pair(kCp1251, kKoi8), true, limits);
    // Without kept bytes there could be no undo, so the file fails and keeps its content.
    QCOMPARE(outcomes.front().fate, FileFate::Failed);
    QCOMPARE(outcomes.front().reason, Reason(kJournalFull));
    QCOMPARE(fixture::Read(large), In("CP1251", text));
    // The small file still fits, although the journal already holds at least three batches.
    QVERIFY(MeasureJournalRoom(OldBytesOf({path}), limits).fits());
}

void TestJournal::aBatchThatKeptNothingLeavesNoTrace() {
    // Plain ASCII has the same bytes in both encodings, so there is nothing to change. The other
    // file holds KOI8-R text while the settings name CP1251 as its source, and it is skipped.
    const fs::path ascii = file("ascii.txt", "plain\n");
    const fs::path other = file("other.txt", In("KOI8-R", kText));
    const std::vector<FileOutcome> outcomes = RunBatch({ascii, other}, Pair(kCp1251, kKoi8));
    QCOMPARE(outcomes[0].fate, FileFate::Unchanged);
    QCOMPARE(outcomes[1].fate, FileFate::Skipped);
    // Neither file had old bytes to keep, so the batch must not be listed. An empty one would
    // stand as the last batch and hide an earlier one from the undo.
    QVERIFY(Batches().empty());
    QString why;
    QVERIFY(!CanUndoLastBatch(&why));
    QCOMPARE(why, QStringLiteral("нечего отменять: в журнале нет ни одной перекодировки"));
}

void TestJournal::aRunningBatchIsLeftToItsOwner() {
    const fs::path path = file("f.txt", In("CP1251", kText));
    // Held open until Finish() near the end, so the batch counts as running although its BatchRun
    // is already over.
    std::unique_ptr<BatchJournal> journal;
    QCOMPARE(BatchJournal::Open(journal), 0);
    BatchSettings settings = Pair(kCp1251, kKoi8);
    settings.journal = journal.get();
    {
        BatchRun run(settings, nullptr);
        run.Add(path);
    }
    // Sync() without Finish() leaves the batch with its owner. The undo has to refuse, even though
    // the file is already converted.
    QCOMPARE(journal->Sync(), 0);
    QString why;
    QVERIFY(!CanUndoLastBatch(&why));
    QCOMPARE(why, QStringLiteral("последняя перекодировка ещё идёт или уже отменяется"));
    QCOMPARE(UndoLastBatch().refusal, why);
    QCOMPARE(fixture::Read(path), In("KOI8-R", kText));
    // Nor does another batch let it go for room.
    JournalLimits tight;
    // A cap this small presses the second batch to look for room. What becomes of its own file is
    // not checked, only that the running batch keeps its index.
    tight.cap = 4096;
    const fs::path other = file("other.txt", "Съешь");
    RunBatch({other}, Pair(kUtf8, kKoi8), true, tight);
    QCOMPARE(fs::exists(state_->journal() / (journal->id() + kIndexSuffix)), true);
    QCOMPARE(journal->Finish(), 0);
    // Whether the second batch was kept under the tight cap is left open, so two results pass: the
    // newest batch can be undone, or the newest batch is not this one.
    QVERIFY(CanUndoLastBatch() || Batches().front().id != journal->id());
}

// On a disk of 2 MiB the journal keeps what fits above the reserve and no
// more: the other files stay as they were, and the disk keeps its reserve.
void TestJournal::theJournalNeverFillsTheDisk() {
    if (!fixture::IsRoot())
        QSKIP("mounting a small disk needs root");
    // Mounted before the first batch, so that the journal is made on the small disk and not in the
    // folder beneath it.
    const fs::path state = state_->root() / "state";
    fs::create_directories(state);
    if (::mount("tmpfs", state.c_str(), "tmpfs", 0, "size=2m,mode=0700") != 0)
        QSKIP("no tmpfs to mount here");
    // A failed check returns from the test at once, so the unmount sits in a destructor. It is
    // declared after the mount has succeeded. MNT_DETACH takes the disk away even if a file on it
    // is still open.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{state};
    // About 220 KiB a file in Windows-1251, so fifteen files need some 3.3 MiB, which cannot fit
    // on 2 MiB.
    std::string text;
    while (text.size() < (400u << 10))
        text += kText;
    std::vector<fs::path> files;
    for (int i = 0; i < 15; ++i)
        files.push_back(file("f" + std::to_string(i), In("CP1251", text)));
    const JournalRoom room = MeasureJournalRoom(OldBytesOf(files));
    QVERIFY(!room.fits());
    QCOMPARE(DescribeJournalRoom(room), QStringLiteral("для отмены нужно сохранить ") + SizeText(room.needed) +
                                            QStringLiteral(" прежнего содержимого файлов, а в журнале есть место для ") +
                                            SizeText(room.available));

    const std::vector<FileOutcome> outcomes = RunBatch(files, Pair(kCp1251, kKoi8));
    std::map<FileFate, int> fates = Fates(outcomes);
    // Both fates have to occur. If every file were converted or every file refused, the limit
    // would not have been tested. The sum then shows that no file met any other fate.
    QVERIFY(fates[FileFate::Recoded] > 0);
    QVERIFY(fates[FileFate::Failed] > 0);
    QCOMPARE(fates[FileFate::Recoded] + fates[FileFate::Failed], 15);
    // Outcomes are in the order of the files here. Each file must be wholly in the new encoding or
    // wholly in the old one, as its outcome says.
    for (std::size_t i = 0; i < files.size(); ++i)
        QCOMPARE(fixture::Read(files[i]), In(outcomes[i].fate == FileFate::Recoded ? "KOI8-R" : "CP1251", text));
    for (const FileOutcome& outcome : outcomes)
        if (outcome.fate == FileFate::Failed)
            QCOMPARE(outcome.reason, Reason(kJournalFull));
    struct statvfs disk;
    QCOMPARE(::statvfs(state.c_str(), &disk), 0);
    // Both sides are in bytes: blocks times f_frsize. f_bavail is what users without privileges
    // may still take, and the reserve follows from the size of the whole disk.
    QVERIFY(std::uint64_t(disk.f_bavail) * disk.f_frsize >= DiskReserve(std::uint64_t(disk.f_blocks) * disk.f_frsize));
    QVERIFY(Consistent(state_->journal()));
    const UndoResult undo = UndoLastBatch();
    // As many files come back as were converted, so no file was converted without its old bytes
    // being kept.
    QCOMPARE(Fates(undo.files)[FileFate::Restored], fates[FileFate::Recoded]);
    for (const fs::path& path : files)
        QCOMPARE(fixture::Read(path), In("CP1251", text));
}

void TestJournal::anUnreachableStateFolderIsSaid() {
    // A regular file where a folder is expected. No folder can be made beneath it, not even by
    // root, whom missing permissions would not stop.
    const fs::path blocked = file("not a folder", "x");
    ::setenv("XDG_STATE_HOME", blocked.c_str(), 1);
    const JournalRoom room = MeasureJournalRoom(10);
    QVERIFY(!room.fits());
    // The error is what sets this apart from a full journal. DescribeJournalRoom gives the reason
    // for it and not an amount of space.
    QVERIFY(room.error != 0);
    QCOMPARE(DescribeJournalRoom(room), QStringLiteral("журнал для отмены недоступен: ") + Reason(room.error));
    std::unique_ptr<BatchJournal> journal;
    QVERIFY(BatchJournal::Open(journal) != 0);
    QString why;
    QVERIFY(!CanUndoLastBatch(&why));
}

// Blocks that a cut left without their empty line are not read; a dropped
// record and a damaged one are left out and the numbers after them stay
// right.
void TestJournal::theIndexAsAKillLeavesIt() {
    JournalEntry entry;
    entry.record.path = "/tmp/a";
    entry.record.oldSha256 = QByteArray(32, 'o');
    entry.record.newSha256 = QByteArray(32, 'n');
    entry.from = kCp1251;
    entry.to = kKoi8;
    // Builds the block of an entry that differs from the others only in path and pack offset, so
    // the two together show which block was read.
    const auto named = [&](const char* path, std::uint64_t offset) {
        JournalEntry copy = entry;
        copy.record.path = path;
        copy.packOffset = offset;
        return FormatEntryBlock(copy);
    };
    const QByteArray header = FormatBatchBlock({1700000000, 5});
    JournalIndex index;
    // Entries are numbered from 0 in the order written: a is 0, b is 1, the damaged record is 2
    // and c is 3. The dropped blocks take out 0 and 2, which leaves b and c. If the damaged record
    // were not counted, c would be number 2 and would be lost. The block of d lacks its last byte,
    // so it is not read.
    QVERIFY(ParseIndex(header + named("/tmp/a", 0) + named("/tmp/b", 10) + FormatDroppedBlock(0) +
                           QByteArray("talver-record 1\npath zz\n\n") + named("/tmp/c", 20) + FormatDroppedBlock(2) +
                           named("/tmp/d", 30).chopped(1),
                       index));
    QCOMPARE(index.started.tv_sec, time_t(1700000000));
    QCOMPARE(index.started.tv_nsec, 5L);
    QCOMPARE(index.entries.size(), std::size_t(2));
    QCOMPARE(index.entries[0].record.path, std::string("/tmp/b"));
    QCOMPARE(index.entries[0].packOffset, std::uint64_t(10));
    QCOMPARE(index.entries[1].record.path, std::string("/tmp/c"));
    QCOMPARE(index.entries[1].from, kCp1251);
    QCOMPARE(index.entries[1].to, kKoi8);
    QVERIFY(!index.undone);
    // An index with no entries is still valid, and the closing block marks its batch as undone.
    QVERIFY(ParseIndex(header + FormatUndoneBlock({1700000001, 0}), index));
    QVERIFY(index.undone);
    // Without a complete batch block at the start the index is refused as a whole: first with that
    // block cut short, then with an entry standing in its place.
    QVERIFY(!ParseIndex(header.chopped(1), index));
    QVERIFY(!ParseIndex(named("/tmp/a", 0), index));
}

// Root with another user's environment (sudo -E, su -m) keeps its state in
// its own home, from the password database, and makes nothing in the other.
void TestJournal::rootWithAnotherUsersHomeKeepsItsOwn() {
    if (!fixture::IsRoot())
        QSKIP("only root can be given another user's home");
    const fs::path other = root_ / "другой дом";
    fs::create_directories(other / ".local" / "state");
    // Ownership by a plain number is enough, and no account with this id has to exist. All three
    // folders change hands, so both HOME and XDG_STATE_HOME below point to something that is not
    // root's.
    QCOMPARE(::chown((other / ".local" / "state").c_str(), 1234, 1234), 0);
    QCOMPARE(::chown((other / ".local").c_str(), 1234, 1234), 0);
    QCOMPARE(::chown(other.c_str(), 1234, 1234), 0);
    const passwd* root = ::getpwuid(0);
    QVERIFY(root && root->pw_dir);
    const fs::path own = fs::path(root->pw_dir) / ".local" / "state" / "talver";
    // Copies, taken before the changes. The environment is put back before the comparisons, since
    // a failed one returns at once and would leave the wrong folders for the code that runs after
    // it.
    const QByteArray home = qgetenv("HOME"), state = qgetenv("XDG_STATE_HOME");
    ::setenv("HOME", other.c_str(), 1);
    ::unsetenv("XDG_STATE_HOME");
    // With XDG_STATE_HOME unset, the other user's folder can be reached only through HOME. The
    // second call tests the direct way through XDG_STATE_HOME.
    const fs::path byHome = StateRoot();
    ::setenv("XDG_STATE_HOME", (other / ".local" / "state").c_str(), 1);
    const fs::path byState = StateRoot();
    ::setenv("HOME", home.constData(), 1);
    ::setenv("XDG_STATE_HOME", state.constData(), 1);
    QCOMPARE(byHome, own);
    QCOMPARE(byState, own);
    // A folder of root's own in the environment is taken as before.
    QCOMPARE(StateRoot(), fs::path(state.constData()) / "talver");
    // The other user's state folder must still be empty, since a folder made there by root would
    // be closed to its owner.
    QCOMPARE(fixture::Names(other / ".local" / "state"), std::vector<std::string>{});
}

// Runs with a QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestJournal)
#include "test_journal.moc"
