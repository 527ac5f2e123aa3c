#include "files/atomic_replace.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <string>

namespace talver {
namespace fs = std::filesystem;
namespace {

// The limit of the kernel's own loop detection (Linux MAXSYMLINKS).
constexpr int kMaxLinkHops = 40;
constexpr int kNameAttempts = 100;
constexpr std::size_t kRandomLength = 6;
// Linux caps one write at a little under 2 GiB; smaller pieces keep each call
// well inside it.
constexpr std::size_t kWritePiece = std::size_t(1) << 30;

// The path of the file a chain of symbolic links leads to, which need not
// exist yet.  Replacing that file instead of the link keeps the link.
int FollowLinks(const fs::path& path, fs::path& resolved) {
    fs::path current = path;
    for (int hops = 0;; ++hops) {
        struct stat info;
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return errno;
            resolved = current;
            return 0;
        }
        if (!S_ISLNK(info.st_mode)) {
            resolved = current;
            return 0;
        }
        if (hops == kMaxLinkHops)
            return ELOOP;
        std::string target(info.st_size > 0 ? std::size_t(info.st_size) + 1 : PATH_MAX, '\0');
        for (;;) {
            const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
            if (length < 0)
                return errno;
            if (std::size_t(length) < target.size()) {
                target.resize(std::size_t(length));
                break;
            }
            target.resize(target.size() * 2);
        }
        fs::path next(target);
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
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

// The temporary file: closed and removed unless it was renamed into place.
class TempFile {
public:
    ~TempFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }

    // Exclusive creation under a fresh name, as mkstemp does, but with the
    // given mode so that the kernel applies the umask (and a default ACL).
    int Create(const fs::path& folder, const std::string& name, mode_t mode) {
        std::string stem = "." + name;
        const std::size_t room = NAME_MAX - kTempFileMarker.size() - kRandomLength;
        if (stem.size() > room)
            stem.resize(room);
        stem += kTempFileMarker;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            fs::path candidate = folder / (stem + RandomLetters());
            fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd_ >= 0) {
                path_ = std::move(candidate);
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    int Write(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), std::min(bytes.size(), kWritePiece));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            // A write that moves nothing on a regular file means a full disk.
            if (written == 0)
                return ENOSPC;
            bytes.remove_prefix(std::size_t(written));
        }
        return 0;
    }

    // The old file's owner and group where the caller may give them, then
    // its permission bits.  Set-user-ID and set-group-ID bits only go with
    // the owner and group they were set for: the kernel itself clears them
    // when someone else writes the file.
    int CopyOwnerAndMode(const struct stat& old) const {
        mode_t mode = old.st_mode & 07777;
        struct stat own;
        if (::fstat(fd_, &own) != 0)
            return errno;
        if (own.st_uid != old.st_uid || own.st_gid != old.st_gid) {
            if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
                mode &= ~mode_t(S_ISUID);
                if (::fchown(fd_, uid_t(-1), old.st_gid) != 0)
                    mode &= ~mode_t(S_ISGID);
            }
        }
        if (::fchmod(fd_, mode) != 0 && errno != EPERM && errno != EOPNOTSUPP)
            return errno;
        return 0;
    }

    int SyncAndClose() {
        if (::fsync(fd_) != 0)
            return errno;
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR)
            return errno;
        return 0;
    }

    int RenameTo(const fs::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            return errno;
        path_.clear();
        return 0;
    }

private:
    int fd_ = -1;
    fs::path path_;
};

void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The new content is in place by now; a folder that cannot be synced
    // (some file systems refuse) does not undo that.
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

int ReplaceFile(const fs::path& path, std::string_view bytes) {
    if (path.empty())
        return ENOENT;
    fs::path target;
    if (const int error = FollowLinks(path, target))
        return error;

    struct stat old;
    bool exists = true;
    if (::stat(target.c_str(), &old) != 0) {
        if (errno != ENOENT)
            return errno;
        exists = false;
    } else {
        if (S_ISDIR(old.st_mode))
            return EISDIR;
        if (!S_ISREG(old.st_mode))
            return EINVAL;
        // A file without a single write bit was made read-only on purpose;
        // root's override of permission bits must not overwrite it either.
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return EACCES;
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return errno;
    }

    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    TempFile temp;
    // A new file gets 0666 less the umask.  Over an existing file the new
    // content is never more open than the old until it takes its place: a
    // kill in between leaves the temporary file behind.
    const mode_t mode = exists ? old.st_mode & 0666 : 0666;
    if (const int error = temp.Create(folder, target.filename().native(), mode))
        return error;
    if (const int error = temp.Write(bytes))
        return error;
    if (exists)
        if (const int error = temp.CopyOwnerAndMode(old))
            return error;
    if (const int error = temp.SyncAndClose())
        return error;
    if (const int error = temp.RenameTo(target))
        return error;
    SyncFolder(folder);
    return 0;
}

}  // namespace talver
