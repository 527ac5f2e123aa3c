// One RecodeFile in a process of its own, for recode.bench.sh, which times it
// as a whole process beside dd:
//
//   bench_recode FROM TO PATH [OUTPUT]    in place without OUTPUT; prints VmHWM in KiB

#include "files/text/charset_files.h"

#include <cstdio>
#include <exception>
#include <filesystem>

namespace {

// The process's own high-water mark of resident memory, in KiB.
long OwnPeak() {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    if (status)
        std::fclose(status);
    return kib;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: bench_recode FROM TO PATH [OUTPUT]\n");
        return 2;
    }
    try {
        talver::RecodeFile(argv[3], QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2]),
                           argc == 5 ? std::filesystem::path(argv[4]) : std::filesystem::path());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("%ld\n", OwnPeak());
    return 0;
}
