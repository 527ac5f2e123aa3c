#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace talver {

class WildcardMask;

// The file-system service of the file list and the folder search, on
// std::filesystem and POSIX so that names keep their native bytes (a name
// from an old cp1251 or KOI8-R archive is not valid UTF-8, and QDir in Qt 6.4
// silently skips such entries).  Failures raise talver::Error.

// True exactly when the path names an existing regular file, or a link to
// one.  Folders, FIFOs, sockets and devices are not files here: opening a
// FIFO would hang the window, and reading a device would never end.
bool FileExists(const std::filesystem::path& path);

// True exactly when the path names an existing folder, or a link to one.
bool FolderExists(const std::filesystem::path& path);

// What tells two folders apart whatever the paths by which they are reached.
struct FolderId {
    dev_t device = 0;
    ino_t inode = 0;

    friend bool operator==(const FolderId&, const FolderId&) = default;
};

// A folder object of the service: the folder's full path as reached (links
// are not resolved).
struct Folder {
    std::filesystem::path path;
};

// A folder object for an existing folder; a relative path is taken from the
// working folder.  Raises talver::Error when the path names no folder.
Folder GetFolder(const std::filesystem::path& path);

const std::filesystem::path& Path(const Folder& folder);

// The folder and a name or mask with one '/' between them.
std::filesystem::path BuildPath(const std::filesystem::path& folder, const std::filesystem::path& name);

// One reading of a folder, taken whole and closed before it is returned, so
// that a walk that descends afterwards holds no directory open however deep
// it goes.  Names are in byte order.
struct FolderEntries {
    FolderId id;
    // The wildcard enumeration: entries of any kind whose names, read as
    // their display text, match the mask.
    std::vector<std::filesystem::path> matching;
    // The immediate subfolders, links to folders included.
    std::vector<Folder> subFolders;
};

// Raises talver::Error when the folder cannot be opened or read.
FolderEntries ReadFolder(const Folder& folder, const WildcardMask& mask);

// The subfolders alone, as ReadFolder lists them.
std::vector<Folder> SubFolders(const Folder& folder);

}  // namespace talver
