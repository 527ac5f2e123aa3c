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

// A folder of the service: its full path as reached (links are not
// resolved), and its identity when it was looked up.
struct Folder {
    std::filesystem::path path;
    FolderId id;
};

// A folder object for an existing folder; a relative path is taken from the
// working folder.  Raises talver::Error when the path names no folder.
Folder GetFolder(const std::filesystem::path& path);

const std::filesystem::path& Path(const Folder& folder);

// The folder's immediate subfolders, links to folders included, in byte order
// of their names.  The folder is read whole and closed before this returns.
// Raises talver::Error when the folder cannot be read.
std::vector<Folder> SubFolders(const Folder& folder);

// The folder path and a name or mask with one '/' between them.
std::filesystem::path BuildPath(const std::filesystem::path& folder, const std::filesystem::path& name);

// The wildcard enumeration: the names of the folder's entries of any kind
// that match the mask, compared as the names' display text, in byte order.
// The folder is read whole and closed before this returns, so a walk that
// descends after it holds no directory open.  A folder that cannot be read
// yields no names, as an enumeration that finds nothing.
std::vector<std::filesystem::path> MatchingNames(const Folder& folder, const WildcardMask& mask);

}  // namespace talver
