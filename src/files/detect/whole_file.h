#pragma once

// The guard's verdict on every byte of a file, not only its sample: the
// lines past the first kDetectSampleBytes that hold a byte above 0x7F,
// found at memory speed, judged by the detector, and held against the
// source the sample gave.  A log whose first 64 KiB are ASCII and whose last
// line is KOI8-R is KOI8-R, not "only ASCII" taken as Windows-1251.

#include "files/detect/file_guard.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace talver {

// The lines of the descriptor's file from `from` on that hold a byte above
// 0x7F, whole, up to kDetectSampleBytes of them; blocks of only ASCII are
// passed over eight bytes at a time.  Read with pread: the descriptor's
// offset stays.  Returns 0 or an errno value.
[[nodiscard]] int ReadLaterText(int fd, std::uint64_t from, std::string& later);

// The verdict on the whole file from the sample's and the later text's: the
// sample's, unless the sample is only ASCII (the later text then decides)
// or the later text reads, surely, as another encoding than the source.
GuardResult JudgeWholeFile(const GuardResult& sample, std::string_view later, int source, int target);

}  // namespace talver
