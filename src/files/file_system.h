#pragma once

#include <filesystem>

namespace talver {

// True exactly when the path names an existing regular file, or a link to
// one.  Folders, FIFOs, sockets and devices are not files here: opening a
// FIFO would hang the window, and reading a device would never end.
bool FileExists(const std::filesystem::path& path);

}  // namespace talver
