/*
 * Grants one writer per file by locking a single byte of a shared lock file, at an offset hashed
 * from the file's device and inode. Take opens the lock file if needed, looks in the set of keys
 * this process holds, then asks the kernel; Release drops the key from both and closes the
 * descriptor with the last one. One mutex guards the descriptor and the set.
 */
#include "files/state/writer_lock.h"

#include "files/failure/failure_text.h"
#include "files/state/state_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

namespace talver {
namespace {

constexpr char kLockFile[] = "files";

std::uint64_t Mix(std::uint64_t value) {
    value += 0x9E3779B97F4A7C15u;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
    return value ^ (value >> 31);
}

// The byte of the lock file that stands for the file.
std::uint64_t KeyOf(std::uint64_t device, std::uint64_t inode) {
    // Device and inode are mixed in turn, because a plain XOR would give (1, 2) and (2, 1) the
    // same 3. The mask keeps the key below 2^62, so it stays positive as a file offset.
    return Mix(Mix(device) ^ inode) & ((std::uint64_t(1) << 62) - 1);
}

// The one lock file of this process, open while it holds any lock; and the
// keys it holds, which its own open-file-description locks would not refuse.
struct Locks {
    std::mutex mutex;
    int fd = -1;
    int error = 0;
    std::set<std::uint64_t> held;
};

Locks& Shared() {
    static Locks locks;
    return locks;
}

int OpenLockFile(Locks& locks) {
    if (locks.fd >= 0)
        return 0;
    UniqueFd folder;
    if (const int error = OpenStateFolder("locks", true, folder))
        return error;
    const int fd = ::openat(folder.get(), kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    locks.fd = fd;
    return 0;
}

int SetLock(int fd, std::uint64_t key, short type) {
    // Zeroed as a whole because F_OFD_SETLK demands that l_pid be 0.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    // The byte need not exist: a lock may lie past the end of the file, so the lock file stays
    // empty.
    lock.l_start = off_t(key);
    lock.l_len = 1;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return 0;
        if (errno != EINTR)
            return errno == EAGAIN || errno == EACCES ? kOtherWriter : errno;
    }
}

}  // namespace

WriterLock::WriterLock(WriterLock&& other) noexcept
    : key_(other.key_), held_(std::exchange(other.held_, false)) {}

WriterLock& WriterLock::operator=(WriterLock&& other) noexcept {
    if (this != &other) {
        // The old lock goes first, while key_ still names it.
        Release();
        key_ = other.key_;
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

WriterLock::~WriterLock() { Release(); }

void WriterLock::Release() {
    if (!held_)
        return;
    held_ = false;
    Locks& locks = Shared();
    const std::lock_guard guard(locks.mutex);
    locks.held.erase(key_);
    (void)SetLock(locks.fd, key_, F_UNLCK);
    // No descriptor of ours stays open between rewrites.
    if (locks.held.empty()) {
        ::close(locks.fd);
        locks.fd = -1;
    }
}

int WriterLock::Take(std::uint64_t device, std::uint64_t inode, WriterLock& out) {
    // Done before the mutex is taken, since Release locks the same mutex, which is not recursive.
    out.Release();
    Locks& locks = Shared();
    const std::lock_guard guard(locks.mutex);
    if (const int error = OpenLockFile(locks))
        return error;
    const std::uint64_t key = KeyOf(device, inode);
    if (locks.held.count(key))
        return kOtherWriter;
    if (const int error = SetLock(locks.fd, key, F_WRLCK)) {
        // The descriptor is closed only if no other key is held, as closing it would drop every
        // lock taken through it.
        if (locks.held.empty()) {
            ::close(locks.fd);
            locks.fd = -1;
        }
        return error;
    }
    locks.held.insert(key);
    out.key_ = key;
    out.held_ = true;
    return 0;
}

}  // namespace talver
