#include "files/rewrite/file_rewrite.h"

#include "files/rewrite/atomic_replace.h"
#include "files/failure/failure_text.h"
#include "files/paths/located_path.h"
#include "files/paths/write_all.h"
#include "files/rewrite/opened_file.h"
#include "files/rewrite/read_buffer.h"
#include "files/state/state_folder.h"
#include "files/state/temp_names.h"

#include <QCryptographicHash>

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace talver {
namespace fs = std::filesystem;
namespace {

// About 1 MiB a read: large enough that the calls cost nothing next to the
// conversion, small enough that memory stays flat at any file size.
constexpr std::size_t kPiece = std::size_t(1) << 20;
constexpr int kNameAttempts = 100;
constexpr std::size_t kRandomLength = 6;

// A failure inside a pass, carried out of the conversion's put calls.
struct FileFailure {
    int error;
    bool reading;
};

[[noreturn]] void Fail(int error, bool reading = false) { throw FileFailure{error, reading}; }

// A full disk under the recovery copy is named as such: the user can make
// room there and try again.
[[noreturn]] void FailRecoveryCopy(int error) {
    Fail(error == ENOSPC || error == EDQUOT ? kNoRoomForRecoveryCopy : kNoRecoveryCopy);
}

std::string RandomLetters() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char noise[kRandomLength];
    if (::getrandom(noise, sizeof noise, GRND_NONBLOCK) != ssize_t(sizeof noise)) {
        std::uint64_t seed = std::uint64_t(::getpid()) * 0x9E3779B97F4A7C15u ^ std::uint64_t(std::clock()) ^
                             std::uint64_t(std::time(nullptr)) << 20;
        for (unsigned char& byte : noise) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            byte = static_cast<unsigned char>(seed >> 56);
        }
    }
    std::string letters;
    for (unsigned char byte : noise)
        letters += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return letters;
}

// Up to `size` bytes at `offset`; fewer only at the end of the file.
ssize_t ReadAt(int fd, char* buffer, std::size_t size, off_t offset) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::pread(fd, buffer + filled, size - filled, offset + off_t(filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        filled += std::size_t(got);
    }
    return ssize_t(filled);
}

bool SameIdentity(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Unchanged since it was read: the same size and modification time, and
// (before anything of ours touched it) the same change time, which moves
// with every chmod, chown, attribute and rename too.
bool SameContent(const struct stat& a, const struct stat& b, bool withCtime) {
    return a.st_size == b.st_size && SameTime(a.st_mtim, b.st_mtim) && (!withCtime || SameTime(a.st_ctim, b.st_ctim));
}

bool InOwnGroups(gid_t group) {
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Whether a new file made by this user can take the old one's owner and
// group (chown(2): root may give any, others only their own file to one of
// their groups).
bool CanGiveOwner(const struct stat& old) {
    const uid_t user = ::geteuid();
    return user == 0 || (old.st_uid == user && InOwnGroups(old.st_gid));
}

std::vector<std::string> AttributeNames(int fd) {
    std::vector<std::string> names;
    std::string list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0)
            return names;  // none, or a file system without them
        list.resize(std::size_t(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(std::size_t(got));
            break;
        }
        if (errno != ERANGE)
            return names;
    }
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        names.emplace_back(list.substr(at, end - at));
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return names;
}

bool CopyAttribute(int from, int to, const std::string& name) {
    std::string value;
    for (;;) {
        const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value.resize(std::size_t(size));
        const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(std::size_t(got));
            break;
        }
        if (errno != ERANGE)
            return false;
    }
    return ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) == 0;
}

// Gives the new file everything of the old one: owner and group, every
// extended attribute by name (the access ACL is system.posix_acl_access) and
// none it does not have (a folder's default ACL, say), then the mode.
// False when any of it cannot be given: the caller then rewrites in place.
bool CarryAttributes(int to, int from, const struct stat& old) {
    struct stat own;
    if (::fstat(to, &own) != 0)
        return false;
    if ((own.st_uid != old.st_uid || own.st_gid != old.st_gid) && ::fchown(to, old.st_uid, old.st_gid) != 0)
        return false;
    const std::vector<std::string> names = AttributeNames(from);
    for (const std::string& name : names)
        if (!CopyAttribute(from, to, name))
            return false;
    for (const std::string& name : AttributeNames(to))
        if (std::find(names.begin(), names.end(), name) == names.end() && ::fremovexattr(to, name.c_str()) != 0)
            return false;
    // Last: chown may have cleared set-user-ID and set-group-ID bits.
    if (::fchmod(to, old.st_mode & 07777) != 0 || ::fstat(to, &own) != 0)
        return false;
    return (own.st_mode & 07777) == (old.st_mode & 07777) && own.st_uid == old.st_uid && own.st_gid == old.st_gid;
}

