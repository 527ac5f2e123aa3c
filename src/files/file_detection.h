#pragma once

#include "encoding/detector.h"

#include <QString>

#include <filesystem>

namespace talver {

// What a listed file holds, from its first kDetectSampleBytes, read as the
// batch reads it: under the link-owner rule, a regular file only.
struct FileDetection {
    Detection detection;
    int error = 0;  // not 0: the file could not be read (an errno value, or kForeignLink)

    bool readable() const { return error == 0; }
};

FileDetection DetectFile(const std::filesystem::path& path);

// Whether a file reads as `source` (an index into kEncodings): it holds only
// ASCII, or its best reading is the source's, or the detector is not sure of
// another.  A binary or unreadable file reads as none.
bool ReadsAs(const FileDetection& file, int source);

// The encoding a file that is text reads as best, UTF-8 for valid UTF-8; -1
// for only ASCII, binary and unreadable files.
int BestReading(const FileDetection& file);

// The detection as a list entry's tooltip says it: DescribeDetection's
// words, or why the file could not be read.
QString DetectionText(const FileDetection& file);

// Below this confidence a reading that is not the source's does not count
// against a file: two or three letters can read as anything.
inline constexpr int kSureReading = 50;

}  // namespace talver
