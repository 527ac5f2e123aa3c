#pragma once

#include "files/paths/unique_fd.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace talver {

// Which symbolic links a walk follows.
enum class LinkRule {
    // A link is followed only when it belongs to the user running the
    // program or to the owner of what it leads to: the rule of the kernel's
    // fs.protected_symlinks, applied in every folder and with the target's
    // owner in place of the folder's.  So root never follows a user's link to
    // a file of root's, wherever the user planted it.
    Owner,
    // Every link, as the kernel follows them; for tests that only look.
    Any,
};

// Where a path leads: the folder holding the final entry, opened (O_PATH),
// and the entry's name in it.  The entry is never a symbolic link (links on
// the way and at the end are resolved), and it need not exist.  Later calls
// work relative to `folder`, so a folder on the path renamed or replaced by
// a link afterwards does not redirect them.
struct Location {
    UniqueFd folder;
    std::string name;
};

// Resolves the path one name at a time from the working folder or "/"
// (openat with O_NOFOLLOW), so that paths of any length resolve and no link
// is followed behind the rule's back.  Returns 0, an errno value (ENOENT when
// a folder on the way is missing, ELOOP past 40 links, as the kernel), or
// kForeignLink for a link the rule refuses.
[[nodiscard]] int Locate(const std::filesystem::path& path, LinkRule rule, Location& out);

// The same from an open folder; an absolute path starts from "/".
[[nodiscard]] int LocateFrom(int folder, const std::string& path, LinkRule rule, Location& out);

// The entry's status, not following a link (the entry is none).
[[nodiscard]] int StatOf(const Location& where, struct stat& info);

// Opens the entry with `flags` (O_NOFOLLOW and O_CLOEXEC added): an entry
// swapped for a link since it was located fails with ELOOP.
[[nodiscard]] int OpenAt(const Location& where, int flags, UniqueFd& out);

// True when a link owned by `linkOwner` may be followed to an object owned
// by `targetOwner` (`targetExists` false: a link leading nowhere, followed
// only by its owner).
bool MayFollow(uid_t linkOwner, bool targetExists, uid_t targetOwner);

}  // namespace talver