void SyncFolderOf(const Location& where) {
    const int fd = ::openat(where.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The new content is in place by now; a folder that cannot be synced
    // (some file systems refuse) does not undo that.
    ::fsync(fd);
    ::close(fd);
}

// The temporary file of a replace: closed and removed unless it took the
// old file's place.
class TempFile {
public:
    explicit TempFile(const Location& where) : where_(where) {}
    ~TempFile() { Discard(); }

    bool created() const { return fd_.valid(); }
    bool named() const { return !name_.empty(); }
    int fd() const { return fd_.get(); }
    const std::string& name() const { return name_; }

    // Without a name (O_TMPFILE) where the file system allows, so that a run
    // killed before the exchange leaves nothing behind and no search meets
    // it; else created exclusively under a fresh name, as mkstemp does,
    // noted first in the state folder for the next start to remove.
    // Either way with the given mode, so that the kernel applies the umask
    // (and a default ACL).
    int Create(mode_t mode) {
        const int unnamed = ::openat(where_.folder.get(), ".", O_TMPFILE | O_RDWR | O_NOCTTY | O_CLOEXEC, mode);
        if (unnamed >= 0) {
            fd_.Reset(unnamed);
            return 0;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return errno;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            std::string candidate = Candidate();
            Note(candidate);
            const int fd = ::openat(where_.folder.get(), candidate.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd >= 0) {
                fd_.Reset(fd);
                name_ = std::move(candidate);
                return 0;
            }
            const int error = errno;
            Settled();
            if (error != EEXIST)
                return error;
        }
        return EEXIST;
    }

    // Gives a file made without a name one in its folder, just before it
    // takes the old file's place: a fresh temporary name, or `exactly`
    // (EEXIST when that is taken), noted first as a named one is.
    int Name(const std::string* exactly = nullptr) {
        if (named())
            return 0;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            std::string candidate = exactly ? *exactly : Candidate();
            if (!exactly)
                Note(candidate);
            const int error = LinkAs(candidate);
            if (error == 0) {
                name_ = std::move(candidate);
                return 0;
            }
            Settled();
            if (error != EEXIST || exactly)
                return error;
        }
        return EEXIST;
    }

    // After it has taken the old file's place, the name holds the old file
    // (an exchange) or nothing (a rename).
    void Committed() {
        fd_.Reset();
        name_.clear();
        Settled();
    }

    // The name no longer leads to this file: it is someone else's now.
    void Forget() {
        fd_.Reset();
        name_.clear();
        Settled();
    }

    void Discard() {
        fd_.Reset();
        if (!name_.empty())
            ::unlinkat(where_.folder.get(), name_.c_str(), 0);
        name_.clear();
        Settled();
    }

private:
    std::string Candidate() const {
        std::string stem = "." + where_.name;
        const std::size_t room = NAME_MAX - kTempFileMarker.size() - kRandomLength;
        if (stem.size() > room)
            stem.resize(room);
        return stem + std::string(kTempFileMarker) + RandomLetters();
    }

    // The name, noted in the state folder before the file takes it
    // (temp_names.h), with the folder as the kernel reached it.
    void Note(const std::string& name) {
        char proc[32], real[PATH_MAX];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", where_.folder.get());
        const ssize_t size = ::readlink(proc, real, sizeof real);
        noted_ = size > 0 && size < ssize_t(sizeof real) && real[0] == '/' &&
                 NoteTempName(fs::path(std::string(real, std::size_t(size))), name);
    }

    void Settled() {
        if (noted_)
            TempNameSettled();
        noted_ = false;
    }

    // Links the unnamed file under `name`: through /proc, which any user
    // may, else by descriptor, which needs CAP_DAC_READ_SEARCH.
    int LinkAs(const std::string& name) const {
        char proc[32];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_.get());
        if (::linkat(AT_FDCWD, proc, where_.folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != ENOENT && errno != ENOTDIR)
            return errno;
        return ::linkat(fd_.get(), "", where_.folder.get(), name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    }

    const Location& where_;
    UniqueFd fd_;
    std::string name_;
    bool noted_ = false;
};

void SetModified(int fd, const timespec& modified) {
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    if (::futimens(fd, times) != 0)
        Fail(errno);
}

}  // namespace

