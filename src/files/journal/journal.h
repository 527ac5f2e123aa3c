#pragma once

// The undo journal: before a batch's new bytes take a file's place, the
// file's old bytes are kept in the state folder's "journal" folder
// ($XDG_STATE_HOME/talver/journal/, else ~/.local/state/talver/journal/;
// private), one pack and one index per batch (journal_format.h), so that
// the batch can be taken back (undo.h), also after a restart.
//
// The journal keeps the last batches within a cap: when a batch needs room,
// the oldest batches go first.  It never fills the disk: it leaves 5 % of
// its disk free (but never asks more than 256 MiB to stay free), and a file
// whose old bytes do not fit is not re-encoded (kJournalFull).  A batch asks
// MeasureJournalRoom before it starts, so that the window can ask the user
// and the command line refuse, or go on without the journal.
//
// Cheap: a file's old bytes go into the batch's one pack and its record into
// the one index with a write each, and both are synced once for a whole
// group of files (RewriteGroup), before any of the group's new bytes take
// their places.

#include "files/rewrite/file_rewrite.h"
#include "files/journal/journal_format.h"
#include "files/paths/unique_fd.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace talver {

// 1 GiB: the old bytes of a day's batches of text files, or of one large
// batch, and little of any desktop's disk.
inline constexpr std::uint64_t kJournalCap = std::uint64_t(1) << 30;

struct JournalLimits {
    std::uint64_t cap = kJournalCap;  // what all kept batches may take together
};

// What the journal leaves free on a disk of `diskBytes`: 5 %, at most 256 MiB.
std::uint64_t DiskReserve(std::uint64_t diskBytes);

struct JournalRoom {
    std::uint64_t needed = 0;     // the old bytes the batch would keep
    std::uint64_t available = 0;  // what the journal can take, older batches let go
    int error = 0;                // the journal's folder could not be made or measured
    bool fits() const { return error == 0 && needed <= available; }
};

// Whether the journal can keep `needed` bytes for a new batch: within its
// cap and the disk's free space less the reserve, counting the room the
// batches it would let go for them take now.
JournalRoom MeasureJournalRoom(std::uint64_t needed, const JournalLimits& limits = {});

// The sizes of the files, each reached under the batch's link rule, added
// up: what a batch of them keeps at most.
std::uint64_t OldBytesOf(const std::vector<std::filesystem::path>& files);

// "1,5 МиБ", "800 КиБ", "12 байт".
QString SizeText(std::uint64_t bytes);

// "1 байт", "2 байта", "5 байт": Russian plural of the count.
QString BytesText(std::uint64_t count);

// Why the room is short, in words a user reads: "для отмены нужно сохранить
// 1,2 ГиБ прежнего содержимого файлов, а в журнале есть место для 800 МиБ".
QString DescribeJournalRoom(const JournalRoom& room);

// One batch being written: the keeper of RewriteFile (file_rewrite.h).
class BatchJournal final : public OldContentKeeper {
public:
    // A new, empty batch; its index is locked for this process while it
    // lives, so that no other batch lets it go and no undo takes it back
    // half done.
    [[nodiscard]] static int Open(std::unique_ptr<BatchJournal>& out, const JournalLimits& limits = {});
    ~BatchJournal() override;
    BatchJournal(const BatchJournal&) = delete;
    BatchJournal& operator=(const BatchJournal&) = delete;

    // The encodings the next files go between, for the undo's report.
    void SetEncodings(int from, int to);

    int Keep(const OldContent& old, std::uint64_t& token) override;
    void Dropped(std::uint64_t token) override;
    int Sync() override;

    // Syncs what was kept; a batch that kept nothing leaves the journal.
    int Finish();

    const std::string& id() const { return id_; }
    std::size_t kept() const { return records_ - dropped_; }

private:
    BatchJournal() = default;
    int MakeRoom(std::uint64_t size);
    void Rollback();

    JournalLimits limits_;
    UniqueFd folder_, index_, pack_;
    std::string id_;
    std::uint64_t packSize_ = 0, indexSize_ = 0;
    std::uint64_t others_ = 0;  // what the other batches take
    // The last record's start in each file, while nothing came after it.
    std::uint64_t lastPackStart_ = 0, lastIndexStart_ = 0;
    bool lastOpen_ = false;
    std::size_t records_ = 0, dropped_ = 0;
    int from_ = -1, to_ = -1;
    bool dirty_ = false, folderSynced_ = false, finished_ = false;
};

// A batch the journal holds.
struct JournalBatch {
    std::string id;
    JournalIndex index;
    std::uint64_t bytes = 0;  // its two files
    bool busy = false;        // a batch or an undo holds it right now
    // Its index cannot be read, yet its pack holds old bytes: listed, so
    // that an undo of the last batch does not take an older one back.
    bool damaged = false;
};

// Every batch that has an index, newest first; empty, with 0, when there is
// no journal yet.  An index cut short before its first record (a batch
// killed as it began) is no batch.
[[nodiscard]] int ListJournal(std::vector<JournalBatch>& out);

// A batch opened for an undo: the index locked for this process alone
// (EWOULDBLOCK while a batch or an undo holds it) and read afresh.
struct LockedBatch {
    UniqueFd folder, index, pack;
    JournalIndex parsed;
    std::filesystem::path where;  // the journal folder
};
[[nodiscard]] int LockJournalBatch(const std::string& id, LockedBatch& out);

// Appends that the batch was taken back, and syncs it.
[[nodiscard]] int MarkUndone(LockedBatch& batch);

// Whether the entry's old bytes are whole in the pack: its size and SHA-256.
bool EntryIntact(int pack, const JournalEntry& entry);

}  // namespace talver
