#include "files/batch/batch_recode.h"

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
    return identity.second != 0 && identities_.count(identity) != 0;
}

void RecodedFiles::Add(const std::filesystem::path& path) {
    if (const auto identity = Identity(path); identity.second != 0)
        identities_.insert(identity);
}

int ListBatchPositions::Settle(bool stays) {
    const int position = failures_;
    --waiting_;
    if (stays)
        ++failures_;
    return position;
}

void RunListBatch(const ListBatch& batch, ListBatchPositions& positions, const bool& running) {
    while (positions.next() < batch.entryCount() && running) {
        batch.processPendingEvents();
        positions.HandedOver();
        batch.handOver(batch.pathAt(positions.next() - 1));
        batch.progress(positions.left(batch.entryCount()));
    }
    batch.finish();
}

}  // namespace talver
