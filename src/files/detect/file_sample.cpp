/*
 * Takes the head of a regular file for the detector: the path is resolved, examined and opened
 * through one Location, then the open descriptor is examined again before any byte is read. The
 * first failure ends the call with its nonzero code, and on success out.info describes the
 * descriptor that was read.
 */
#include "files/detect/file_sample.h"

#include "encoding/detector.h"
#include "files/paths/located_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace talver {

int ReadFileSample(const std::filesystem::path& path, FileSample& out) {
    Location where;
    UniqueFd fd;
    struct stat& info = out.info;
    if (const int error = Locate(path, LinkRule::Owner, where))
        return error;
    if (const int error = StatOf(where, info))
        return error;
    if (!S_ISREG(info.st_mode))
        return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    if (const int error = OpenAt(where, O_RDONLY | O_NOCTTY | O_NONBLOCK, fd))
        return error;
    // Swapped for something else between the look and the open.
    if (::fstat(fd.get(), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return EINVAL;
    return ReadSampleFrom(fd.get(), out);
}

int ReadSampleFrom(int fd, FileSample& out) {
    // Left uninitialised: the read fills what is kept.
    out.data.reset(new char[kDetectSampleBytes]);
    out.size = 0;
    while (out.size < kDetectSampleBytes) {
        // pread may return fewer bytes than asked, so each round continues at out.size, and the
        // descriptor's own offset stays put.
        const ssize_t got = ::pread(fd, out.data.get() + out.size, kDetectSampleBytes - out.size, off_t(out.size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        out.size += std::size_t(got);
    }
    return 0;
}

}  // namespace talver
