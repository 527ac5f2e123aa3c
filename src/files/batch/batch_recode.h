#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <stop_token>
#include <utility>
#include <vector>

namespace talver {

// The files one run has re-encoded, by device and inode.  One file may be
// listed under two paths (a link to it, a folder reached through a link, a
// ".." in the path); a second pass would read its new bytes as the source
// charset again and garble the text.
class RecodedFiles {
public:
    using FileId = std::pair<unsigned long long, unsigned long long>;  // device, inode

    bool Contains(const std::filesystem::path& path) const;
    void Add(const std::filesystem::path& path);
    // The same by identity, for a caller that has just read the file.
    bool Contains(const FileId& identity) const { return identities_.count(identity) != 0; }
    void Add(const FileId& identity) { identities_.insert(identity); }
    // A file replaced by a new one: its old inode is freed, and its number
    // may come back as another run's new file.
    void Remove(const FileId& identity) { identities_.erase(identity); }

private:
    std::set<std::pair<unsigned long long, unsigned long long>> identities_;
};

class BatchRun;

// The file list's side of a batch, without widgets, on whatever thread the
// caller gives it: the files are handed to the run one by one from the top,
// `handedOver(left)` after each with the number still to hand over, then
// what waits is committed (BatchRun::Finish).  A stop requested meanwhile is
// seen before the next file is handed over; the file in hand finishes (a
// large one may end where it is, see BatchSettings::stop), and what waits is
// still committed.  The run tells each outcome in the order the files were
// handed over, some at once, some when their group of rewrites commits
// (batch_run.h).  The list on the window keeps its places with
// ListBatchPositions: an entry that failed or was skipped stays in the list
// before the ones to come; one that was re-encoded leaves it.  So the entry
// an outcome is for is always at position `failures`, and the next one to
// hand over at `failures + waiting`.
void RunListBatch(const std::vector<std::filesystem::path>& files, BatchRun& run, std::stop_token stop,
                  const std::function<void(int left)>& handedOver);

// Where the entries stand while a list batch runs.
class ListBatchPositions {
public:
    int next() const { return failures_ + waiting_; }
    int left(int entryCount) const { return entryCount - next(); }
    int failures() const { return failures_; }
    void HandedOver() { ++waiting_; }
    // The oldest entry handed over is settled: its position, and whether it
    // stays in the list.
    int Settle(bool stays);

private:
    int failures_ = 0;
    int waiting_ = 0;
};

}  // namespace talver
