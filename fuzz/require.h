#pragma once

// A fuzz target's rule: broken, it is said on stderr with the program's
// name and the process aborts, which libFuzzer and the replay program both
// take as a finding.

#include <cerrno>
#include <cstdio>
#include <cstdlib>

inline void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
        std::abort();
    }
}
