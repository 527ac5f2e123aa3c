#pragma once

// The names a batch of re-encoded files brings along: the files' own, and
// the folders between each searched folder and the files found below it,
// in the order RenamePaths must take them (deepest first, so that no path
// is renamed before the names below it).

#include <filesystem>
#include <string>
#include <vector>

namespace talver {

// `roots` are the folders the batch searched (as given to the search, which
// names what it finds below them made absolute); files named directly bring
// only their own names.
std::vector<std::string> BatchNameOperands(const std::vector<std::filesystem::path>& files,
                                           const std::vector<std::filesystem::path>& roots);

}  // namespace talver
