#pragma once

#include "files/file_system.h"
#include "files/run_flags.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

namespace talver {

class WildcardMask;

// What the search knows of its caller: where found files go, how pending
// events are processed between entries, and the stop flag.  The window passes
// its onFindFile, QCoreApplication::processEvents and its own StopSearch; a
// stop click arriving in there sets the flag, which the walk sees at its next
// check.
struct SearchHooks {
    std::function<void(const std::filesystem::path&)> onFindFile;
    std::function<void()> processPendingEvents;
    const bool& stop;
};

// Hands every file under the folder, at any depth, whose name matches the
// mask to onFindFile: depth first, a folder's own matching files (in byte
// order of their names) before its subfolders' subtrees (in the same order).
// flags.SearchRunning is true exactly while this runs; flags.StopSearch set
// in between ends the walk.  A path that names no folder
// searches nothing.  Failures are absorbed: a folder that cannot be read or
// searched is skipped and the walk goes on with the next one.
//
// Links to folders are followed, but never into a folder that is already on
// the way down from the start folder (compared by device and inode), so a
// link to a parent ends instead of recursing without end.  A folder reached
// by two links from outside each other's path is searched under both paths.
// No directory is held open while the walk descends or calls back.
void SearchFiles(const std::filesystem::path& folder, const QString& mask,
                 const std::function<void(const std::filesystem::path&)>& onFindFile,
                 const std::function<void()>& processPendingEvents, RunFlags& flags);

// The recursive worker: searches one folder and, through itself, the folders
// below it.  `openPath` holds the identities of the folders being searched
// from the start folder down to the caller; it is the same on return.
void SearchFolder(const Folder& folder, const WildcardMask& mask, const SearchHooks& hooks,
                  std::vector<FolderId>& openPath);

}  // namespace talver
