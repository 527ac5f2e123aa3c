/*
 * Goes through the entries a killed run left in the "recovery" folder and brings each recorded
 * file to a known state. RecoverInterruptedRewrites removes unfinished leftovers first, then locks
 * each recorded entry's bytes, reads its record and passes it to Settle. Settle compares the
 * file's size and hash with both recorded states and has CopyBack write the old bytes only when
 * neither fits. The lock is held until the entry is removed or given up, so two starts at once do
 * not work on one entry.
 */
#include "files/state/recovery.h"

#include "files/failure/failure_text.h"
#include "files/paths/located_path.h"
#include "files/paths/write_all.h"
#include "files/state/state_folder.h"
#include "files/state/temp_names.h"

#include <QCryptographicHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace talver {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kPiece = std::size_t(1) << 20;

// The SHA-256 and size of everything in the file.
bool HashOf(int fd, QByteArray& hash, std::uint64_t& size) {
    QCryptographicHash sha(QCryptographicHash::Sha256);
    std::vector<char> buffer(kPiece);
    size = 0;
    for (;;) {
        // `size` doubles as the read offset, so the descriptor's own position is neither used nor
        // moved. On failure errno is left for the caller, which turns it into a reason.
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), off_t(size));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        sha.addData(QByteArrayView(buffer.data(), got));
        size += std::uint64_t(got);
    }
    hash = sha.result();
    return true;
}

int CopyBack(int from, int to, std::uint64_t size) {
    std::vector<char> buffer(kPiece);
    for (off_t at = 0; std::uint64_t(at) < size;) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        // A copy that ends before `size` bytes counts as EIO, since a read of 0 sets no errno and
        // the loop would otherwise never end.
        if (got <= 0)
            return got < 0 ? errno : EIO;
        // Nothing else in the loop advances `at`; it moves through the pointer given to WriteAll.
        if (const int error = WriteAll(to, std::string_view(buffer.data(), std::size_t(got)), &at))
            return error;
    }
    // The cut comes after the writes and drops what a longer new version left behind: with 5 old
    // bytes over 9, bytes 5 to 8 go. The sync must succeed before the caller may remove the copy.
    if (::ftruncate(to, off_t(size)) != 0 || ::fsync(to) != 0)
        return errno;
    return 0;
}

// Settles one record: true when its entry may go, with `restored` set when
// the file was given its old bytes back; false with a reason otherwise.
bool Settle(int state, const std::string& id, const FileRecord& record, bool& restored, QString& reason) {
    restored = false;
    Location where;
    struct stat info;
    if (const int error = Locate(fs::path(record.path), LinkRule::Owner, where); error != 0) {
        reason = Reason(error);
        return false;
    }
    if (StatOf(where, info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != record.device ||
        info.st_ino != record.inode) {
        reason = QStringLiteral("на месте файла теперь другой файл или ничего нет");
        return false;
    }
    UniqueFd file;
    // Opened for writing even if nothing turns out to need restoring, so a file that cannot be
    // written keeps its entry. O_NONBLOCK keeps the open from waiting should the name have become
    // a pipe.
    if (const int error = OpenAt(where, O_RDWR | O_NOCTTY | O_NONBLOCK, file); error != 0) {
        reason = Reason(error);
        return false;
    }
    std::int64_t born = 0, bornNanoseconds = 0;
    // Inode numbers are reused, so a new file can carry the recorded one; the birth time tells
    // them apart. Two zeros mean none was recorded, and then, or where the file system gives none,
    // this test is passed over.
    if ((record.birthSeconds != 0 || record.birthNanoseconds != 0) && BirthOf(file.get(), born, bornNanoseconds) &&
        (born != record.birthSeconds || bornNanoseconds != record.birthNanoseconds)) {
        reason = QStringLiteral("на месте файла теперь другой файл или ничего нет");
        return false;
    }
    QByteArray hash;
    std::uint64_t size = 0;
    if (!HashOf(file.get(), hash, size)) {
        reason = Reason(errno);
        return false;
    }
    if ((size == record.oldSize && hash == record.oldSha256) || (size == record.newSize && hash == record.newSha256))
        return true;
    UniqueFd copy;
    QByteArray copyHash;
    std::uint64_t copySize = 0;
    // The copy is proved against the record before the first byte of the file is touched. This
    // second open does not disturb the caller's flock, which belongs to its own open of the same
    // file.
    if (OpenEntryBytes(state, id, O_RDONLY, copy) != 0 || !HashOf(copy.get(), copyHash, copySize) ||
        copySize != record.oldSize || copyHash != record.oldSha256) {
        reason = QStringLiteral("резервная копия повреждена");
        return false;
    }
    if (const int error = CopyBack(copy.get(), file.get(), record.oldSize); error != 0) {
        reason = Reason(error);
        return false;
    }
    restored = true;
    return true;
}

}  // namespace

RecoveryReport RecoverInterruptedRewrites() {
    RecoveryReport report;
    report.leftovers = RemoveLeftTempFiles();
    UniqueFd state;
    fs::path where;
    if (OpenStateFolder("recovery", false, state, &where) != 0)
        return report;
    EntryIds ids;
    if (ListEntries(state.get(), ids) != 0)
        return report;
    // Only what no live run holds: a copy being taken, or a record whose
    // rewrite still runs, is locked by its owner.
    // A record being written is held through its entry's bytes.
    for (const std::string& name : ids.orphanNames) {
        // ListEntries puts only these two endings in orphanNames, so whatever is not ".record-new"
        // ends in ".bytes": "17-ab.record-new" gives the id "17-ab".
        constexpr std::string_view kNewRecord = ".record-new", kBytes = ".bytes";
        const std::string_view suffix = name.ends_with(kNewRecord) ? kNewRecord : kBytes;
        const std::string id = name.substr(0, name.size() - suffix.size());
        UniqueFd owned;
        const int locked = LockEntryBytes(state.get(), id, owned);
        // ENOENT means the entry has no bytes file, so nobody can be holding it. Any other lock
        // error leaves the name in place.
        if ((locked == 0 || locked == ENOENT) && ::unlinkat(state.get(), name.c_str(), 0) == 0)
            ++report.leftovers;
    }
    for (const std::string& id : ids.recorded) {
        UniqueFd owned;
        const int locked = LockEntryBytes(state.get(), id, owned);
        if (locked == EWOULDBLOCK)
            continue;
        FileRecord record;
        // Read even when the lock failed for another cause, so that the report can still name the
        // user's file.
        const int read = ReadRecord(state.get(), id, record);
        if (read == ENOENT)
            continue;  // settled meanwhile, by its owner or another start
        if (read != 0) {
            report.unrestored.push_back({fs::path(), EntryBytesPath(where, id),
                                         QStringLiteral("запись о файле повреждена")});
            continue;
        }
        bool restored = false;
        QString reason;
        // Mostly a copy that is missing: without its bytes there is nothing to restore from, so
        // the entry is reported and kept.
        if (locked != 0) {
            report.unrestored.push_back({fs::path(record.path), EntryBytesPath(where, id),
                                         QStringLiteral("резервная копия повреждена")});
            continue;
        }
        if (!Settle(state.get(), id, record, restored, reason)) {
            report.unrestored.push_back({fs::path(record.path), EntryBytesPath(where, id), reason});
            continue;
        }
        if (restored)
            report.restored.push_back(fs::path(record.path));
        (void)RemoveEntry(state.get(), id);
    }
    return report;
}

}  // namespace talver
