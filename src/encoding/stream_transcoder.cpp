#include "encoding/stream_transcoder.h"

#include "kernels.h"
#include "single_byte.h"
#include "transcode.h"
#include "utf8_inline.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

namespace talver {

namespace {

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// The bytes at the end that start a UTF-8 sequence and are well-formed as
// far as they go (Unicode Standard, table 3-7), so that the next piece may
// finish it: 0 to 3.
std::size_t UnfinishedTail(std::string_view bytes) {
    const unsigned char* s = Bytes(bytes);
    const std::size_t n = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char b = s[n - back];
        if (b < 0x80 || (b >= 0xC0 && (b < 0xC2 || b > 0xF4)))
            return 0;  // ASCII, or a byte that never leads: nothing is open
        if (b >= 0xC2) {
            const utf8::Sequence seq = utf8::SequenceAt(s, n, n - back);
            return seq.malformed && seq.length == back ? back : 0;
        }
    }
    return 0;
}

// The last \n or \r, as an offset past it; 0 when there is none.
std::size_t PastLastLineEnd(std::string_view bytes) {
    const void* lf = ::memrchr(bytes.data(), '\n', bytes.size());
    const void* cr = ::memrchr(bytes.data(), '\r', bytes.size());
    const char* last = std::max(static_cast<const char*>(lf), static_cast<const char*>(cr));
    return last ? std::size_t(last - bytes.data()) + 1 : 0;
}

// Whether a strict conversion between the two can fail at all: UTF-8 input
// can be malformed; single-byte input fails only where the target lacks
// one of its characters.
bool CanFail(const Codec& from, const Codec& to) {
    if (from.isUtf8())
        return true;
    if (to.isUtf8())
        return false;
    const single_byte::ReverseTable& reverse = single_byte::ReverseOf(*to.high);
    return std::any_of(from.high->begin(), from.high->end(), [&](char16_t c) { return reverse.byteOf[c] == 0; });
}

// A long run of units is converted in pieces on several cores: each piece
// at least this long, at most kMostPieces of them.
constexpr std::size_t kLeastPiece = std::size_t(256) << 10;
constexpr std::size_t kMostPieces = 8;

// The threads that convert pieces beside the caller's own.  Never
// destroyed: a conversion may run from another object's destructor at exit.
QThreadPool& PieceWorkers() {
    static QThreadPool* const pool = [] {
        auto* workers = new QThreadPool;
        workers->setMaxThreadCount(int(std::min<std::size_t>(kMostPieces, std::size_t(std::max(1, QThread::idealThreadCount())))) - 1);
        return workers;
    }();
    return *pool;
}

// What the caller and the workers share while the pieces are converted:
// each takes the next piece not yet taken, so that the caller does them
// all when the workers are busy with other conversions; a worker that
// starts late finds none left and touches nothing else.
struct PieceJob {
    std::atomic<std::size_t> next{0};
    std::size_t count = 0;
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;
};

}  // namespace

// Converts `units` in pieces side by side into out, in order, when they are
// long enough and the machine has more than one core.  False when it did
// not (too short, or a piece failed): out is then as it was, and the
// caller converts the units in one piece, which finds the same first bad
// unit that a stream reading them in order would.  Pieces are cut before
// a byte that is no continuation, where no character and no ill-formed
// subpart can span the cut, so the pieces' outputs joined are the output
// of the whole.
bool StreamTranscoder::ConvertInPieces(std::string_view units, QByteArray& out) {
    // Between two single-byte encodings one core translates at the speed
    // the bytes come and go; handing pieces out and joining them cost more
    // than it saves (a file of 256 MiB took 1.2 times as long).
    if (!from_.isUtf8() && !to_.isUtf8())
        return false;
    QThreadPool& workers = PieceWorkers();
    const std::size_t count = std::min<std::size_t>(units.size() / kLeastPiece, std::size_t(workers.maxThreadCount()) + 1);
    if (count < 2)
        return false;
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    for (std::size_t k = 1; k <= count; ++k) {
        std::size_t end = k == count ? units.size() : units.size() / count * k;
        while (from_.isUtf8() && end < units.size() && (Bytes(units)[end] & 0xC0) == 0x80)
            ++end;
        end = std::max(end, at);
        parts.push_back(units.substr(at, end - at));
        at = end;
    }
    if (pieces_.size() < count)
        pieces_.resize(count);
    std::vector<ConversionResult> results(count);
    auto job = std::make_shared<PieceJob>();
    job->count = count;
    // Whoever runs this converts pieces until none is left; the caller waits
    // below for those it did not take, so the pieces and results outlive them.
    const auto work = [job, this, &parts, &results] {
        for (std::size_t k; (k = job->next.fetch_add(1)) < job->count;) {
            pieces_[k].truncate(0);
            results[k] = TranscodeAppend(from_, to_, parts[k], pieces_[k], policy_);
            const std::lock_guard lock(job->mutex);
            if (++job->done == job->count)
                job->finished.notify_all();
        }
    };
    for (std::size_t k = 1; k < count; ++k)
        workers.start([job, work] {
            if (job->next.load() < job->count)
                work();
        });
    work();
    {
        std::unique_lock lock(job->mutex);
        job->finished.wait(lock, [&] { return job->done == job->count; });
    }
    if (std::any_of(results.begin(), results.end(), [](const ConversionResult& r) { return !r.ok(); }))
        return false;
    for (std::size_t k = 0; k < count; ++k)
        out.append(pieces_[k]);
    return true;
}

