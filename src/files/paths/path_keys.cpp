/*
 * Keeps a set of path keys; Insert and Remove both go through KeyOf, so a path is erased under the
 * key it was stored under.
 */
#include "files/paths/path_keys.h"

#include <QString>

namespace talver {

std::string PathKeys::KeyOf(const std::filesystem::path& path) {
#ifdef _WIN32
    // Windows file systems ignore letter case.
    return QString::fromStdWString(path.native()).toCaseFolded().toStdString();
#else
    return path.native();
#endif
}

bool PathKeys::Insert(const std::filesystem::path& path) { return keys_.insert(KeyOf(path)).second; }

void PathKeys::Remove(const std::filesystem::path& path) { keys_.erase(KeyOf(path)); }

}  // namespace talver
