/*
 * Detects what one file holds and answers questions about the result. DetectFile resolves, opens
 * and reads the file into a FileDetection, which carries either a detection or an error. The other
 * functions work from that stored value without touching the disk again, and each checks
 * readable() first, directly or through VerdictOf, because the detection means nothing after an
 * error.
 */
#include "files/file_detection.h"

#include "encoding/detection_text.h"
#include "encoding/encodings.h"
#include "files/failure_text.h"
#include "files/located_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace talver {
namespace {

constexpr int kUtf8 = 4;
// UTF-8 is told apart by having no table for the high bytes; reordering kEncodings without
// adjusting the index stops the build here.
static_assert(kEncodings[kUtf8].high == nullptr, "kUtf8 is the index of UTF-8");

FileDetection Unreadable(int error) {
    FileDetection file;
    file.error = error;
    return file;
}

int ReadSample(int fd, std::vector<char>& sample) {
    sample.resize(kDetectSampleBytes);
    std::size_t filled = 0;
    while (filled < sample.size()) {
        const ssize_t got = ::pread(fd, sample.data() + filled, sample.size() - filled, off_t(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        filled += std::size_t(got);
    }
    // resize filled the buffer with zeros, so the unused end has to go: a 10-byte file would
    // otherwise hand the detector 65,526 NUL bytes and could pass for binary.
    sample.resize(filled);
    return 0;
}

}  // namespace

FileDetection DetectFile(const std::filesystem::path& path) {
    Location where;
    UniqueFd fd;
    struct stat info;
    if (const int error = Locate(path, LinkRule::Owner, where))
        return Unreadable(error);
    // O_NONBLOCK: a FIFO put in the file's place must not hang the reader.
    if (const int error = OpenAt(where, O_RDONLY | O_NOCTTY | O_NONBLOCK, fd))
        return Unreadable(error);
    if (::fstat(fd.get(), &info) != 0)
        return Unreadable(errno);
    // The type is taken from the open descriptor, so it belongs to the very file that is read
    // next, whatever the path leads to by then.
    if (!S_ISREG(info.st_mode))
        return Unreadable(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    std::vector<char> sample;
    if (const int error = ReadSample(fd.get(), sample))
        return Unreadable(error);
    FileDetection file;
    file.detection = Detect(std::string_view(sample.data(), sample.size()));
    return file;
}

int BestReading(const FileDetection& file) {
    if (!file.readable())
        return -1;
    switch (file.detection.kind) {
    case TextKind::Utf8: return kUtf8;
    case TextKind::Ranked: return file.detection.best();
    case TextKind::AsciiOnly:
    case TextKind::Binary: break;
    }
    return -1;
}

GuardVerdict VerdictOf(const FileDetection& file, int source, int target) {
    if (!file.readable())
        return GuardVerdict::Unreadable;
    const Detection& detection = file.detection;
    if (detection.kind == TextKind::Binary)
        return GuardVerdict::Binary;
    const int best = BestReading(file);
    if (detection.kind == TextKind::AsciiOnly || best == source)
        return GuardVerdict::Fits;
    const int confidence = detection.kind == TextKind::Utf8 ? 100 : detection.ranking[0].confidence;
    // With a source other than the best reading, a confidence of 49 still fits and 50 does not.
    // Valid UTF-8 counts as 100, so it never passes on doubt.
    if (confidence < kSureConfidence)
        return GuardVerdict::Fits;
    return best == target ? GuardVerdict::AlreadyInTarget : GuardVerdict::LooksLikeOther;
}

// No encoding has index -1, so the target plays no part; both verdicts for another encoding count
// as a no.
bool ReadsAs(const FileDetection& file, int source) { return VerdictOf(file, source, -1) == GuardVerdict::Fits; }

QString DetectionText(const FileDetection& file) {
    if (!file.readable())
        return QStringLiteral("Не читается: ") + ReadingReason(file.error);
    return DescribeDetection(file.detection);
}

}  // namespace talver
