#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

namespace talver {

// The bytes the detector ranks a file by: its first kDetectSampleBytes,
// fewer only where the file is shorter.
struct FileSample {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    struct stat info {};  // of the file that was read

    std::string_view bytes() const { return {data.get(), size}; }
};

// Reads a file's sample as the batch reaches the file: through the link
// rule (LinkRule::Owner), and only a regular file, looked at before it is
// opened (a device is never opened) and opened without blocking (a FIFO put
// in its place meanwhile cannot hang the reader).  The guard before a batch
// and the file list's detection read files through this one function.
// Returns 0, or why the file could not be read: an errno value (EISDIR for a
// folder, EINVAL for anything else that is no regular file) or kForeignLink.
[[nodiscard]] int ReadFileSample(const std::filesystem::path& path, FileSample& out);
// The sample of a file opened already (its `info` is the caller's to fill).
[[nodiscard]] int ReadSampleFrom(int fd, FileSample& out);

}  // namespace talver
