#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <utility>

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

private:
    std::set<std::pair<unsigned long long, unsigned long long>> identities_;
};

// The file list's side of a batch, without widgets: the entries are handed
// to the run one by one from the top, with events processed before each,
// and each outcome is settled in the order the entries were handed over,
// some at once, some when their group of rewrites commits (batch_run.h).
// An entry that failed or was skipped stays in the list before the ones to
// come; one that was re-encoded leaves it.  So the entry an outcome is for
// is always at position `failures`, and the next one to hand over at
// `failures + waiting`.  A cleared `running` (the window's BatchRunning) is
// seen before the next entry is handed over; what waits is still settled.
//   entryCount()            the number of entries now in the list
//   pathAt(pos)             the path of the entry at pos
//   handOver(path)          gives the entry to the run (BatchRun::Add)
//   finish()                commits what waits (BatchRun::Finish)
//   progress(left)          after every entry handed over, with the entries still to hand over
struct ListBatch {
    std::function<int()> entryCount;
    std::function<std::filesystem::path(int)> pathAt;
    std::function<void(const std::filesystem::path&)> handOver;
    std::function<void()> finish;
    std::function<void(int)> progress;
    std::function<void()> processPendingEvents;
};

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

// Runs the loop; `settle` (called by the run through the caller's outcome
// handler) is ListBatchPositions::Settle on `positions`.
void RunListBatch(const ListBatch& batch, ListBatchPositions& positions, const bool& running);

}  // namespace talver