StreamTranscoder::StreamTranscoder(const Codec& from, const Codec& to, ErrorPolicy policy)
    : from_(from), to_(to), policy_(policy),
      // Lines are counted only for a stream that may have to say where it stopped.
      countLines_(policy == ErrorPolicy::Strict && CanFail(from, to)) {}

bool StreamTranscoder::Feed(std::string_view piece, QByteArray& out) {
    out.truncate(0);
    if (failed())
        return false;
    if (carried_ > 0) {
        // The carried start of a sequence and what this piece adds to it:
        // one character or one ill-formed subpart, never shorter than the
        // carry, which was well-formed as far as it went.
        unsigned char head[4];
        std::memcpy(head, carry_, carried_);
        const std::size_t take = std::min(piece.size(), sizeof head - carried_);
        std::memcpy(head + carried_, piece.data(), take);
        const std::size_t have = carried_ + take;
        const utf8::Sequence seq = utf8::SequenceAt(head, have, 0);
        if (seq.malformed && seq.length == have) {
            // Still unfinished: the piece was too short to tell.
            std::memcpy(carry_ + carried_, piece.data(), take);
            carried_ = have;
            return true;
        }
        const std::size_t fromPiece = seq.length - carried_;
        carried_ = 0;
        if (!Convert(std::string_view(reinterpret_cast<const char*>(head), seq.length), out))
            return false;
        piece.remove_prefix(fromPiece);
    }
    const std::size_t tail = from_.isUtf8() ? UnfinishedTail(piece) : 0;
    if (!Convert(piece.substr(0, piece.size() - tail), out))
        return false;
    std::memcpy(carry_, piece.data() + piece.size() - tail, tail);
    carried_ = tail;
    return true;
}

bool StreamTranscoder::Finish(QByteArray& out) {
    out.truncate(0);
    if (failed())
        return false;
    const std::size_t rest = carried_;
    carried_ = 0;
    return Convert(std::string_view(reinterpret_cast<const char*>(carry_), rest), out);
}

// Whole units: characters and ill-formed subparts, none cut.
bool StreamTranscoder::Convert(std::string_view units, QByteArray& out) {
    if (units.empty())
        return true;
    if (!ConvertInPieces(units, out)) {
        const ConversionResult result = TranscodeAppend(from_, to_, units, out, policy_);
        if (!result.ok()) {
            Fail(units, result, out);
            return false;
        }
    }
    if (countLines_)
        Advance(units);
    offset_ += units.size();
    return true;
}

// Stops the stream at the first bad unit of `units`, which Transcode
// refused as `bad`; the output of the units before it goes to `out`.
void StreamTranscoder::Fail(std::string_view units, ConversionResult bad, QByteArray& out) {
    if (bad.status == ConversionStatus::Malformed) {
        // Transcode puts a malformed sequence before an earlier character
        // the target lacks; in the stream that character comes first.
        const ConversionResult before = TranscodeAppend(from_, to_, units.substr(0, bad.errorOffset), out, policy_);
        if (!before.ok())
            bad = before;
    }
    const std::string_view good = units.substr(0, bad.errorOffset);
    if (bad.status == ConversionStatus::Unmappable)
        TranscodeAppend(from_, to_, good, out, policy_);  // all of it converts: its first bad unit is the end
    Advance(good);
    offset_ += good.size();
    error_.status = bad.status;
    error_.offset = offset_;
    error_.line = line_;
    error_.column = column_;
    error_.byte = Bytes(units)[bad.errorOffset];
    error_.character = bad.status == ConversionStatus::Unmappable ? bad.character : 0;
}

// Moves the line and column past whole units.
void StreamTranscoder::Advance(std::string_view units) {
    if (units.empty())
        return;
    const unsigned char* s = Bytes(units);
    const kernels::LineEnds ends = kernels::CountLineEnds(s, units.size());
    // A \r that ended the units before and a \n that starts these are one line end.
    line_ += ends.lf + ends.cr - ends.crlf - (afterCr_ && s[0] == '\n' ? 1 : 0);
    const std::size_t lineStart = PastLastLineEnd(units);
    if (lineStart == 0)
        column_ += Characters(units);
    else
        column_ = 1 + Characters(units.substr(lineStart));
    afterCr_ = s[units.size() - 1] == '\r';
}

// Characters of well-formed source bytes: one a byte, or one for each byte
// of UTF-8 that is not a continuation.
std::size_t StreamTranscoder::Characters(std::string_view bytes) const {
    if (!from_.isUtf8())
        return bytes.size();
    std::size_t count = 0;
    for (const unsigned char b : bytes)
        count += (b & 0xC0) != 0x80;
    return count;
}

}  // namespace talver
