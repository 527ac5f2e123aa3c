/*
 * Puts back the old bytes of a re-encoded batch from the journal's pack. UndoLastBatch and
 * CanUndoLastBatch choose the batch and judge it by the same two helpers; UndoBatch then locks it,
 * checks it again and goes through its entries from last to first. Each file is rewritten through
 * Restoring, which refuses unless the present content is known to the journal. Rewrites are
 * committed in groups, and a file is told only after the commit that follows it. The batch is
 * marked undone only when the walk was not stopped.
 */
#include "files/batch/undo.h"

#include "encoding/error.h"
#include "files/text/charset_files.h"
#include "files/failure/failure_text.h"
#include "files/journal/journal.h"
#include "files/rewrite/rewrite_group.h"
#include "files/text/stream_failure.h"

#include <QCryptographicHash>

#include <unistd.h>

#include <cerrno>
#include <optional>

namespace talver {
namespace {

constexpr std::size_t kPiece = std::size_t(1) << 20;
constexpr std::size_t kGroupFiles = 64;

// Throwing is how a conversion refuses: the file's outcome then becomes LeftAlone, with a reason
// to show.
[[noreturn]] void RaiseLeftAlone(const std::filesystem::path& path, const QString& reason) {
    throw Error(kFileChanged, QString::fromUtf16(kTextStreamSource),
                QStringLiteral("Файл ") + Quoted(path) + QStringLiteral(" оставлен как есть: ") + reason, reason);
}

// Fed the file's content as it is now: when it is what the batch wrote (or
// already the old bytes), makes the old bytes from the pack; otherwise
// refuses, and the rewrite leaves the file alone.
class Restoring final : public Conversion {
public:
    Restoring(int pack, const JournalEntry& entry) : pack_(pack), entry_(entry) {}

    // Hash and size start from nothing, so bytes fed in an earlier pass cannot count in this one.
    void Start() override {
        now_.reset();
        size_ = 0;
    }

    // Pieces are only hashed and counted here. Nothing can be put yet, since whether the file may
    // be replaced is known only once its whole content has been seen.
    void Feed(std::string_view piece, const Put&) override {
        now_.addData(QByteArrayView(piece.data(), qsizetype(piece.size())));
        size_ += piece.size();
    }

    void Finish(const Put& put) override {
        const FileRecord& record = entry_.record;
        const QByteArray hash = now_.result();
        const bool asWritten = size_ == record.newSize && hash == record.newSha256;
        // A file that already has its old bytes is accepted too. When an undo was stopped halfway
        // and is run again, the files it had restored come through here rather than being refused
        // as changed.
        const bool asBefore = size_ == record.oldSize && hash == record.oldSha256;
        if (!asWritten && !asBefore)
            RaiseLeftAlone(std::filesystem::path(record.path), QStringLiteral("изменён после перекодировки"));
        QCryptographicHash old(QCryptographicHash::Sha256);
        // At most 1 MiB, and at least one byte even for an empty old file, for which the loop
        // below does not run. An old file of 2.5 MiB takes three full reads: 1, 1 and 0.5 MiB.
        std::vector<char> buffer(std::min<std::uint64_t>(std::max<std::uint64_t>(record.oldSize, 1), kPiece));
        for (std::uint64_t done = 0; done < record.oldSize;) {
            const std::size_t want = std::size_t(std::min<std::uint64_t>(buffer.size(), record.oldSize - done));
            // The offset is given with each read, so the pack's own file position plays no part. A
            // short read is fine: `done` grows by what came, and the next read goes on from there.
            const ssize_t got = ::pread(pack_, buffer.data(), want, off_t(entry_.packOffset + done));
            if (got < 0 && errno == EINTR)
                continue;
            // A result of 0 means the pack ends before the old size was reached, so the old bytes
            // are not whole.
            if (got <= 0)
                RaiseLeftAlone(std::filesystem::path(record.path), Damaged());
            const std::string_view piece(buffer.data(), std::size_t(got));
            old.addData(QByteArrayView(piece.data(), qsizetype(piece.size())));
            put(piece);
            done += std::uint64_t(got);
        }
        // Nothing put is kept when this refuses: the rewrite drops it.
        if (old.result() != record.oldSha256)
            RaiseLeftAlone(std::filesystem::path(record.path), Damaged());
    }

