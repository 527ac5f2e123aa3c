/*
 * Turns command-line words into absolute paths, rebuilding each one part by part from the root,
 * and drops the words that give no path.
 */
#include "app/handed_paths.h"

#include <climits>
#include <cstdlib>
#include <system_error>

namespace talver {

namespace fs = std::filesystem;

fs::path HandedPath(const std::string& word) {
    if (word.empty())
        return {};
    std::error_code error;
    const fs::path whole = fs::absolute(fs::path(word), error);
    if (error)
        return {};
    fs::path path = "/";
    for (const fs::path& part : whole.relative_path()) {
        if (part.empty() || part == ".")
            continue;
        if (part != "..") {
            path /= part;
            continue;
        }
        // With path at /tmp/link, a link to /srv/data, this gives /srv. If realpath fails, the
        // last name is cut from the text instead.
        char real[PATH_MAX];
        if (::realpath((path / "..").c_str(), real))
            path = real;
        else
            path = path.parent_path();
    }
    return path;
}

std::vector<fs::path> HandedPaths(const std::vector<std::string>& words) {
    std::vector<fs::path> paths;
    for (const std::string& word : words)
        if (fs::path path = HandedPath(word); !path.empty())
            paths.push_back(std::move(path));
    return paths;
}

}  // namespace talver
