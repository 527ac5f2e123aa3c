#pragma once

#include <functional>

namespace talver {

struct BatchCounts {
    int successes = 0;
    int failures = 0;
};

// The batch loop, without widgets.  Failed entries stay in the list before
// the one in hand, so `failures` is always the position to try next; a
// re-encoded entry leaves the list and its successor moves up.  Events are
// processed once per entry, before it is tried, and a cleared BatchRunning
// is seen at the next loop test.
//   entryCount()       the number of entries now in the list
//   recodeEntry(pos)   tries the entry at pos; true when it was re-encoded
//                      and removed, false when it failed and stays
//   progress(left)     after every entry, with the entries still to try
BatchCounts RecodeBatch(const std::function<int()>& entryCount, const std::function<bool(int)>& recodeEntry,
                        const std::function<void(int)>& progress, const std::function<void()>& processPendingEvents);

}  // namespace talver
