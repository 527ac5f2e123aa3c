#include "files/batch/batch_run.h"

#include "encoding/encodings.h"
#include "encoding/error.h"
#include "files/failure/failure_text.h"
#include "files/text/charset_files.h"
#include "files/journal/journal.h"
#include "files/text/trial_recode.h"
#include "files/failure/failure_text.h"

namespace talver {
namespace {

// Read a piece at a time with its progress told, and never left waiting
// behind a group nor kept waiting in one.
constexpr std::uint64_t kLargeFile = std::uint64_t(4) << 20;

FileFate FateOf(const RewriteOutcome& outcome) {
    return outcome.how == RewriteOutcome::How::Unchanged ? FileFate::Unchanged : FileFate::Recoded;
}

QString ReasonOf(const std::filesystem::path& path, const RewriteOutcome& outcome) {
    try {
        RaiseIfFailed(path, outcome);
    } catch (const Error& error) {
        return error.reason();
    }
    return {};
}

}  // namespace

BatchRun::BatchRun(const BatchSettings& settings, OnOutcome onOutcome)
    : settings_(settings), onOutcome_(std::move(onOutcome)), group_(settings.journal) {}

BatchRun::~BatchRun() { Finish(); }

// The guard's verdict on the opened file: Skipped or Failed, or Recoded so
// far, for a file to re-encode from `from`.
FileOutcome BatchRun::Decide(const OpenedFile& file, int& from) {
    FileOutcome outcome;
    outcome.path = file.path;
    outcome.planned = settings_.dryRun;
    outcome.fate = FileFate::Recoded;
    outcome.from = from = settings_.source;
    outcome.to = settings_.target;
    if (settings_.force && settings_.source != kDetectedSource)
        return outcome;
    const GuardResult guard = GuardOpened(file, settings_.source, settings_.target);
    outcome.verdict = guard.verdict;
    if (guard.verdict == GuardVerdict::Unreadable) {
        outcome.fate = FileFate::Failed;
        outcome.reason = GuardText(guard);
    } else if (guard.verdict != GuardVerdict::Fits && !settings_.force) {
        outcome.fate = FileFate::Skipped;
        outcome.reason = GuardText(guard);
    } else if (guard.source < 0) {
        // Forced, with the source to be detected in a file that is not text.
        outcome.fate = FileFate::Failed;
        outcome.reason = QStringLiteral("двоичный файл: его исходную кодировку не определить, её нужно назвать");
    } else {
        outcome.from = from = guard.source;
    }
    return outcome;
}

void BatchRun::Add(const std::filesystem::path& path) {
    CommitIfDue();
    Tell();
    Slot& slot = slots_.emplace_back();
    FileOutcome& outcome = slot.outcome;
    // Located and opened once: the guard, the trial and the rewrite read
    // this one descriptor.
    OpenedFile file;
    int error = OpenFile(path, file);
    // Locked before the guard reads it, so that what the guard judges is
    // what is converted, whoever else runs.  A file another run replaced
    // meanwhile, between the look at its name and the open or before the
    // lock, is opened again, as it now is: nothing of it was read yet.
    int locked = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (error == 0 && !settings_.dryRun)
            locked = LockForWriting(file);
        if (error != kChangedMeanwhile && locked != kChangedMeanwhile)
            break;
        locked = 0;
        error = OpenFile(path, file);
    }
    if (error) {
        outcome.path = path;
        outcome.planned = settings_.dryRun;
        outcome.from = settings_.source;
        outcome.to = settings_.target;
        outcome.fate = FileFate::Failed;
        if (!settings_.force || settings_.source == kDetectedSource)
            outcome.verdict = GuardVerdict::Unreadable;
        outcome.reason = ReadingReason(error);
        Tell();
        return;
    }
    const RecodedFiles::FileId identity(file.info.st_dev, file.info.st_ino);
    if (recoded_.Contains(identity)) {
        outcome.path = path;
        outcome.planned = settings_.dryRun;
        outcome.from = settings_.source;
        outcome.to = settings_.target;
        outcome.fate = FileFate::Unchanged;
        outcome.reason = QStringLiteral("это тот же файл, что уже перекодирован под другим именем");
        Tell();
        return;
    }
    if (locked == kOtherWriter) {
        outcome.path = path;
        outcome.from = settings_.source;
        outcome.to = settings_.target;
        outcome.fate = FileFate::Skipped;
        outcome.reason = Reason(kOtherWriter);
        Tell();
        return;
    }
    int from = settings_.source;
    outcome = Decide(file, from);
    if (outcome.fate != FileFate::Recoded) {
        Tell();
        return;
    }
    const Codec& source = kEncodings[std::size_t(from)];
    const Codec& target = kEncodings[std::size_t(settings_.target)];
    const std::uint64_t size = std::uint64_t(file.info.st_size);
    const bool large = size > kLargeFile;
    if (large && group_.size() != 0) {
        slot.waiting = true;  // told after those before it, once it is done
        group_.Commit();
        Tell();
        slot.waiting = false;
    }
    try {
        if (settings_.dryRun) {
            const TrialOutcome trial = TrialRecode(file, source, target, settings_.layout);
            outcome.fate = trial.unchanged ? FileFate::Unchanged : FileFate::Recoded;
            outcome.sizeBefore = trial.oldSize;
            outcome.sizeAfter = trial.newSize;
            recoded_.Add(identity);
            Tell();
            return;
        }
        if (settings_.journal)
            settings_.journal->SetEncodings(from, settings_.target);
        RecodeWatch watch{settings_.stop, {}};
        if (large && settings_.fileProgress)
            watch.progress = [this, size](std::uint64_t done) { settings_.fileProgress(done, size); };
        std::pair<std::string, std::string> declared;
        PreparedRewrite prepared = PrepareRecode(
            std::move(file), source, target,
            {settings_.keepModified, settings_.journal, settings_.declarations, &declared, settings_.layout}, watch);
        outcome.declaredBefore = QString::fromLatin1(declared.first);
        outcome.declaredAfter = QString::fromLatin1(declared.second);
        const RewriteOutcome& early = prepared.outcome();
        recoded_.Add(RecodedFiles::FileId(early.device, early.inode));
        outcome.sizeBefore = early.oldSize;
        outcome.sizeAfter = early.newSize;
        if (!prepared.pending()) {
            outcome.fate = FateOf(early);
            Tell();
            return;
        }
        slot.waiting = true;
        Slot* waiting = &slot;  // a deque keeps its elements where they are as it grows at the end
        group_.Add(std::move(prepared), [this, waiting](const RewriteOutcome& done) {
            waiting->waiting = false;
            // Its old inode goes with the old file once replaced (or left
            // to whoever replaced it): its number may come back as a new
            // file of another run, which is not this one.
            if (done.error || done.newInode != done.inode)
                recoded_.Remove(RecodedFiles::FileId(done.device, done.inode));
            if (done.error) {
                waiting->outcome.fate = FileFate::Failed;
                waiting->outcome.reason = ReasonOf(waiting->outcome.path, done);
                return;
            }
            waiting->outcome.fate = FateOf(done);
            // Its new identity too: another name of it later in the batch is
            // still the same file.
            recoded_.Add(RecodedFiles::FileId(done.device, done.newInode));
        });
        if (group_.size() == 1)
            groupStarted_ = std::chrono::steady_clock::now();
    } catch (const Error& error) {
        outcome.fate = FileFate::Failed;
        outcome.reason = error.reason();
        outcome.interrupted = error.number() == kInterrupted;
        Tell();
        return;
    }
    if (group_.size() >= settings_.groupFiles || group_.bytes() >= settings_.groupBytes)
        group_.Commit();
    CommitIfDue();
    Tell();
}

void BatchRun::CommitIfDue() {
    if (group_.size() != 0 && std::chrono::steady_clock::now() - groupStarted_ >= settings_.groupAge)
        group_.Commit();
}

void BatchRun::Finish() {
    group_.Commit();
    Tell();
}

// Every outcome that is final and has no waiting one before it.
void BatchRun::Tell() {
    while (!slots_.empty() && !slots_.front().waiting) {
        const FileOutcome outcome = std::move(slots_.front().outcome);
        slots_.pop_front();
        if (onOutcome_)
            onOutcome_(outcome);
    }
}

}  // namespace talver
