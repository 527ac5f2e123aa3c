#pragma once

#include <cstdint>

namespace talver {

// One writer per file among every run of the program of one user: a lock
// keyed by the file's device and inode, so that it holds for each of the
// file's names, whichever run reached it by which one.  The locks live in
// the state folder (a byte each of one lock file, open-file-description
// locks), not on the file itself: they hold on file systems without locks
// and cost no file of their own.  The kernel lets go of a killed run's
// locks.  Two files whose keys meet by chance (a 62-bit hash) only make one
// of them wait for the next run.
class WriterLock {
public:
    WriterLock() = default;
    WriterLock(WriterLock&& other) noexcept;
    WriterLock& operator=(WriterLock&& other) noexcept;
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    ~WriterLock();

    bool held() const { return held_; }
    void Release();

    // 0, kOtherWriter when another run (or another rewrite of this one)
    // writes the file, or an errno value when the state folder cannot hold
    // the lock.
    [[nodiscard]] static int Take(std::uint64_t device, std::uint64_t inode, WriterLock& out);

private:
    std::uint64_t key_ = 0;
    bool held_ = false;
};

}  // namespace talver
