/*
 * Keeps the old bytes of files about to be rewritten, so that a whole batch can be taken back.
 * BatchJournal creates a pack and an index under one id, appends the bytes to the pack and a
 * record to the index for each file, then syncs and closes them. An exclusive flock on the index
 * marks a batch as in use: Measure and Prune test it before counting or removing a batch, and an
 * undo takes it through LockJournalBatch. The calls run Open, then Keep or Dropped per file, Sync
 * before the new bytes take their places, and Finish. MakeRoom holds each Keep to the cap and the
 * disk reserve.
 */
#include "files/journal/journal.h"

#include "files/failure/failure_text.h"
#include "files/paths/located_path.h"
#include "files/paths/write_all.h"
#include "files/state/state_folder.h"

#include <QCryptographicHash>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

namespace talver {
namespace fs = std::filesystem;
namespace {

// Upper bound of the copy buffer in Keep and EntryIntact, so a huge file costs no more memory than
// 1 MiB.
constexpr std::size_t kPiece = std::size_t(1) << 20;
constexpr std::uint64_t kMostReserve = std::uint64_t(256) << 20;
// Room for one record in the index beside its old bytes.
constexpr std::uint64_t kRecordRoom = 4096;
// An index being born (BatchJournal::Open).
constexpr std::string_view kNewSuffix = "-new";

std::string IndexName(const std::string& id) { return id + kIndexSuffix; }
std::string PackName(const std::string& id) { return id + kPackSuffix; }

// The name must be longer than the suffix, so a file named by the suffix alone yields no empty id.
// Measure relies on this when it passes an empty id to except nothing.
bool EndsWith(std::string_view name, std::string_view suffix) {
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// Places the data at an offset the caller counted, so a tail left by a failed write is not built
// upon. Returns 0 or an errno value, which Keep compares with ENOSPC and EDQUOT.
int WriteAllAt(int fd, const char* data, std::size_t size, std::uint64_t at) {
    off_t offset = off_t(at);
    return WriteAll(fd, std::string_view(data, size), &offset);
}

// The length gathered so far serves as the next offset, so short reads simply continue and the
// descriptor's own position stays untouched. After a failure `text` still holds what was read
// before it.
int ReadWhole(int fd, QByteArray& text) {
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, off_t(text.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        text.append(buffer, got);
    }
}

// A file that is missing or cannot be looked up counts as 0 bytes; a symbolic link counts by its
// own size, not its target's.
std::uint64_t SizeAt(int folder, const std::string& name) {
    struct stat info;
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? std::uint64_t(info.st_size) : 0;
}

// The ids that have an index, oldest first, and the packs that have none
// (a batch removed half way: the index goes first).
struct Listing {
    // Filled from a std::set, hence in byte order; "oldest first" holds because ids sort by the
    // time they were made.
    std::vector<std::string> ids;
    std::vector<std::string> orphanPacks;
    std::vector<std::string> unborn;  // ids of indexes being born, or left so by a kill
};

// Sorts the names by suffix and ignores those that fit none. `out` is replaced only on success, so
// a failed listing leaves it as it was.
int ListFolder(int folder, Listing& out) {
    std::vector<std::string> names;
    if (const int error = ListNames(folder, names))
        return error;
    std::set<std::string> indexes, packs, unborn;
    const std::string bornSuffix = std::string(kIndexSuffix) + std::string(kNewSuffix);
    for (const std::string_view name : names) {
        if (EndsWith(name, bornSuffix))
            unborn.emplace(name.substr(0, name.size() - bornSuffix.size()));
        else if (EndsWith(name, kIndexSuffix))
            indexes.emplace(name.substr(0, name.size() - std::string_view(kIndexSuffix).size()));
        else if (EndsWith(name, kPackSuffix))
            packs.emplace(name.substr(0, name.size() - std::string_view(kPackSuffix).size()));
    }
    Listing listing;
    listing.ids.assign(indexes.begin(), indexes.end());
    // A pack beside an unborn index may belong to a batch that Open is just creating, so it is no
    // orphan; Prune deals with it under that index's lock.
    for (const std::string& id : packs)
        if (!indexes.count(id) && !unborn.count(id))
            listing.orphanPacks.push_back(id);
    listing.unborn.assign(unborn.begin(), unborn.end());
    out = std::move(listing);
    return 0;
}

// The batch's index, locked for this process alone, or EWOULDBLOCK.
int TryLock(int folder, const std::string& id, int flags, UniqueFd& out) {
    const int fd = ::openat(folder, IndexName(id).c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    UniqueFd index(fd);
    // A flock belongs to this one opening of the file, so it lasts as long as the descriptor
    // handed out, and a second opening conflicts even within the same process. LOCK_NB makes a
    // held batch an immediate answer instead of a wait.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
    out = std::move(index);
    return 0;
}

// The index first, so that no record is left pointing into a missing pack.
void RemoveBatch(int folder, const std::string& id) {
    ::unlinkat(folder, IndexName(id).c_str(), 0);
    ::unlinkat(folder, PackName(id).c_str(), 0);
}

struct Usage {
    std::uint64_t total = 0;      // every batch but the one excepted
    std::uint64_t evictable = 0;  // of them, those no one holds
};

// Finds out whether a batch is held by locking it for a moment; the lock goes at the end of each
// turn of the loop. When the folder cannot be listed, both sums stay 0.
Usage Measure(int folder, const std::string& except) {
    Usage usage;
    Listing listing;
    if (ListFolder(folder, listing) != 0)
        return usage;
    for (const std::string& id : listing.ids) {
        if (id == except)
            continue;
        const std::uint64_t bytes = SizeAt(folder, IndexName(id)) + SizeAt(folder, PackName(id));
        usage.total += bytes;
        UniqueFd lock;
        if (TryLock(folder, id, O_RDONLY, lock) == 0)
            usage.evictable += bytes;
    }
    return usage;
}

// Lets go of the oldest batches no one holds until the others take at most
// `most`; removes packs left without their index.  What the others take
// afterwards; `before`, what they took, when the folder cannot be listed
// (nothing is let go then, and the cap still counts them).
std::uint64_t Prune(int folder, const std::string& except, std::uint64_t most, std::uint64_t before) {
    Listing listing;
    if (ListFolder(folder, listing) != 0)
        return before;
    for (const std::string& id : listing.orphanPacks)
        ::unlinkat(folder, PackName(id).c_str(), 0);
    // An index a kill left unborn has no record: it and its pack go, once
    // no one holds it.
    for (const std::string& id : listing.unborn) {
        const std::string name = IndexName(id) + std::string(kNewSuffix);
        const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        UniqueFd unborn(fd);
        // Open keeps its lock from birth through the rename, so getting the lock here means that
        // no running Open holds this index.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(folder, PackName(id).c_str(), 0);
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
    std::uint64_t total = 0;
    std::map<std::string, std::uint64_t> sizes;
    for (const std::string& id : listing.ids) {
        if (id == except)
            continue;
        sizes[id] = SizeAt(folder, IndexName(id)) + SizeAt(folder, PackName(id));
        total += sizes[id];
    }
    // The map is ordered by id, so the oldest go first. With `most` 100 and batches of 60, 50 and
    // 40, the total of 150 falls to 90 after the first and the loop stops. Were the first held, it
    // would be passed over and the second removed, leaving 100.
    for (const auto& [id, bytes] : sizes) {
        if (total <= most)
            break;
        UniqueFd lock;
        if (TryLock(folder, id, O_RDONLY, lock) != 0)
            continue;
        // Removed while its lock is held, so no undo can take the batch between the two unlinks.
        RemoveBatch(folder, id);
        total -= bytes;
    }
    ::fsync(folder);
    // May still exceed `most` when held batches remain, so MakeRoom checks the sum again.
    return total;
}

// The disk's free space above its reserve.
int FreeAboveReserve(int folder, std::uint64_t& free) {
    struct statvfs disk;
    if (::fstatvfs(folder, &disk) != 0)
        return errno;
    // f_bavail counts the blocks open to ordinary users, leaving out those kept for root; f_frsize
    // is the unit of both block counts.
    const std::uint64_t available = std::uint64_t(disk.f_bavail) * disk.f_frsize;
    const std::uint64_t reserve = DiskReserve(std::uint64_t(disk.f_blocks) * disk.f_frsize);
    // The subtraction is unsigned: without the test, a disk already below its reserve would seem
    // to have enormous room.
    free = available > reserve ? available - reserve : 0;
    return 0;
}

}  // namespace

// The two bounds meet at 5 GiB: a 1 GiB disk keeps about 51 MiB free, a 100 GiB disk 256 MiB
// rather than 5 GiB.
std::uint64_t DiskReserve(std::uint64_t diskBytes) { return std::min(diskBytes / 20, kMostReserve); }

// Only an estimate: nothing is removed or reserved here, and MakeRoom decides again for each file.
JournalRoom MeasureJournalRoom(std::uint64_t needed, const JournalLimits& limits) {
    JournalRoom room;
    room.needed = needed;
    UniqueFd folder;
    if ((room.error = OpenStateFolder("journal", true, folder)) != 0)
        return room;
    std::uint64_t free = 0;
    if ((room.error = FreeAboveReserve(folder.get(), free)) != 0)
        return room;
    const Usage usage = Measure(folder.get(), std::string());
    // Held batches cannot be let go, so they narrow the cap, while evictable ones count as free
    // disk. With a cap of 1024 MiB, 700 in use, 600 of it evictable, and 300 free: 100 is held,
    // 924 remains under the cap, the disk could give 900, so 900 is available.
    const std::uint64_t held = usage.total - usage.evictable;
    const std::uint64_t underCap = limits.cap > held ? limits.cap - held : 0;
    room.available = std::min(underCap, usage.evictable + free);
    return room;
}

// Files that cannot be reached or are not regular add nothing, and a path given twice counts
// twice.
std::uint64_t OldBytesOf(const std::vector<fs::path>& files) {
    std::uint64_t total = 0;
    for (const fs::path& file : files) {
        Location where;
        struct stat info;
        if (Locate(file, LinkRule::Owner, where) == 0 && StatOf(where, info) == 0 && S_ISREG(info.st_mode))
            total += std::uint64_t(info.st_size);
    }
    return total;
}

QString BytesText(std::uint64_t count) {
    // One form of three: 1 байт, 2 байта, 5 байт (and 11-14 байт).
    const std::uint64_t tens = count % 100, units = count % 10;
    // The teens are tested first: 112 ends in 2 but has 12 as its last two digits, so it takes
    // "байт", while 22 takes "байта".
    const char* form = tens >= 11 && tens <= 14 ? "байт" : units >= 2 && units <= 4 ? "байта" : "байт";
    return QString::number(count) + u' ' + QString::fromUtf8(form);
}

QString SizeText(std::uint64_t bytes) {
    static const char* const kUnits[] = {"КиБ", "МиБ", "ГиБ", "ТиБ"};
    if (bytes < 1024)
        return BytesText(bytes);
    double value = double(bytes) / 1024;
    int unit = 0;
    // Stops at the last unit, so larger sizes show as a growing count of ТиБ instead of running
    // past the table.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    // One decimal below 10, none above: 1536 bytes give "1,5 КиБ". QString::number writes a point
    // whatever the locale, hence the replacement by a comma.
    QString number = QString::number(value, 'f', value < 10 ? 1 : 0);
    number.replace(u'.', u',');
    // A whole value drops its decimal: 2048 bytes become "2,0" and then "2 КиБ".
    if (number.endsWith(QStringLiteral(",0")))
        number.chop(2);
    return number + u' ' + QString::fromUtf8(kUnits[unit]);
}

QString DescribeJournalRoom(const JournalRoom& room) {
    // Tested first because MeasureJournalRoom returns early on an error, leaving `available` at 0
    // without having measured it.
    if (room.error)
        return QStringLiteral("журнал для отмены недоступен: ") + Reason(room.error);
    return QStringLiteral("для отмены нужно сохранить %1 прежнего содержимого файлов, а в журнале есть место для %2")
        .arg(SizeText(room.needed), SizeText(room.available));
}

int BatchJournal::Open(std::unique_ptr<BatchJournal>& out, const JournalLimits& limits) {
    std::unique_ptr<BatchJournal> journal(new BatchJournal());
    journal->limits_ = limits;
    if (const int error = OpenStateFolder("journal", true, journal->folder_))
        return error;
    const int folder = journal->folder_.get();
    journal->id_ = NewBatchId();
    // The index is born under a name of its own, locked, and renamed into
    // place once the pack is there and the header written: a batch is never
    // seen before its owner holds it, nor with an index that points at no
    // pack; a pack whose index is being born is not taken for a leftover.
    const std::string pack = PackName(journal->id_), index = IndexName(journal->id_);
    const std::string fresh = index + std::string(kNewSuffix);
    const int indexFd = ::openat(folder, fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (indexFd < 0)
        return errno;
    journal->index_.Reset(indexFd);
    // Waits rather than fails, since a Prune elsewhere may hold the new file for a moment.
    int error = ::flock(indexFd, LOCK_EX) == 0 ? 0 : errno;
    if (!error) {
        const int packFd = ::openat(folder, pack.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (packFd < 0)
            error = errno;
        journal->pack_.Reset(packFd);
    }
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const QByteArray header = FormatBatchBlock(now);
    if (!error)
        error = WriteAllAt(indexFd, header.constData(), std::size_t(header.size()), 0);
    // The lock stays with the open file, not its name, so the batch appears under its final name
    // already locked. If a Prune got the lock first and unlinked the new index, this rename fails
    // and Open reports the error.
    if (!error && ::renameat(folder, fresh.c_str(), folder, index.c_str()) != 0)
        error = errno;
    if (error) {
        // The pack is unlinked only if this call created it; O_EXCL refuses one that was already
        // there.
        if (journal->pack_.valid())
            ::unlinkat(folder, pack.c_str(), 0);
        ::unlinkat(folder, fresh.c_str(), 0);
        journal->finished_ = true;
        return error;
    }
    journal->indexSize_ = std::uint64_t(header.size());
    // Scanned once here and afterwards renewed only by Prune, so a Keep that has room needs no
    // pass over the folder.
    journal->others_ = Measure(folder, journal->id_).total;
    journal->dirty_ = true;
    out = std::move(journal);
    return 0;
}

// The error is lost here; a caller who needs to know whether the last sync worked calls Finish
// first.
BatchJournal::~BatchJournal() { (void)Finish(); }

// Applies to records written by later Keep calls; those already in the index stay as they are.
void BatchJournal::SetEncodings(int from, int to) {
    from_ = from;
    to_ = to;
}

// Room for `size` more bytes of this batch: under the cap, letting older
// batches go where needed, and above the disk's reserve.
int BatchJournal::MakeRoom(std::uint64_t size) {
    const std::uint64_t mine = packSize_ + indexSize_ + size + kRecordRoom;
    // Letting others go cannot help a batch that alone exceeds the cap. The test also keeps `cap -
    // mine` below from wrapping around.
    if (mine > limits_.cap)
        return kJournalFull;
    if (others_ + mine > limits_.cap)
        others_ = Prune(folder_.get(), id_, limits_.cap - mine, others_);
    if (others_ + mine > limits_.cap)
        return kJournalFull;
    std::uint64_t free = 0;
    if (FreeAboveReserve(folder_.get(), free) != 0)
        return kNoJournalCopy;
    if (free < size + kRecordRoom) {
        // What the older batches take comes back to the disk when they go.
        const std::uint64_t missing = size + kRecordRoom - free;
        // Asks the others to shrink by what is missing. With 4 MiB free for a 10 MiB file, that is
        // 6 MiB and 4 KiB, so 50 MiB of older batches must come down to just under 44. The free
        // space is then measured again, since held batches may have stayed.
        others_ = Prune(folder_.get(), id_, others_ > missing ? others_ - missing : 0, others_);
        if (FreeAboveReserve(folder_.get(), free) != 0 || free < size + kRecordRoom)
            return kJournalFull;
    }
    return 0;
}

// Cuts both files back to their counted sizes. This works because Keep raises packSize_ and
// indexSize_ only after both of its writes succeeded.
void BatchJournal::Rollback() {
    ::ftruncate(pack_.get(), off_t(packSize_));
    ::ftruncate(index_.get(), off_t(indexSize_));
}

// Writes the bytes first and the record second, so a record is not written before its content.
// Each failure after the copying starts rolls both files back, leaving the batch as it was before
// the call.
int BatchJournal::Keep(const OldContent& old, std::uint64_t& token) {
    if (finished_)
        return kNoJournalCopy;
    const std::uint64_t size = std::uint64_t(old.info.st_size);
    if (const int error = MakeRoom(size))
        return error;

    // The old bytes into the pack, hashed on the way.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // At least one byte even for an empty file: a read into a zero-length buffer would return 0
    // and hide that the file has grown since its stat.
    std::vector<char> buffer(std::min<std::uint64_t>(std::max<std::uint64_t>(size, 1), kPiece));
    std::uint64_t done = 0;
    for (;;) {
        const ssize_t got = ::pread(old.fd, buffer.data(), buffer.size(), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            Rollback();
            return kNoJournalCopy;
        }
        if (got == 0)
            break;
        hash.addData(QByteArrayView(buffer.data(), got));
        if (const int error = WriteAllAt(pack_.get(), buffer.data(), std::size_t(got), packSize_ + done)) {
            Rollback();
            return error == ENOSPC || error == EDQUOT ? kJournalFull : kNoJournalCopy;
        }
        done += std::uint64_t(got);
    }
    // The loop reads to the end of the file, not to `size`, so both a shortened and a lengthened
    // file show up here.
    if (done != size) {
        Rollback();
        return kChangedMeanwhile;
    }

    JournalEntry entry;
    std::error_code ignored;
    entry.record.path = fs::absolute(old.path, ignored).native();
    entry.record.device = old.info.st_dev;
    entry.record.inode = old.info.st_ino;
    entry.record.oldSize = size;
    entry.record.mtimeSeconds = old.info.st_mtim.tv_sec;
    entry.record.mtimeNanoseconds = old.info.st_mtim.tv_nsec;
    entry.record.newSize = old.newSize;
    BirthOf(old.fd, entry.record.birthSeconds, entry.record.birthNanoseconds);
    entry.record.oldSha256 = hash.result();
    entry.record.newSha256 = old.newSha256;
    // Old contents lie end to end in the pack: after files of 100 and 50 bytes the offsets are 0
    // and 100, and the next one starts at 150.
    entry.packOffset = packSize_;
    entry.from = from_;
    entry.to = to_;
    const QByteArray block = FormatEntryBlock(entry);
    if (const int error = WriteAllAt(index_.get(), block.constData(), std::size_t(block.size()), indexSize_)) {
        Rollback();
        return error == ENOSPC || error == EDQUOT ? kJournalFull : kNoJournalCopy;
    }
    lastPackStart_ = packSize_;
    lastIndexStart_ = indexSize_;
    lastOpen_ = true;
    packSize_ += size;
    indexSize_ += std::uint64_t(block.size());
    // The token is the record's position in the index counted from 0, which is how Dropped names
    // it later.
    token = records_++;
    dirty_ = true;
    return 0;
}

void BatchJournal::Dropped(std::uint64_t token) {
    if (finished_ || token >= records_)
        return;
    // Only the last record's start is remembered, so only one record can be cut off this way. Its
    // number is then given to the next Keep, which keeps tokens equal to positions in the index.
    if (lastOpen_ && token + 1 == records_) {
        // The last record, with nothing after it: taken out again.
        packSize_ = lastPackStart_;
        indexSize_ = lastIndexStart_;
        Rollback();
        lastOpen_ = false;
        --records_;
        dirty_ = true;
        return;
    }
    // An earlier record stays in place, as removing it would shift the numbers of those after it;
    // a block appended to the index cancels it instead. records_ is unchanged and dropped_ grows:
    // three records with one dropped give kept() == 2. If the write fails, the record still counts
    // as kept.
    const QByteArray block = FormatDroppedBlock(std::size_t(token));
    if (WriteAllAt(index_.get(), block.constData(), std::size_t(block.size()), indexSize_) == 0) {
        indexSize_ += std::uint64_t(block.size());
        ++dropped_;
        // The index now has a block after the last record, and cutting that record off would take
        // this block with it.
        lastOpen_ = false;
        dirty_ = true;
    }
}

int BatchJournal::Sync() {
    if (!dirty_)
        return 0;
    // Both written out first, so that one disk commit covers them.
    ::sync_file_range(pack_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    ::sync_file_range(index_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    // The calls above merely start the writing; these wait for it and report failure. On an error
    // dirty_ stays set, so the next Sync tries again.
    if (::fdatasync(pack_.get()) != 0 || ::fdatasync(index_.get()) != 0)
        return errno;
    // The new files' names live in the folder, which needs its own fsync to survive a crash. Once
    // is enough, since the names do not change after Open.
    if (!folderSynced_) {
        if (::fsync(folder_.get()) != 0)
            return errno;
        folderSynced_ = true;
    }
    dirty_ = false;
    return 0;
}

int BatchJournal::Finish() {
    if (finished_)
        return 0;
    int error = 0;
    // An empty batch is removed while its lock is still held, so nobody can pick it up in between.
    if (kept() == 0) {
        RemoveBatch(folder_.get(), id_);
        ::fsync(folder_.get());
    } else {
        error = Sync();
    }
    // Set even when Sync failed: the error is returned once, later calls give 0, and Keep refuses
    // further files.
    finished_ = true;
    pack_.Reset();
    index_.Reset();  // and with it the lock
    return error;
}

int ListJournal(std::vector<JournalBatch>& out) {
    out.clear();
    UniqueFd folder;
    if (const int error = OpenStateFolder("journal", false, folder))
        return error == ENOENT ? 0 : error;
    Listing listing;
    if (const int error = ListFolder(folder.get(), listing))
        return error;
    for (auto id = listing.ids.rbegin(); id != listing.ids.rend(); ++id) {
        JournalBatch batch;
        batch.id = *id;
        const int fd = ::openat(folder.get(), IndexName(*id).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        // The batch may have been let go since the folder was listed; one that cannot be opened is
        // left out.
        if (fd < 0)
            continue;
        UniqueFd index(fd);
        QByteArray text;
        const std::uint64_t pack = SizeAt(folder.get(), PackName(*id));
        // Read without the lock, so a batch in progress can be listed too; LockJournalBatch reads
        // the index again under the lock before an undo.
        if (ReadWhole(fd, text) != 0 || !ParseIndex(text, batch.index)) {
            if (pack == 0)
                continue;  // no old bytes kept yet: nothing to take back from it
            batch.index = {};
            batch.damaged = true;
        }
        UniqueFd lock;
        // The lock is tried only to see whether someone holds it and is dropped at the end of this
        // turn. Failures other than EWOULDBLOCK do not count as busy.
        batch.busy = TryLock(folder.get(), *id, O_RDONLY, lock) == EWOULDBLOCK;
        batch.bytes = std::uint64_t(text.size()) + pack;
        out.push_back(std::move(batch));
    }
    return 0;
}

int LockJournalBatch(const std::string& id, LockedBatch& out) {
    LockedBatch batch;
    if (const int error = OpenStateFolder("journal", false, batch.folder, &batch.where))
        return error;
    // Locked before it is read, so the parsed index cannot go stale under a batch still writing.
    // O_RDWR because MarkUndone appends through this same descriptor.
    if (const int error = TryLock(batch.folder.get(), id, O_RDWR, batch.index))
        return error;
    QByteArray text;
    if (const int error = ReadWhole(batch.index.get(), text))
        return error;
    if (!ParseIndex(text, batch.parsed))
        return EINVAL;
    const int pack = ::openat(batch.folder.get(), PackName(id).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (pack < 0)
        return errno;
    batch.pack.Reset(pack);
    // Handed over only when complete; on the earlier returns the local batch goes away and its
    // lock with it.
    out = std::move(batch);
    return 0;
}

// Appends at the size fstat reports, an end that holds still because the caller has the batch
// locked. `undone` is set once the block is written, even if the sync after it fails.
int MarkUndone(LockedBatch& batch) {
    struct stat info;
    if (::fstat(batch.index.get(), &info) != 0)
        return errno;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const QByteArray block = FormatUndoneBlock(now);
    if (const int error = WriteAllAt(batch.index.get(), block.constData(), std::size_t(block.size()),
                                     std::uint64_t(info.st_size)))
        return error;
    batch.parsed.undone = true;
    return ::fdatasync(batch.index.get()) == 0 ? 0 : errno;
}

// An entry with no old bytes skips the loop, and the hash of nothing is compared with the recorded
// one.
bool EntryIntact(int pack, const JournalEntry& entry) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(std::min<std::uint64_t>(std::max<std::uint64_t>(entry.record.oldSize, 1), kPiece));
    std::uint64_t done = 0;
    while (done < entry.record.oldSize) {
        // Limited to what is left of this entry, so the hash does not run on into the next file's
        // bytes in the pack.
        const std::size_t want = std::size_t(std::min<std::uint64_t>(buffer.size(), entry.record.oldSize - done));
        const ssize_t got = ::pread(pack, buffer.data(), want, off_t(entry.packOffset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 means that the pack ends before the entry does, so its content is
        // incomplete.
        if (got <= 0)
            return false;
        hash.addData(QByteArrayView(buffer.data(), got));
        done += std::uint64_t(got);
    }
    return hash.result() == entry.record.oldSha256;
}

}  // namespace talver
