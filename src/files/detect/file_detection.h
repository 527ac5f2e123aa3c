#pragma once

#include "encoding/detector.h"
#include "files/detect/file_guard.h"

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

// The guard's verdict (GuardDetection's) on the file for the pair `source`
// to `target`, from what was detected: the window asks its question from the
// detections it already holds, without reading every file again.
GuardVerdict VerdictOf(const FileDetection& file, int source, int target);

// Whether a file reads as `source` (an index into kEncodings): it holds only
// ASCII, or its best reading is the source's, or the detector is not sure of
// another.  A binary or unreadable file reads as none.
bool ReadsAs(const FileDetection& file, int source);

// The detection as a list entry's tooltip says it: DescribeDetection's
// words, or why the file could not be read.
QString DetectionText(const FileDetection& file);

}  // namespace talver
