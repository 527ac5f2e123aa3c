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
    bool Contains(const std::filesystem::path& path) const;
    void Add(const std::filesystem::path& path);

private:
    std::set<std::pair<unsigned long long, unsigned long long>> identities_;
};

struct BatchCounts {
    int successes = 0;
    int failures = 0;
};

// The batch loop, without widgets.  Failed entries stay in the list before
// the one in hand, so `failures` is always the position to try next; a
// re-encoded entry leaves the list and its successor moves up.  Events are
// processed once per entry, before it is tried, and a cleared `running`
// (the window's BatchRunning) is seen at the next loop test.
//   entryCount()       the number of entries now in the list
//   recodeEntry(pos)   tries the entry at pos; true when it was re-encoded
//                      and removed, false when it failed and stays
//   progress(left)     after every entry, with the entries still to try
BatchCounts RecodeBatch(const std::function<int()>& entryCount, const std::function<bool(int)>& recodeEntry,
                        const std::function<void(int)>& progress, const std::function<void()>& processPendingEvents,
                        const bool& running);

}  // namespace talver
