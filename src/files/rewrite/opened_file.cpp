#include "files/rewrite/opened_file.h"

#include "files/failure/failure_text.h"

#include <fcntl.h>

#include <cerrno>

namespace talver {

int OpenFile(const std::filesystem::path& path, OpenedFile& out, bool mayBeMissing) {
    out.path = path;
    out.exists = false;
    out.fd.Reset();
    out.lock.Release();
    if (const int error = Locate(path, LinkRule::Owner, out.where))
        return error;
    struct stat info;
    if (const int error = StatOf(out.where, info)) {
        if (error == ENOENT && mayBeMissing)
            return 0;
        return error;
    }
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (!S_ISREG(info.st_mode))
        return EINVAL;
    // O_NONBLOCK: a FIFO swapped in meanwhile must not hang the window.
    if (const int error = OpenAt(out.where, O_RDONLY | O_NOCTTY | O_NONBLOCK, out.fd))
        return error == ELOOP ? kChangedMeanwhile : error;
    if (::fstat(out.fd.get(), &out.info) != 0)
        return errno;
    if (!S_ISREG(out.info.st_mode) || out.info.st_dev != info.st_dev || out.info.st_ino != info.st_ino)
        return kChangedMeanwhile;
    out.exists = true;
    return 0;
}

int LockForWriting(OpenedFile& file) {
    if (!file.exists || file.lock.held())
        return 0;
    const int error = WriterLock::Take(file.info.st_dev, file.info.st_ino, file.lock);
    if (error == kOtherWriter)
        return error;
    // What another writer did before the lock was taken is seen now: a run
    // that replaced the file let go of its lock only once the name held the
    // new file.
    struct stat named;
    if (::fstat(file.fd.get(), &file.info) != 0)
        return errno;
    if (StatOf(file.where, named) != 0 || named.st_dev != file.info.st_dev || named.st_ino != file.info.st_ino) {
        file.lock.Release();
        return kChangedMeanwhile;
    }
    return 0;
}

}  // namespace talver
