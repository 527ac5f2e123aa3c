// The files tab's batch: the guard's one question, the journal's room, the
// run with each file's outcome on its entry, and the report at the end.

#include "window/form1.h"

#include "encoding/encoding_table.h"
#include "files/batch/batch_recode.h"
#include "files/batch/batch_report.h"
#include "files/batch/batch_run.h"
#include "files/detect/file_guard.h"
#include "files/journal/journal.h"
#include "files/batch/undo.h"
#include "window/background_work.h"
#include "window/close_guard.h"
#include "window/file_entry.h"
#include "window/file_list_box.h"
#include "window/min_track_size.h"
#include "window/toolkit.h"
#include "window/work_progress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <functional>
#include <map>
#include <optional>

namespace talver {

namespace {

// A number written with a sign place: a blank where a minus would stand.
QString WithSignPlace(int n) { return n < 0 ? QString::number(n) : QLatin1Char(' ') + QString::number(n); }

bool StaysListed(const FileOutcome& outcome) {
    return outcome.fate == FileFate::Skipped || outcome.fate == FileFate::Failed;
}

}  // namespace

void Form1::connectBatch() {
    connect(Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
    connect(Command8, &QPushButton::clicked, this, &Form1::Command8_Click);
    connect(Command9, &QPushButton::clicked, this, &Form1::Command9_Click);
}

void Form1::Command4_Click() {
    if (Flags.BatchRunning) {
        Command4->setEnabled(false);
        Flags.BatchRunning = false;
        work_->RequestStop();
        return;
    }
    if (WorkRunning())
        return;
    // What the guard's question and the journal's room need of the files
    // (the detection of those the detector has not reached, the sizes, the
    // journal's folder) is read on the worker; the question comes once it is
    // known.  Meanwhile the button takes no second click.
    std::vector<FilesRead::Wanted> wanted;
    for (int row = 0; row < List1->count(); ++row) {
        const FileEntry* entry = List1->entry(row);
        wanted.push_back({entry->id(), entry->path(), !entry->detection});
    }
    // Every entry is read here; what the detector still holds would only
    // read the files again while the batch rewrites them.
    detector_->Forget();
    Command4->setEnabled(false);
    auto read = std::make_shared<FilesRead>();
    work_->Start(
        [wanted = std::move(wanted), read, journal = KeepUndoJournal](std::stop_token) {
            for (const FilesRead::Wanted& file : wanted) {
                if (file.detect)
                    read->detected.emplace(file.id, DetectFile(file.path));
                read->sizes.emplace(file.id, OldBytesOf({file.path}));
            }
            if (journal)
                read->room = MeasureJournalRoom(0);
        },
        [this, read] { startBatch(*read); });
}

void Form1::startBatch(const FilesRead& read) {
    UpdateRecodeButton();
    for (const auto& [id, detection] : read.detected)
        if (FileEntry* entry = List1->entryById(id); entry && !entry->detection)
            entry->detection = detection;
    const int source = Combo3->currentIndex();
    const int target = Combo4->currentIndex();
    bool force = false;
    std::unique_ptr<BatchJournal> journal;
    if (!askGuard(source, target, force) || (KeepUndoJournal && !openJournal(source, target, force, read, journal)))
        return;

    Flags.BatchRunning = true;
    focus_.emplace(this);
    for (QWidget* control : {static_cast<QWidget*>(Command6), static_cast<QWidget*>(Command3),
                             static_cast<QWidget*>(List1), static_cast<QWidget*>(Combo3),
                             static_cast<QWidget*>(Combo4), static_cast<QWidget*>(Command8),
                             static_cast<QWidget*>(Command9), static_cast<QWidget*>(Check1)})
        control->setEnabled(false);
    Command4->setText(QStringLiteral("Прервать перекодировку"));
    SetCloseEnabled(MainWindowHandle, false);

    BatchSettings settings;
    settings.source = source;
    settings.target = target;
    settings.force = force;
    settings.keepModified = Check1->isChecked();
    settings.journal = journal.get();
    lastReport_.clear();
    lastReportIsUndo_ = false;
    std::vector<std::filesystem::path> files;
    files.reserve(std::size_t(List1->count()));
    for (int row = 0; row < List1->count(); ++row)
        files.push_back(EntryPath(row));
    batch_.emplace();
    batch_->total = int(files.size());
    batch_->progress.emplace(Progress, batch_->total);

    // The list cannot change while the batch runs (the controls that change
    // it are disabled), so the worker takes the paths once.
    BackgroundWork* const work = work_.get();
    std::shared_ptr<BatchJournal> kept(std::move(journal));
    work_->Start(
        [this, work, settings, files = std::move(files), kept](std::stop_token stop) mutable {
            settings.stop = stop;
            settings.fileProgress = [work, this](std::uint64_t done, std::uint64_t size) {
                work->Post([this, done, size] { onFileProgress(done, size); });
            };
            {
                BatchRun run(settings, [work, this](const FileOutcome& outcome) {
                    work->Post([this, outcome] { onBatchOutcome(outcome); });
                });
                RunListBatch(files, run, stop,
                             [work, this](int left) { work->Post([this, left] { onHandedOver(left); }); });
            }
            const bool journalKept = !kept || kept->Finish() == 0;
            work->Post([this, journalKept] { finishBatch(journalKept); });
        },
        [] {});
}

void Form1::onBatchOutcome(const FileOutcome& outcome) {
    settleEntry(outcome, batch_->positions.Settle(StaysListed(outcome)));
    batch_->counts.Add(outcome);
    if (outcome.interrupted)
        ++batch_->interrupted;
    lastReport_.push_back(outcome);
}

void Form1::onHandedOver(int left) {
    batch_->positions.HandedOver();
    batch_->done = batch_->total - left;
    setStatusText(QStringLiteral("Осталось перекодировать: ") + WithSignPlace(left));
    batch_->progress->setDone(batch_->done);
}

void Form1::onFileProgress(std::uint64_t done, std::uint64_t size) {
    if (size != 0)
        batch_->progress->setDone(batch_->done, double(done) / double(size));
}

void Form1::finishBatch(bool journalKept) {
    const OutcomeCounts counts = batch_->counts;
    // The entry in hand when the stop came through is not a failure: it is
    // left to do, as the entries after it are.
    const int interrupted = batch_->interrupted;
    batch_.reset();

    Command6->setEnabled(true);
    Command3->setEnabled(true);
    Command4->setText(QStringLiteral("Перекодировать"));
    List1->setEnabled(true);
    Combo3->setEnabled(true);
    Combo4->setEnabled(true);
    Check1->setEnabled(true);
    UpdateRecodeButton();
    UpdateUndoButtons();
    focus_.reset();  // before the report box takes the focus

    reportBatch(counts.recoded + counts.unchanged, counts.skipped + counts.failed - interrupted);
    if (!journalKept)
        MsgBox(this, QStringLiteral("Журнал для отмены не удалось записать на диск до конца: эту перекодировку, "
                                    "возможно, не получится отменить."),
               MsgBoxIcon::Exclamation, QStringLiteral("Результат"));
    SetCloseEnabled(MainWindowHandle, true);
    Flags.BatchRunning = false;
}

// The entry an outcome is for: a re-encoded one leaves the list, one that
// stays carries why.
void Form1::settleEntry(const FileOutcome& outcome, int position) {
    FileEntry* entry = position < List1->count() ? List1->entry(position) : nullptr;
    if (!entry)
        return;
    if (!StaysListed(outcome)) {
        pathKeys_.Remove(entry->path());
        delete List1->takeItem(position);
        return;
    }
    QString text = OutcomeText(outcome);
    text[0] = text[0].toUpper();
    entry->outcome = text;
    entry->outcomeMark = outcome.fate == FileFate::Failed ? EntryMark::Failed : EntryMark::Doubtful;
    showEntryState(entry);
}

// The one question before a batch, when some entries do not fit the pair:
// how many of each kind, and whether to skip them (the default), re-encode
// them all the same, or not start.  An entry added since its files were
// read is detected here.  False: the user cancelled.
bool Form1::askGuard(int source, int target, bool& force) {
    std::map<GuardVerdict, int> kinds;
    // What each answer will re-encode; a file that cannot be read is tried
    // either way and counted by neither.
    int fitting = 0, unreadable = 0;
    for (int row = 0; row < List1->count(); ++row) {
        FileEntry* entry = List1->entry(row);
        entry->outcome.clear();
        if (!entry->detection)
            entry->detection = DetectFile(entry->path());
        showEntryState(entry);
        const GuardVerdict verdict = VerdictOf(*entry->detection, source, target);
        if (verdict != GuardVerdict::Fits && verdict != GuardVerdict::Unreadable)
            ++kinds[verdict];
        else
            ++(verdict == GuardVerdict::Fits ? fitting : unreadable);
    }
    detector_->Forget();
    force = false;
    if (kinds.empty())
        return true;
    QString text = QStringLiteral("Не все файлы списка похожи на текст в кодировке %1, который нужно перекодировать в %2:")
                       .arg(encodingTable_.Name(source), encodingTable_.Name(target));
    for (const auto& [verdict, count] : kinds)
        text += QStringLiteral("\r\n    ") + GuardKindText(verdict) + QStringLiteral(": ") + QString::number(count);
    text += QStringLiteral("\r\nПерекодировка таких файлов, скорее всего, их испортит. Пропущенные файлы останутся "
                           "в списке, у каждого будет указана причина.");
    text += QStringLiteral("\r\nБудет перекодировано файлов из %1: %2, если их пропустить, и %3, если перекодировать все.")
                .arg(List1->count())
                .arg(fitting)
                .arg(List1->count() - unreadable);

    const int answer = AskBox(this, text, MsgBoxIcon::Exclamation, QStringLiteral("Перекодировка файлов"),
                              {QStringLiteral("Пропустить их"), QStringLiteral("Перекодировать все"),
                               QStringLiteral("Отмена")},
                              0, 2);
    force = answer == 1;
    return answer != 2;
}

// Opens the batch's journal for the undo.  Where it cannot keep the old
// bytes (no room within its cap or on the disk, or no journal folder), the
// user chooses between a batch that cannot be undone and none.  False: the
// user chose none.
bool Form1::openJournal(int source, int target, bool force, const FilesRead& read,
                        std::unique_ptr<BatchJournal>& journal) {
    std::uint64_t needed = 0;
    bool any = false;
    for (int row = 0; row < List1->count(); ++row) {
        const FileEntry* entry = List1->entry(row);
        const GuardVerdict verdict = VerdictOf(*entry->detection, source, target);
        if (!force && verdict != GuardVerdict::Fits)
            continue;
        any = true;
        const auto size = read.sizes.find(entry->id());
        needed += size != read.sizes.end() ? size->second : OldBytesOf({entry->path()});
    }
    JournalRoom room;
    if (any) {
        room = read.room;
        room.needed = needed;
        if (room.fits())
            room.error = BatchJournal::Open(journal);
    }
    if (room.fits())
        return true;
    journal.reset();
    const int answer = AskBox(this,
                              DescribeJournalRoom(room) +
                                  QStringLiteral(".\r\nБез этого перекодировку нельзя будет отменить. Перекодировать "
                                                 "файлы без возможности отмены?"),
                              MsgBoxIcon::Exclamation, QStringLiteral("Перекодировка файлов"),
                              {QStringLiteral("Перекодировать без отмены"), QStringLiteral("Отмена")}, 1, 1);
    return answer == 0;
}

// The box comes first; the status text is written once it has been closed.
void Form1::reportBatch(int successes, int failures) {
    const int left = List1->count() - failures;
    if (!Flags.BatchRunning) {
        MsgBox(this, QStringLiteral("Операция была прервана!"), MsgBoxIcon::Exclamation, QStringLiteral("Операция была прервана"));
        setStatusText(QStringLiteral("Перекодиовано: ") + QString::number(successes) + QStringLiteral("  Ошибок: ") +
                      QString::number(failures) + QStringLiteral("  Осталось перекодировать: ") + WithSignPlace(left));
    } else if (failures > 0) {
        MsgBox(this, QStringLiteral("Некоторые файлы не были конвертированы!"), MsgBoxIcon::Exclamation,
               QStringLiteral("Результат"));
        setStatusText(QStringLiteral("Не удалось перекодировать ") + QString::number(failures) + QStringLiteral(" из ") +
                      WithSignPlace(successes + failures) + QStringLiteral(" файлов(а)"));
    } else {
        MsgBox(this, QStringLiteral("Все файлы успешно перекодированы!"), MsgBoxIcon::Information, QStringLiteral("Результат"));
        setStatusText(QStringLiteral("Переконвертированы ") + QString::number(successes) + QStringLiteral(" файлов(а)"));
    }
}

}  // namespace talver
