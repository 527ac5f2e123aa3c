/*
 * Extends a sample's verdict to the rest of a file in two steps. ReadLaterText gathers the lines
 * past the sample that hold a byte above 0x7F, and JudgeWholeFile runs the detector over them and
 * compares the outcome with the source the sample settled on. The gathered text is capped at the
 * sample size, so a huge log costs reading time but little memory.
 */
#include "files/detect/whole_file.h"

#include "encoding/detector.h"
#include "encoding/mixed_runs.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace talver {

namespace {

constexpr std::size_t kBlock = std::size_t(1) << 20;

// Whether any of the bytes is above 0x7F, eight at a time.
bool AnyHigh(const char* s, std::size_t n) {
    // Every word is ORed into one accumulator and the top bits are tested once at the end, so the
    // loop has no branch on the data. memcpy makes the unaligned load legal.
    std::size_t i = 0;
    std::uint64_t high = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        high |= w;
    }
    for (; i < n; ++i)
        high |= static_cast<unsigned char>(s[i]);
    return (high & 0x8080808080808080u) != 0;
}

}  // namespace

int ReadLaterText(int fd, std::uint64_t from, std::string& later) {
    later.clear();
    const std::unique_ptr<char[]> block(new char[kBlock]);
    std::string carry;  // the start of a line that the block before ended in
    std::uint64_t at = from;
    while (later.size() < kDetectSampleBytes) {
        const ssize_t got = ::pread(fd, block.get(), kBlock, off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        at += std::uint64_t(got);
        const std::size_t n = std::size_t(got);
        // A pending carry rules out this shortcut: its line ends in this block and may itself hold
        // a high byte, so it has to be completed below.
        if (!AnyHigh(block.get(), n) && carry.empty()) {
            // Only ASCII: keep the last line's start, which may go on.
            const void* newline = ::memrchr(block.get(), '\n', n);
            // The bytes after the last newline: with n = 10 and the newline at index 6, 10 - 6 - 1
            // = 3. Without a newline the whole block is the start of a line.
            const std::size_t tail = newline ? n - std::size_t(static_cast<const char*>(newline) - block.get()) - 1 : n;
            carry.assign(block.get() + n - tail, tail);
            continue;
        }
        std::string_view text(block.get(), n);
        std::size_t start = 0;
        while (start < text.size() && later.size() < kDetectSampleBytes) {
            const std::size_t newline = text.find('\n', start);
            if (newline == std::string_view::npos) {
                carry.append(text.substr(start));
                break;
            }
            const std::string_view line = text.substr(start, newline + 1 - start);
            if (!carry.empty()) {
                carry.append(line);
                if (AnyHigh(carry.data(), carry.size()))
                    later += carry;
                carry.clear();
            } else if (AnyHigh(line.data(), line.size())) {
                later.append(line);
            }
            start = newline + 1;
        }
        // A file without newlines would otherwise grow the carry block by block; only its latest
        // bytes are kept.
        if (carry.size() > kDetectSampleBytes)
            carry.erase(0, carry.size() - kDetectSampleBytes);
    }
    // The last line of a file may have no newline, so it is still waiting in the carry.
    if (!carry.empty() && AnyHigh(carry.data(), carry.size()) && later.size() < kDetectSampleBytes)
        later += carry;
    // Lines are appended whole, so the last one can overshoot the cap.
    if (later.size() > kDetectSampleBytes)
        later.resize(kDetectSampleBytes);
    return 0;
}

GuardResult JudgeWholeFile(const GuardResult& sample, std::string_view later, int source, int target) {
    if (later.empty() || sample.verdict != GuardVerdict::Fits)
        return sample;
    const Detection& first = sample.detection;
    // An ASCII sample says nothing about the encoding, so the later text is judged afresh.
    // GuardDetection sees no file, which is why the device and inode are carried over.
    if (first.kind == TextKind::AsciiOnly) {
        GuardResult whole = GuardDetection(Detect(later), source, target);
        whole.device = sample.device;
        whole.inode = sample.inode;
        return whole;
    }
    const Detection rest = Detect(later);
    // The bar is 99 here, well above kSureConfidence: a later reading at 98 does not overturn the
    // sample by itself and leads to the search for runs.
    bool sure = rest.kind == TextKind::Utf8 || (rest.kind == TextKind::Ranked && rest.ranking[0].confidence >= 99);
    int readsAs = rest.kind == TextKind::Utf8 ? kEncodingCount - 1 : rest.best();
    int confidence = rest.kind == TextKind::Utf8 ? 100 : rest.ranking[0].confidence;
    if (!sure || readsAs == sample.source) {
        // Lines of another encoding among the later ones of the source's:
        // looked for in every file past its sample, which only large ones have.
        for (const EncodingRun& run : FindMixedRuns(later)) {
            if (run.encoding == sample.source)
                continue;
            // The run is detected alone, since its confidence within the whole text would be
            // diluted by the lines around it. The first run that differs from the source decides.
            const Detection d = Detect(later.substr(run.begin, run.end - run.begin));
            sure = true;
            readsAs = run.encoding;
            confidence = d.kind == TextKind::Utf8 ? 100 : d.ranking[0].confidence;
            break;
        }
    }
    if (!sure || readsAs == sample.source)
        return sample;
    GuardResult whole = sample;
    whole.verdict = readsAs == target ? GuardVerdict::AlreadyInTarget : GuardVerdict::LooksLikeOther;
    whole.readsAs = readsAs;
    whole.confidence = confidence;
    return whole;
}

}  // namespace talver
