#pragma once

namespace talver::cli {

// Settles the in-place rewrites a kill interrupted (recovery.h), as the
// window does at its start, before a command touches any file; says on
// standard error what it restored and what it could not.
void SettleInterruptedRewrites();

}  // namespace talver::cli