    static QString Damaged() { return QStringLiteral("прежнее содержимое файла в журнале повреждено"); }

private:
    int pack_;
    // Borrowed, like the descriptor above: the entry and the pack must outlive this object. In
    // UndoBatch both belong to `batch`.
    const JournalEntry& entry_;
    QCryptographicHash now_{QCryptographicHash::Sha256};
    std::uint64_t size_ = 0;
};

// RaiseIfFailed is called only to get the reason out of the Error it throws; when it throws
// nothing the reason is empty. A file gone before it could be read gets its own wording.
QString ReasonOf(const std::filesystem::path& path, const RewriteOutcome& outcome) {
    if (outcome.reading && outcome.error == ENOENT)
        return QStringLiteral("файла больше нет");
    try {
        RaiseIfFailed(path, outcome);
    } catch (const Error& error) {
        return error.reason();
    }
    return {};
}

// The newest batch that kept any file, or that runs now: a batch is in the
// journal, locked, from before its first file, and an undo never passes over
// it to the batch before.
std::optional<JournalBatch> LastBatch(QString& why) {
    std::vector<JournalBatch> batches;
    if (const int error = ListJournal(batches)) {
        why = QStringLiteral("журнал для отмены недоступен: ") + Reason(error);
        return std::nullopt;
    }
    // The first match is taken, which counts on ListJournal giving the newest batch first. A batch
    // already undone still has entries and matches as well, so a second undo is refused instead of
    // reaching back to an older batch.
    for (JournalBatch& batch : batches)
        if (!batch.index.entries.empty() || batch.damaged || batch.busy)
            return std::move(batch);
    why = QStringLiteral("нечего отменять: в журнале нет ни одной перекодировки");
    return std::nullopt;
}

// Empty when the batch may be undone. This judges the batch as it was listed, without holding its
// lock, so UndoBatch has to check again.
QString Refusal(const JournalBatch& batch) {
    if (batch.busy)
        return QStringLiteral("последняя перекодировка ещё идёт или уже отменяется");
    if (batch.damaged)
        return QStringLiteral("запись последней перекодировки в журнале повреждена, отменить её нельзя");
    if (batch.index.undone)
        return QStringLiteral("нечего отменять: последняя перекодировка уже отменена");
    return {};
}

}  // namespace

bool CanUndoLastBatch(QString* why) {
    QString refusal;
    // When there is no batch, LastBatch has already put its own reason into `refusal`.
    if (const std::optional<JournalBatch> batch = LastBatch(refusal))
        refusal = Refusal(*batch);
    if (why)
        *why = refusal;
    return refusal.isEmpty();
}

UndoResult UndoLastBatch(const std::function<bool(const FileOutcome&)>& onFile) {
    UndoResult result;
    const std::optional<JournalBatch> batch = LastBatch(result.refusal);
    if (!batch)
        return result;
    result.batch = batch->id;
    // UndoBatch's result replaces this one whole, the id included.
    if ((result.refusal = Refusal(*batch)).isEmpty())
        result = UndoBatch(batch->id, onFile);
    return result;
}

UndoResult UndoBatch(const std::string& id, const std::function<bool(const FileOutcome&)>& onFile) {
    UndoResult result;
    result.batch = id;
    LockedBatch batch;
    if (const int error = LockJournalBatch(id, batch)) {
        result.refusal = error == EWOULDBLOCK ? QStringLiteral("эта перекодировка ещё идёт или уже отменяется")
                         : error == EINVAL    ? QStringLiteral("запись этой перекодировки в журнале повреждена, отменить её нельзя")
                                              : QStringLiteral("журнал для отмены недоступен: ") + Reason(error);
        return result;
    }
    // Looked at again under the lock: another undo may have finished between the listing and the
    // locking.
    if (batch.parsed.undone) {
        result.refusal = QStringLiteral("нечего отменять: эта перекодировка уже отменена");
        return result;
    }
    const std::vector<JournalEntry>& entries = batch.parsed.entries;
    result.files.reserve(entries.size());
    // No journal is given, unlike in BatchRun: the old bytes here come from a journal and are not
    // kept anew.
    RewriteGroup group(nullptr);
    std::size_t told = 0;
    bool going = true;
    // Each group's files are told once the group has committed, in order.
    const auto commit = [&] {
        group.Commit();
        // `told` is the first file not yet told, so each is told once. A false from onFile stops
        // the walk over the entries, but the files this commit settled are still told.
        for (; told < result.files.size(); ++told)
            if (onFile && !onFile(result.files[told]))
                going = false;
    };
    for (auto entry = entries.rbegin(); entry != entries.rend() && going; ++entry) {
        const std::filesystem::path path(entry->record.path);
        FileOutcome& outcome = result.files.emplace_back();
        outcome.path = path;
        // Restored is assumed and changed to LeftAlone where a step fails. Encodings and sizes are
        // swapped against the entry, since the undo goes from the batch's result back to its
        // source.
        outcome.fate = FileFate::Restored;
        outcome.from = entry->to;
        outcome.to = entry->from;
        outcome.sizeBefore = entry->record.newSize;
        outcome.sizeAfter = entry->record.oldSize;
        const std::size_t slot = result.files.size() - 1;
        try {
            // The conversion is done with once the rewrite is prepared.
            Restoring restoring(batch.pack.get(), *entry);
            RewriteOptions options;
            options.modified = timespec{time_t(entry->record.mtimeSeconds), long(entry->record.mtimeNanoseconds)};
            PreparedRewrite prepared = PrepareRewrite(path, restoring, RewriteInput::OwnContent, -1, options);
            const RewriteOutcome& early = prepared.outcome();
            if (prepared.pending()) {
                // Runs when the group commits, by which time later outcomes may have been added,
                // so it finds its own by index.
                group.Add(std::move(prepared), [&result, slot](const RewriteOutcome& done) {
                    FileOutcome& waiting = result.files[slot];
                    if (done.error) {
                        waiting.fate = FileFate::LeftAlone;
                        waiting.reason = ReasonOf(waiting.path, done);
                    }
                });
            } else if (early.error) {
                outcome.fate = FileFate::LeftAlone;
                outcome.reason = ReasonOf(path, early);
            } else if (early.how == RewriteOutcome::How::Unchanged) {
                // The fate stays Restored; the reason only says that there was nothing to write.
                outcome.reason = QStringLiteral("прежнее содержимое уже на месте");
            }
        } catch (const Error& error) {
            // A refusal concerns this file alone, and the walk goes on with the next entry.
            outcome.fate = FileFate::LeftAlone;
            outcome.reason = error.reason();
        }
        // Only pending rewrites count towards the 64. Files settled at once wait to be told with
        // the next commit, which keeps the order.
        if (group.size() >= kGroupFiles)
            commit();
    }
    // Commits and tells the last group, which may be smaller than 64.
    commit();
    // Files left alone do not prevent the mark. After a stop the batch stays unmarked, so it can
    // be undone again for the rest.
    if (going && result.files.size() == entries.size())
        (void)MarkUndone(batch);
    return result;
}

}  // namespace talver
