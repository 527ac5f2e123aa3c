#pragma once

#include "files/rewrite/file_rewrite.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace talver {

// Prepared rewrites (file_rewrite.h) that take their files' places
// together.  Synced one after another, every file's new bytes and every
// folder would each wait for the disk on its own; here each file's bytes
// are first started on their way, then every file and the keeper are synced
// at once by a few threads, so that the disk has many writes in flight
// (where a file system writes each file's metadata by itself, as ext4
// without a journal does, that is several times faster); then each file
// takes its place, and each folder is synced once at the end.  Every
// guarantee of RewriteFile holds for each file on its own: its new bytes
// are synced, and its old ones kept and synced, before they take its place.
class RewriteGroup {
public:
    using Done = std::function<void(const RewriteOutcome&)>;

    explicit RewriteGroup(OldContentKeeper* keeper) : keeper_(keeper) {}
    ~RewriteGroup() { Commit(); }
    RewriteGroup(const RewriteGroup&) = delete;
    RewriteGroup& operator=(const RewriteGroup&) = delete;

    // Takes a rewrite that waits for its commit; `done` hears how it ended
    // when the group commits.
    void Add(PreparedRewrite rewrite, Done done);

    std::size_t size() const { return waiting_.size(); }
    std::uint64_t bytes() const { return bytes_; }  // new bytes waiting

    // Commits every rewrite, then tells each its outcome, in order.
    void Commit();

private:
    struct Waiting {
        PreparedRewrite rewrite;
        Done done;
    };
    OldContentKeeper* keeper_;
    std::vector<Waiting> waiting_;
    std::uint64_t bytes_ = 0;
};

}  // namespace talver
