#pragma once

#include "files/search/file_system.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <stop_token>
#include <vector>

namespace talver {

class WildcardMask;

// What the search knows of its caller: where found files go, the stop it
// watches, and what runs at each of its check points (before each file and
// after each subfolder), where a stop is seen.
struct SearchHooks {
    std::function<void(const std::filesystem::path&)> onFindFile;
    std::function<void()> atCheckPoint;
    std::stop_token stop;

    void CheckPoint() const {
        if (atCheckPoint)
            atCheckPoint();
    }
};

// Hands every file under the folder, at any depth, whose name matches the
// mask to onFindFile: depth first, a folder's own matching files (in byte
// order of their names) before its subfolders' subtrees (in the same order).
// A stop requested meanwhile (by a stop click, or by the list once it is
// full) is seen at the next check point and ends the walk; the file in hand
// may still be handed over.  The window runs it on a worker thread.  A path
// that names no folder searches nothing.  Failures are absorbed: a folder
// that cannot be read is skipped and the walk goes on.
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
                 std::stop_token stop = {}, const std::function<void()>& atCheckPoint = {});

}  // namespace talver
