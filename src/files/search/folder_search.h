#pragma once

#include "files/search/file_system.h"
#include "files/search/run_flags.h"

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
// in between (by a stop click, or by the list once it is full) ends the
// walk.  A path that names no folder searches nothing.  Failures are
// absorbed: a folder that cannot be read is skipped and the walk goes on.
//
// The walk goes by descriptors (openat, fdopendir), so every depth is
// reached whatever the length of its path, with at most a few dozen
// descriptors open.  Each real folder (device and inode) is searched once
// per search, under the first path that reaches it, so links that lead back
// up or to one folder many times add nothing.  Symbolic links, to files and
// to folders, are followed under LinkRule::Owner: a link planted by another
// user to a file or folder of someone else is not listed or entered.
void SearchFiles(const std::filesystem::path& folder, const QString& mask,
                 const std::function<void(const std::filesystem::path&)>& onFindFile,
                 const std::function<void()>& processPendingEvents, RunFlags& flags);

}  // namespace talver
