#pragma once

// The renames of one folder, decided before any is made: each name read
// (name_reading.h), its new bytes in the target encoding, and every rename
// that would lose or overwrite a name refused on its own with the reason.

#include "files/names/name_reading.h"

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

namespace talver {

enum class NameFate {
    Renamed,    // gets `newName`
    Unchanged,  // already right: left alone
    Refused,    // needs a new name but cannot have it: `reason` says why
};

struct NamePlan {
    std::string oldName;
    std::string newName;  // Renamed and some Refused: the name it would get
    NameFate fate = NameFate::Unchanged;
    NameReading reading;
    QString reason;
};

// Plans the renames of `names`, entries of one folder that holds
// `existing` (all its entries, `names` among them), from `source` (a
// kEncodings index, or -1 to detect) to `target`; a new name longer than
// `nameMax` bytes, one that another entry already has, and two names that
// would become one are refused.
std::vector<NamePlan> PlanNames(const std::vector<std::string>& names, const std::vector<std::string>& existing,
                                int source, int target, std::size_t nameMax);

}  // namespace talver
