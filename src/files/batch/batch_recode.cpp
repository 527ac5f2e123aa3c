/*
 * Resolves paths to device and inode numbers so that a set can tell one file reached under several
 * names, feeds a list of files to a BatchRun until a stop is requested, and keeps the arithmetic
 * of list positions.
 */
#include "files/batch/batch_recode.h"

#include "files/batch/batch_run.h"
#include "files/paths/located_path.h"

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
    // Inode 0 means the path could not be resolved; without this test all such paths would pass
    // for one file.
    return identity.second != 0 && identities_.count(identity) != 0;
}

void RecodedFiles::Add(const std::filesystem::path& path) {
    if (const auto identity = Identity(path); identity.second != 0)
        identities_.insert(identity);
}

// With failures_ 2 and waiting_ 3 the position is 2; next() stays 5 if the entry stays, and falls
// to 4 if it leaves.
int ListBatchPositions::Settle(bool stays) {
    const int position = failures_;
    --waiting_;
    if (stays)
        ++failures_;
    return position;
}

void RunListBatch(const std::vector<std::filesystem::path>& files, BatchRun& run, std::stop_token stop,
                  const std::function<void(int left)>& handedOver) {
    for (std::size_t next = 0; next < files.size() && !stop.stop_requested(); ++next) {
        run.Add(files[next]);
        if (handedOver)
            handedOver(int(files.size() - next - 1));
    }
    run.Finish();
}

}  // namespace talver
