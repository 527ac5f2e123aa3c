/*
 * Joins sampling, detection and the guard for one listed file. DetectFile stores either a
 * detection or an error, and the other functions check readable() first, because the detection of
 * an unread file is just its default value.
 */
#include "files/detect/file_detection.h"

#include "encoding/detection_text.h"
#include "files/failure/failure_text.h"
#include "files/detect/file_sample.h"

namespace talver {
namespace {

FileDetection Unreadable(int error) {
    FileDetection file;
    file.error = error;
    return file;
}

}  // namespace

FileDetection DetectFile(const std::filesystem::path& path) {
    FileSample sample;
    if (const int error = ReadFileSample(path, sample))
        return Unreadable(error);
    FileDetection file;
    file.detection = DetectSample(sample.bytes(), path);
    return file;
}

GuardVerdict VerdictOf(const FileDetection& file, int source, int target) {
    return file.readable() ? GuardDetection(file.detection, source, target).verdict : GuardVerdict::Unreadable;
}

// Target -1 is no encoding's index, so a sure reading in another encoding comes out as
// LooksLikeOther and never as AlreadyInTarget.
bool ReadsAs(const FileDetection& file, int source) { return VerdictOf(file, source, -1) == GuardVerdict::Fits; }

QString DetectionText(const FileDetection& file) {
    if (!file.readable())
        return QStringLiteral("Не читается: ") + ReadingReason(file.error);
    return DescribeDetection(file.detection);
}

}  // namespace talver
