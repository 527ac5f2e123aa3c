/*
 * Defines the shared run flags, initially false; plain bools, without cross-thread
 * synchronisation.
 */
#include "files/run_flags.h"

namespace talver {

bool SearchRunning = false;
bool StopSearch = false;
bool BatchRunning = false;

}  // namespace talver