class Rewrite {
public:
    Rewrite(fs::path path, Conversion& conversion, RewriteInput input, int inputFd, const RewriteOptions& options)
        : path_(std::move(path)), conversion_(&conversion), input_(input), inputFd_(inputFd), options_(options),
          temp_(where_) {}

    // With the file located and opened already (and perhaps locked).
    Rewrite(OpenedFile file, Conversion& conversion, RewriteInput input, int inputFd, const RewriteOptions& options)
        : Rewrite(file.path, conversion, input, inputFd, options) {
        where_ = std::move(file.where);
        old_ = std::move(file.fd);
        old_info_ = file.info;
        exists_ = file.exists;
        lock_ = std::move(file.lock);
        opened_ = true;
    }

    ~Rewrite() { DropKept(); }

    // Everything up to the moment the new bytes would take the file's
    // place; true when they wait for Commit.
    bool Prepare() {
        try {
            if (const std::optional<RewriteOutcome::How> how = Go()) {
                outcome_.how = *how;
                return false;
            }
            return true;
        } catch (const FileFailure& failure) {
            Failed(failure);
            return false;
        }
    }

    void StartSync() {
        if (temp_.created())
            ::sync_file_range(temp_.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }

    void SyncNewBytes() {
        if (!temp_.created() || tempSynced_)
            return;
        tempSyncError_ = ::fsync(temp_.fd()) == 0 ? 0 : errno;
        tempSynced_ = true;
    }

    void Commit(bool keeperSynced, bool syncFolder) {
        try {
            if (keeper() && !keeperSynced && keeper()->Sync() != 0)
                Fail(kNoJournalCopy);
            outcome_.how = Replace(syncFolder);
            kept_.reset();
        } catch (const FileFailure& failure) {
            Failed(failure);
        }
    }

    void SyncFolder() const { SyncFolderOf(where_); }

    std::pair<std::uint64_t, std::uint64_t> FolderId() const {
        struct stat info {};
        ::fstat(where_.folder.get(), &info);
        return {info.st_dev, info.st_ino};
    }

    const RewriteOutcome& outcome() const { return outcome_; }

private:
    enum class Plan { Replace, InPlace };

    OldContentKeeper* keeper() const { return exists_ ? options_.keeper : nullptr; }

    void Failed(const FileFailure& failure) {
        DropKept();
        temp_.Discard();
        outcome_.error = failure.error;
        outcome_.reading = failure.reading;
    }

    void DropKept() {
        if (kept_ && options_.keeper)
            options_.keeper->Dropped(*kept_);
        kept_.reset();
    }

    // The old content to the keeper, before anything takes its place.
    void Keep() {
        if (!keeper())
            return;
        const QByteArray hash = newHash_.result();
        std::uint64_t token = 0;
        const OldContentKeeper::OldContent old{old_.get(), old_info_, path_, newSize_, hash};
        if (const int error = keeper()->Keep(old, token))
            Fail(error);
        kept_ = token;
    }

    // The modification time the new content gets, if not the write's own.
    std::optional<timespec> Modified() const {
        if (options_.modified)
            return options_.modified;
        if (options_.keepModified && exists_)
            return old_info_.st_mtim;
        return std::nullopt;
    }

    std::optional<RewriteOutcome::How> Go() {
        const bool own = input_ == RewriteInput::OwnContent;
        if (!opened_) {
            OpenedFile file;
            if (const int error = OpenFile(path_, file, !own)) {
                // A regular file that would not open is a failure to read it.
                struct stat info;
                Fail(error, own || (StatOf(file.where, info) == 0 && S_ISREG(info.st_mode)));
            }
            where_ = std::move(file.where);
            old_ = std::move(file.fd);
            old_info_ = file.info;
            exists_ = file.exists;
        } else if (!exists_ && own) {
            Fail(ENOENT, true);
        }
        if (exists_ && !lock_.held()) {
            // One writer per file: the lock before the bytes are read.
            const int error = WriterLock::Take(old_info_.st_dev, old_info_.st_ino, lock_);
            if (error == kOtherWriter)
                Fail(error);
            if (::fstat(old_.get(), &old_info_) != 0)
                Fail(errno, true);
        }
        if (own)
            inputFd_ = old_.get();
        // A small file is read in one piece of its size (the end seen at
        // once), a large one a piece at a time.
        const std::size_t piece =
            own && exists_ ? std::clamp<std::size_t>(std::size_t(old_info_.st_size) + 1, 4096, kPiece) : kPiece;
        buffer_.emplace(piece);
        compare_.emplace(piece);
        outcome_.oldSize = exists_ ? std::uint64_t(old_info_.st_size) : 0;
        outcome_.device = old_info_.st_dev;
        outcome_.inode = old_info_.st_ino;
        outcome_.newInode = old_info_.st_ino;
        plan_ = exists_ && (old_info_.st_nlink > 1 || !CanGiveOwner(old_info_)) ? Plan::InPlace : Plan::Replace;
        // The hash of the new bytes is for the recovery record and the
        // keeper alone.
        hashComplete_ = plan_ == Plan::InPlace || keeper();

        // Pass one: the new bytes into the temporary file (Replace), or only
        // checked and hashed (InPlace), and compared with the old ones.
        equal_ = exists_;
        Pass(inputFd_, [this](std::string_view piece) { FirstPassPiece(piece); });
        outcome_.newSize = newSize_;
        if (equal_ && newSize_ == std::uint64_t(old_info_.st_size))
            return RewriteOutcome::How::Unchanged;
        if (plan_ == Plan::Replace && !temp_.created())
            StartTemp(newSize_);
        if (plan_ == Plan::Replace) {
            if (!exists_ || CarryAttributes(temp_.fd(), old_.get(), old_info_)) {
                if (const std::optional<timespec> modified = Modified())
                    SetModified(temp_.fd(), *modified);
                if (::fstat(temp_.fd(), &tempWritten_) != 0)
                    Fail(errno);
                Keep();
                // What waits for Commit needs no buffers: a group holds many.
                conversion_ = nullptr;
                buffer_.reset();
                compare_.reset();
                return std::nullopt;
            }
            temp_.Discard();
            plan_ = Plan::InPlace;
        }
        return InPlace();
    }

    // One pass over the input through the conversion.
    void Pass(int fd, const Conversion::Put& put) {
        conversion_->Start();
        if (input_ != RewriteInput::Nothing) {
            for (off_t at = 0;;) {
                const ssize_t got = ReadAt(fd, buffer_->data(), buffer_->size(), at);
                if (got < 0)
                    Fail(errno, true);
                if (got == 0)
                    break;
                conversion_->Feed(std::string_view(buffer_->data(), std::size_t(got)), put);
                at += got;
            }
        }
        conversion_->Finish(put);
    }

    void FirstPassPiece(std::string_view piece) {
        if (hashComplete_)
            newHash_.addData(QByteArrayView(piece.data(), qsizetype(piece.size())));
        if (equal_) {
            if (!SameAsOld(piece, newSize_)) {
                equal_ = false;
                if (plan_ == Plan::Replace)
                    StartTemp(newSize_);
            }
        } else if (plan_ == Plan::Replace && !temp_.created()) {
            StartTemp(newSize_);
        }
        if (!equal_ && plan_ == Plan::Replace)
            WriteToTemp(piece, newSize_);
        newSize_ += piece.size();
    }

    bool SameAsOld(std::string_view piece, std::uint64_t offset) {
        while (!piece.empty()) {
            const std::size_t size = std::min(piece.size(), compare_->size());
            const ssize_t got = ReadAt(old_.get(), compare_->data(), size, off_t(offset));
            if (got < 0)
                Fail(errno, true);
            if (std::size_t(got) != size || std::memcmp(compare_->data(), piece.data(), size) != 0)
                return false;
            piece.remove_prefix(size);
            offset += size;
        }
        return true;
    }

    // The new bytes differ from the old ones from `prefix` on: a temporary
    // file begins with the bytes they share.
    void StartTemp(std::uint64_t prefix) {
        if (exists_)
            RequireWritable();
        // Never more open than the old file until it takes its place: a kill
        // in between leaves the temporary file behind.
        const mode_t mode = exists_ ? old_info_.st_mode & 0666 : 0666;
        if (const int error = temp_.Create(mode)) {
            if (exists_ && (error == EACCES || error == EPERM)) {
                // A folder the user cannot write to, a file it can.  The new
                // bytes get hashed on the way in place.
                plan_ = Plan::InPlace;
                return;
            }
            Fail(error);
        }
        off_t from = 0;
        while (std::uint64_t(from) < prefix) {
            const ssize_t got = ReadAt(old_.get(), buffer_->data(), std::min<std::uint64_t>(buffer_->size(), prefix - std::uint64_t(from)), from);
            if (got <= 0)
                Fail(got < 0 ? errno : kChangedMeanwhile, true);
            WriteToTemp(std::string_view(buffer_->data(), std::size_t(got)), std::uint64_t(from));
            from += got;
        }
    }

    // The bytes at `at` of the temporary file, on their way to the disk at
    // once (sync_file_range(2) starts the writeback and does not wait for
    // it): the disk writes while the next piece is converted, and the fsync
    // before the exchange finds little left to do and still reports how the
    // writes ended.  Only whole pages go, so that none is written twice.
    void WriteToTemp(std::string_view bytes, std::uint64_t at) {
        if (const int error = WriteAll(temp_.fd(), bytes))
            Fail(error);
        constexpr std::uint64_t kPage = 4096;
        const std::uint64_t from = at / kPage * kPage, to = (at + bytes.size()) / kPage * kPage;
        if (to > from)
            ::sync_file_range(temp_.fd(), off_t(from), off_t(to - from), SYNC_FILE_RANGE_WRITE);
    }

    void RequireWritable() const {
        // A file without a single write bit was made read-only on purpose;
        // root's override of permission bits must not overwrite it either.
        if ((old_info_.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            Fail(EACCES);
        if (::faccessat(where_.folder.get(), where_.name.c_str(), W_OK, AT_EACCESS) != 0)
            Fail(errno == ENOENT ? kChangedMeanwhile : errno);
    }

    // The path leads to the file that was read, and it has not changed.
    void RequireFresh() const {
        Location again;
        struct stat folder, folderAgain, entry, now;
        if (Locate(path_, LinkRule::Owner, again) != 0 || ::fstat(where_.folder.get(), &folder) != 0 ||
            ::fstat(again.folder.get(), &folderAgain) != 0 || !SameIdentity(folder, folderAgain) ||
            again.name != where_.name)
            Fail(kChangedMeanwhile);
        const int error = StatOf(where_, entry);
        if (!exists_) {
            if (error != ENOENT)
                Fail(kChangedMeanwhile);
            return;
        }
        if (error != 0 || !SameIdentity(entry, old_info_) || ::fstat(old_.get(), &now) != 0 ||
            !SameContent(now, old_info_, true))
            Fail(kChangedMeanwhile);
    }

    RewriteOutcome::How Replace(bool syncFolder) {
        SyncNewBytes();
        if (tempSyncError_)
            Fail(tempSyncError_);
        struct stat fresh;
        if (::fstat(temp_.fd(), &fresh) == 0)
            outcome_.newInode = fresh.st_ino;
        RequireFresh();
        const int folder = where_.folder.get();
        RequireTempUnchanged();
        if (!exists_ && !temp_.named()) {
            // A new file: the unnamed one takes the name itself, never over
            // a file made there meanwhile.
            if (const int error = temp_.Name(&where_.name))
                Fail(error == EEXIST ? kChangedMeanwhile : error);
            temp_.Committed();
            if (syncFolder)
                SyncFolderOf(where_);
            return RewriteOutcome::How::Created;
        }
        // A name made a moment ago by this run is its own; one the
        // temporary file had all along may have been taken meanwhile.
        if (temp_.named())
            RequireTempNamed();
        else if (const int error = temp_.Name())
            Fail(error);
        const auto done = [&](RewriteOutcome::How how) {
            temp_.Committed();
            if (syncFolder)
                SyncFolderOf(where_);
            return how;
        };
        if (!exists_) {
            if (::renameat2(folder, temp_.name().c_str(), folder, where_.name.c_str(), RENAME_NOREPLACE) != 0) {
                if (errno == EEXIST)
                    Fail(kChangedMeanwhile);
                if (errno != EINVAL && errno != ENOSYS)
                    Fail(errno);
                if (::renameat(folder, temp_.name().c_str(), folder, where_.name.c_str()) != 0)
                    Fail(errno);
            }
            return done(RewriteOutcome::How::Created);
        }
        // An exchange, not a rename: what comes back is checked, and if a
        // writer slipped in after RequireFresh, it is put back.
        if (::renameat2(folder, temp_.name().c_str(), folder, where_.name.c_str(), RENAME_EXCHANGE) != 0) {
            if (errno == ENOENT)
                Fail(kChangedMeanwhile);
            if (errno != EINVAL && errno != ENOSYS)
                Fail(errno);
            if (::renameat(folder, temp_.name().c_str(), folder, where_.name.c_str()) != 0)
                Fail(errno);
            return done(RewriteOutcome::How::Replaced);
        }
        struct stat back, now;
        if (::fstatat(folder, temp_.name().c_str(), &back, AT_SYMLINK_NOFOLLOW) != 0 || !SameIdentity(back, old_info_) ||
            ::fstat(old_.get(), &now) != 0 || !SameContent(now, old_info_, false)) {
            ::renameat2(folder, temp_.name().c_str(), folder, where_.name.c_str(), RENAME_EXCHANGE);
            Fail(kChangedMeanwhile);
        }
        // The name now holds the old file, which goes.
        temp_.Discard();
        if (syncFolder)
            SyncFolderOf(where_);
        return RewriteOutcome::How::Replaced;
    }

    // The temporary file still holds what was written to it (before it is
    // given a name, which moves its change time).
    void RequireTempUnchanged() const {
        struct stat now;
        if (::fstat(temp_.fd(), &now) != 0 || std::uint64_t(now.st_size) != newSize_ ||
            !SameTime(now.st_mtim, tempWritten_.st_mtim) || !SameTime(now.st_ctim, tempWritten_.st_ctim))
            Fail(kChangedMeanwhile);
    }

    // Its name still leads to it: nobody put another file there.
    void RequireTempNamed() {
        struct stat named, now;
        if (::fstatat(where_.folder.get(), temp_.name().c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::fstat(temp_.fd(), &now) != 0 || !SameIdentity(named, now)) {
            temp_.Forget();
            Fail(kChangedMeanwhile);
        }
    }

    RewriteOutcome::How InPlace() {
        RequireWritable();
        if (!hashComplete_) {
            // Found out only on the way: one more pass hashes the new bytes.
            newHash_.reset();
            Pass(inputFd_, [this](std::string_view piece) {
                newHash_.addData(QByteArrayView(piece.data(), qsizetype(piece.size())));
            });
            hashComplete_ = true;
        }
        // The keeper's copy first, and synced: the recovery copy below goes
        // once the file is rewritten, the keeper's stays.
        Keep();
        if (keeper() && keeper()->Sync() != 0)
            Fail(kNoJournalCopy);
        UniqueFd state;
        if (const int error = OpenStateFolder("recovery", true, state))
            FailRecoveryCopy(error);
        // The copy stays locked while this rewrite runs: a start meanwhile
        // leaves its record alone.
        std::string id;
        UniqueFd copy;
        for (int attempt = 0;; ++attempt) {
            id = NewEntryId();
            const int error = CreateEntryBytes(state.get(), id, copy);
            if (error == 0)
                break;
            if (error != EEXIST || attempt == kNameAttempts)
                FailRecoveryCopy(error);
        }
        struct Cleanup {
            int state;
            const std::string& id;
            bool armed = true;
            ~Cleanup() {
                if (armed)
                    (void)RemoveEntry(state, id);
            }
        } cleanup{state.get(), id};

        // The copy of the old bytes, hashed as it is taken.
        QCryptographicHash oldHash(QCryptographicHash::Sha256);
        off_t at = 0;
        for (;;) {
            const ssize_t got = ReadAt(old_.get(), buffer_->data(), buffer_->size(), at);
            if (got < 0)
                Fail(errno, true);
            if (got == 0)
                break;
            const std::string_view piece(buffer_->data(), std::size_t(got));
            oldHash.addData(QByteArrayView(piece.data(), qsizetype(piece.size())));
            if (const int error = WriteAll(copy.get(), piece))
                FailRecoveryCopy(error);
            at += got;
        }
        if (at != old_info_.st_size)
            Fail(kChangedMeanwhile);
        if (::fsync(copy.get()) != 0)
            FailRecoveryCopy(errno);

        FileRecord record;
        std::error_code ignored;
        record.path = fs::absolute(path_, ignored).native();
        record.device = old_info_.st_dev;
        record.inode = old_info_.st_ino;
        record.oldSize = std::uint64_t(old_info_.st_size);
        record.mtimeSeconds = old_info_.st_mtim.tv_sec;
        record.mtimeNanoseconds = old_info_.st_mtim.tv_nsec;
        record.newSize = newSize_;
        BirthOf(old_.get(), record.birthSeconds, record.birthNanoseconds);
        record.oldSha256 = oldHash.result();
        record.newSha256 = newHash_.result();
        if (const int error = WriteRecord(state.get(), id, record))
            FailRecoveryCopy(error);

        RequireFresh();
        UniqueFd file;
        struct stat opened;
        if (const int error = OpenAt(where_, O_WRONLY | O_NOCTTY | O_NONBLOCK, file))
            Fail(error == ELOOP ? kChangedMeanwhile : error);
        if (::fstat(file.get(), &opened) != 0 || !SameIdentity(opened, old_info_))
            Fail(kChangedMeanwhile);

        // Pass two, from the copy when the input is the file itself.
        const int input = input_ == RewriteInput::OwnContent ? copy.get() : inputFd_;
        QCryptographicHash written(QCryptographicHash::Sha256);
        off_t to = 0;
        bool othersWrote = false;
        try {
            Pass(input, [&](std::string_view piece) {
                written.addData(QByteArrayView(piece.data(), qsizetype(piece.size())));
                if (const int error = WriteAll(file.get(), piece, &to))
                    Fail(error);
            });
            if (written.result() != record.newSha256)
                Fail(kChangedMeanwhile);
            // Another writer's truncation or append since the file was read
            // shows in its length; a write over ours, in what reads back.
            struct stat during;
            if (::fstat(file.get(), &during) != 0)
                Fail(errno);
            if (std::uint64_t(during.st_size) != std::max<std::uint64_t>(std::uint64_t(to), record.oldSize)) {
                othersWrote = true;
                Fail(kChangedMeanwhile);
            }
            if (::ftruncate(file.get(), to) != 0)
                Fail(errno);
            if (const std::optional<timespec> modified = Modified())
                SetModified(file.get(), *modified);
            if (::fsync(file.get()) != 0)
                Fail(errno);
            if (!HoldsExactly(old_.get(), record.newSize, record.newSha256)) {
                othersWrote = true;
                Fail(kChangedMeanwhile);
            }
        } catch (const FileFailure&) {
            if (othersWrote) {
                // Putting the old bytes back would undo the other writer's
                // work as well: the file stays as it is, and its old bytes
                // are kept where the user can find them.
                cleanup.armed = false;
                outcome_.keptCopy = KeepAside(state.get(), id);
                throw;
            }
            // Back to the old bytes at once; where even that fails, the
            // record stays for the next start.
            if (RestoreFrom(copy.get(), file.get(), record.oldSize) != 0)
                cleanup.armed = false;
            throw;
        }
        kept_.reset();
        return RewriteOutcome::How::InPlace;
    }

    // Whether the file now holds `size` bytes with the SHA-256 `hash`.
    bool HoldsExactly(int fd, std::uint64_t size, const QByteArray& hash) {
        QCryptographicHash now(QCryptographicHash::Sha256);
        std::uint64_t at = 0;
        for (;;) {
            const ssize_t got = ReadAt(fd, buffer_->data(), buffer_->size(), off_t(at));
            if (got < 0)
                Fail(errno);
            if (got == 0)
                break;
            now.addData(QByteArrayView(buffer_->data(), got));
            at += std::uint64_t(got);
        }
        return at == size && now.result() == hash;
    }

    // The recovery entry's old bytes moved to the state folder's "kept"
    // folder, out of the next start's reach, its record gone; their path,
    // or the entry's own where they could not be moved.
    fs::path KeepAside(int state, const std::string& id) {
        fs::path recovery;
        UniqueFd again, kept;
        const std::string bytes = id + ".bytes";
        fs::path keptPath;
        if (OpenStateFolder("recovery", false, again, &recovery) != 0)
            return {};
        if (OpenStateFolder("kept", true, kept, &keptPath) != 0 ||
            ::renameat(state, bytes.c_str(), kept.get(), bytes.c_str()) != 0)
            return recovery / bytes;
        (void)RemoveEntry(state, id);
        ::fsync(kept.get());
        return keptPath / bytes;
    }

    int RestoreFrom(int copy, int file, std::uint64_t size) {
        off_t at = 0;
        while (std::uint64_t(at) < size) {
            const ssize_t got = ReadAt(copy, buffer_->data(), buffer_->size(), at);
            if (got <= 0)
                return got < 0 ? errno : EIO;
            off_t to = at;
            if (const int error = WriteAll(file, std::string_view(buffer_->data(), std::size_t(got)), &to))
                return error;
            at += got;
        }
        if (::ftruncate(file, off_t(size)) != 0 || ::fsync(file) != 0)
            return errno;
        // The old bytes are back, and with them their modification time.
        const timespec times[2] = {{0, UTIME_OMIT}, old_info_.st_mtim};
        ::futimens(file, times);
        return 0;
    }

    const fs::path path_;
    Conversion* conversion_;  // for Prepare only
    RewriteInput input_;
    int inputFd_;
    RewriteOptions options_;
    Location where_;
    TempFile temp_;
    UniqueFd old_;
    struct stat old_info_ {};
    bool exists_ = false;
    bool opened_ = false;
    // Held until the rewrite is done with (Release): a group's files stay
    // locked until they have taken their places.
    WriterLock lock_;
    Plan plan_ = Plan::Replace;
    bool equal_ = false;
    bool hashComplete_ = false;
    std::uint64_t newSize_ = 0;
    QCryptographicHash newHash_{QCryptographicHash::Sha256};
    // Made once the file's size is known: a small file is read in one
    // piece of its own size, a large one a piece at a time.
    std::optional<ReadBuffer> buffer_;
    std::optional<ReadBuffer> compare_;
    struct stat tempWritten_ {};  // the temporary file once written and given everything
    bool tempSynced_ = false;
    int tempSyncError_ = 0;
    std::optional<std::uint64_t> kept_;  // the keeper's token, until the rewrite is done
    RewriteOutcome outcome_;
};

PreparedRewrite::PreparedRewrite(std::unique_ptr<Rewrite> rewrite, bool pending)
    : rewrite_(std::move(rewrite)), pending_(pending) {}
PreparedRewrite::PreparedRewrite(PreparedRewrite&&) noexcept = default;
PreparedRewrite& PreparedRewrite::operator=(PreparedRewrite&&) noexcept = default;
PreparedRewrite::~PreparedRewrite() = default;

bool PreparedRewrite::pending() const { return pending_; }
const RewriteOutcome& PreparedRewrite::outcome() const { return rewrite_->outcome(); }
void PreparedRewrite::StartSync() {
    if (pending_)
        rewrite_->StartSync();
}
void PreparedRewrite::SyncNewBytes() {
    if (pending_)
        rewrite_->SyncNewBytes();
}
const RewriteOutcome& PreparedRewrite::Commit(bool keeperSynced, bool syncFolder) {
    if (pending_) {
        pending_ = false;
        rewrite_->Commit(keeperSynced, syncFolder);
    }
    return rewrite_->outcome();
}
void PreparedRewrite::SyncFolder() const { rewrite_->SyncFolder(); }
void PreparedRewrite::Release() {
    pending_ = false;
    rewrite_.reset();
}
std::pair<std::uint64_t, std::uint64_t> PreparedRewrite::FolderId() const { return rewrite_->FolderId(); }

PreparedRewrite PrepareRewrite(const fs::path& path, Conversion& conversion, RewriteInput input, int inputFd,
                               const RewriteOptions& options) {
    auto rewrite = std::make_unique<Rewrite>(path, conversion, input, inputFd, options);
    const bool pending = rewrite->Prepare();
    return PreparedRewrite(std::move(rewrite), pending);
}

PreparedRewrite PrepareRewrite(OpenedFile file, Conversion& conversion, RewriteInput input, int inputFd,
                               const RewriteOptions& options) {
    auto rewrite = std::make_unique<Rewrite>(std::move(file), conversion, input, inputFd, options);
    const bool pending = rewrite->Prepare();
    return PreparedRewrite(std::move(rewrite), pending);
}

RewriteOutcome RewriteFile(const fs::path& path, Conversion& conversion, RewriteInput input, int inputFd,
                           const RewriteOptions& options) {
    PreparedRewrite prepared = PrepareRewrite(path, conversion, input, inputFd, options);
    return prepared.Commit(false);
}

}  // namespace talver
