#pragma once

// Renames names of files and folders in place: each operand's own name and,
// with `recursive`, every name below it, a folder's contents before the
// folder itself.  Each rename happens in its folder, opened once, with
// renameat2(RENAME_NOREPLACE): it never replaces an entry, and it is whole
// or not at all, so a kill leaves every name either old or new.

#include "files/names/name_plan.h"

#include <functional>
#include <string>
#include <vector>

namespace talver {

struct RenameSettings {
    int source = -1;  // kEncodings index, or -1 to detect per folder
    int target = 4;   // kEncodings index
    bool recursive = false;
    bool dryRun = false;  // decide and check, rename nothing
};

struct RenameOutcome {
    std::string oldPath;  // bytes, as reached from the operand, folders above under their names then
    std::string newPath;  // the same folders, the new last name
    NamePlan plan;        // Renamed is Refused if the rename itself failed, with the reason
    bool planned = false; // a dry run's decision
};

// Every name that needs a new one is heard once, renamed or refused, and
// every operand that cannot be reached; names that stay as they are are
// counted in `unchanged`.  `stop` is asked between renames.
void RenamePaths(const std::vector<std::string>& operands, const RenameSettings& settings,
                 const std::function<void(const RenameOutcome&)>& heard, const std::function<bool()>& stop,
                 int& unchanged);

}  // namespace talver
