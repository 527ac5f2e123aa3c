/*
 * Recognises files by device and inode, and drives the loop that tries the entries of a list.
 * Identity turns a failure to locate or stat a path into {0, 0}, and both RecodedFiles methods
 * take inode 0 for no file, so such a path is neither remembered nor found.
 */
#include "files/batch_recode.h"

#include "files/located_path.h"

#include <sys/stat.h>

namespace talver {

namespace {

// The device and inode of the file a path leads to, links followed; none
// when there is no such file.
std::pair<unsigned long long, unsigned long long> Identity(const std::filesystem::path& path) {
    Location where;
    struct stat info;
    if (Locate(path, LinkRule::Any, where) != 0 || StatOf(where, info) != 0)
        return {0, 0};
    return {info.st_dev, info.st_ino};
}

}  // namespace

bool RecodedFiles::Contains(const std::filesystem::path& path) const {
    const auto identity = Identity(path);
    return identity.second != 0 && identities_.count(identity) != 0;
}

void RecodedFiles::Add(const std::filesystem::path& path) {
    if (const auto identity = Identity(path); identity.second != 0)
        identities_.insert(identity);
}

BatchCounts RecodeBatch(const std::function<int()>& entryCount, const std::function<bool(int)>& recodeEntry,
                        const std::function<void(int)>& progress, const std::function<void()>& processPendingEvents,
                        const bool& running) {
    BatchCounts counts;
    // The count is asked anew on each pass because a success shortens the list. With three entries
    // of which the second fails, the tests run 0 < 3, 0 < 2, 1 < 2 and end at 1 < 1.
    while (counts.failures < entryCount() && running) {
        processPendingEvents();
        if (recodeEntry(counts.failures))
            ++counts.successes;
        else
            ++counts.failures;
        progress(entryCount() - counts.failures);
    }
    return counts;
}

}  // namespace talver
