#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace talver {

// Writes all of `bytes`: at `*at`, moved on past them, when given, else at
// the descriptor's offset.  0, or the errno of the write that failed.
inline int WriteAll(int fd, std::string_view bytes, off_t* at = nullptr) {
    while (!bytes.empty()) {
        const ssize_t written =
            at ? ::pwrite(fd, bytes.data(), bytes.size(), *at) : ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write that moves nothing on a regular file means a full disk.
        if (written == 0)
            return ENOSPC;
        bytes.remove_prefix(std::size_t(written));
        if (at)
            *at += written;
    }
    return 0;
}

}  // namespace talver
