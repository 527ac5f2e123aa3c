#pragma once

// Paths named on the command line, as a file manager's drop would name the
// same files: absolute, so that a window with another working folder finds
// them, without "." and empty parts.

#include <filesystem>
#include <string>
#include <vector>

namespace talver {

// ".." goes where the kernel goes, to the parent of the folder a link
// leads to, not one name back in the text; the rest is kept as written
// (links are not resolved, as a drop does not resolve them).
std::filesystem::path HandedPath(const std::string& word);

std::vector<std::filesystem::path> HandedPaths(const std::vector<std::string>& words);

}  // namespace talver
