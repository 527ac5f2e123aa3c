#pragma once

namespace talver {

// The only coordination between a running search or batch and the handlers
// that run inside their event processing.
extern bool SearchRunning;
extern bool StopSearch;
extern bool BatchRunning;

}  // namespace talver
