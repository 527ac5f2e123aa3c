#pragma once

namespace talver {

// The only coordination between a running search or batch and the handlers
// that run inside their event processing.  The window owns one set and hands
// it to the loops; a stop click in a nested handler changes it, the loop sees
// the change at its next test.
struct RunFlags {
    bool SearchRunning = false;
    bool StopSearch = false;
    bool BatchRunning = false;
};

}  // namespace talver
