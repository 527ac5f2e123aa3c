#pragma once

#include "files/paths/located_path.h"
#include "files/paths/unique_fd.h"
#include "files/state/writer_lock.h"

#include <sys/stat.h>

#include <filesystem>

namespace talver {

// A file located once (its folder's descriptor and its name there, under
// LinkRule::Owner) and opened once for reading: the guard's sample, the
// trial and the rewrite all read this descriptor, so that the bytes judged
// are the bytes converted, and the rewrite writes the very file that was
// read.  With its writer lock (writer_lock.h) taken, no other run rewrites
// the file until the handle goes.
struct OpenedFile {
    std::filesystem::path path;  // as given
    Location where;
    UniqueFd fd;                 // read-only
    struct stat info {};         // of the descriptor, once locked
    bool exists = false;         // false: no file at the name (allowed by OpenFile's caller)
    WriterLock lock;
};

// Locates and opens `path`: only a regular file, looked at before it is
// opened (a device is never opened) and opened without blocking.  0, or
// an errno value (EISDIR for a folder, EINVAL for anything else that is no
// regular file, ENOENT unless `mayBeMissing`), kForeignLink, or
// kChangedMeanwhile when the name was swapped between the look and the open.
[[nodiscard]] int OpenFile(const std::filesystem::path& path, OpenedFile& out, bool mayBeMissing = false);

// Takes the file's writer lock and looks at it afresh under it: 0,
// kOtherWriter, or kChangedMeanwhile when the name no longer leads to the
// file (another run replaced it before it let go of the lock): open it again.  A state folder that cannot hold locks leaves the file
// unlocked: the rewrite's own checks still stand.
[[nodiscard]] int LockForWriting(OpenedFile& file);

}  // namespace talver
