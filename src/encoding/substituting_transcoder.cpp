#include "encoding/substituting_transcoder.h"

#include "encoding/transliteration.h"
#include "single_byte.h"
#include "utf8_inline.h"

#include <algorithm>

namespace talver {

namespace {

constexpr std::size_t kTailBytes = 3;  // a UTF-8 unit a boundary cut has at most 3 bytes before it
constexpr std::size_t kSmallestWindow = 64, kLargestWindow = std::size_t(1) << 20;
// A run of text this long without a substitution goes back to the stream.
constexpr std::size_t kQuietBytes = 4096;

std::size_t LeadLength(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

}  // namespace

SubstitutingTranscoder::SubstitutingTranscoder(const Codec& from, const Codec& to, Substitutions substitutions)
    : from_(from), to_(to), substitutions_(substitutions) {
    inner_.emplace(from_, to_, ErrorPolicy::Strict);
    if (!to_.isUtf8())
        reverse_ = single_byte::ReverseOf(*to_.high).byteOf;
    // A single-byte source's upper half in the target, 0 for none.
    if (!from_.isUtf8())
        for (int b = 0x80; b < 0x100; ++b) {
            const char32_t cp = (*from_.high)[b - 0x80];
            byteMap_[b] = to_.isUtf8() ? 0 : reverse_[cp];
        }
}

bool SubstitutingTranscoder::Feed(std::string_view piece, QByteArray& out) {
    out.truncate(0);
    if (failed_)
        return false;
    const bool ok = Pass(piece, false, out);
    tail_.append(piece.substr(piece.size() - std::min(piece.size(), kTailBytes)));
    tail_.erase(0, tail_.size() - std::min(tail_.size(), kTailBytes));
    fed_ += piece.size();
    return ok;
}

bool SubstitutingTranscoder::Finish(QByteArray& out) {
    out.truncate(0);
    return !failed_ && Pass({}, true, out);
}

// The strict stream refuses a whole piece for its first bad unit (and a
// UTF-8 source is read to the piece's end first), so after a substitution
// it is fed a small window, doubled while none is needed: a text with a
// substitution every few words costs what it would without them.
bool SubstitutingTranscoder::Pass(std::string_view piece, bool finishing, QByteArray& out) {
    std::string_view before;  // bytes of the last piece the restarted stream takes first
    std::size_t at = 0;       // into the piece: what the stream has not yet been fed
    for (;;) {
        bool ok = true;
        if (!before.empty()) {
            ok = inner_->Feed(before, scratch_);
            out += scratch_;
            before = {};
        }
        while (ok && at < piece.size()) {
            const std::size_t size = std::min(window_, piece.size() - at);
            ok = inner_->Feed(piece.substr(at, size), scratch_);
            out += scratch_;
            if (ok) {
                at += size;
                window_ = std::min(window_ * 2, kLargestWindow);
            }
        }
        if (ok && finishing) {
            ok = inner_->Finish(scratch_);
            out += scratch_;
        }
        if (ok)
            return true;
        const StreamError bad = Adjusted(inner_->error());
        std::size_t length = 0;
        if (!Substitute(bad, fed_, piece, out, length)) {
            failed_ = true;
            error_ = bad;
            return false;
        }
        substituted_ = true;
        Restart(bad, length);
        window_ = kSmallestWindow;
        const std::uint64_t resume = bad.offset + length;
        if (resume >= fed_) {
            at = std::size_t(resume - fed_);
            std::uint64_t line = bad.line, column = bad.column + 1;
            if (!LocalRun(piece, finishing, at, line, column, out))
                return false;
            RestartAt(fed_ + at, line, column);
        } else {
            before = std::string_view(tail_).substr(tail_.size() - std::size_t(fed_ - resume));
            at = 0;
        }
    }
}

bool SubstitutingTranscoder::Substitute(const StreamError& bad, std::uint64_t pieceStart, std::string_view piece,
                                        QByteArray& out, std::size_t& length) {
    // The unit's first bytes, wherever the boundary put them.
    unsigned char unit[4];
    std::size_t have = 0;
    for (std::uint64_t at = bad.offset; have < sizeof unit; ++at) {
        if (at < pieceStart) {
            unit[have++] = static_cast<unsigned char>(tail_[tail_.size() - std::size_t(pieceStart - at)]);
        } else if (at - pieceStart < piece.size()) {
            unit[have++] = static_cast<unsigned char>(piece[std::size_t(at - pieceStart)]);
        } else {
            break;
        }
    }
    if (bad.status == ConversionStatus::Unmappable) {
        if (!substitutions_.transliterate && !substitutions_.omit)
            return false;
        length = from_.isUtf8() ? LeadLength(unit[0]) : 1;
        if (substitutions_.transliterate && !AppendTransliteration(bad.character, to_, out) && !substitutions_.omit)
            out += '?';
        return true;
    }
    if (!substitutions_.omit && !substitutions_.replaceMalformed)
        return false;
    length = have == 0 ? 1 : utf8::SequenceAt(unit, have, 0).length;
    if (!substitutions_.omit)
        out += to_.isUtf8() ? QByteArrayView("\xEF\xBF\xBD") : QByteArrayView("?");
    return true;
}

// The inner stream counts from where it started.
StreamError SubstitutingTranscoder::Adjusted(const StreamError& inner) const {
    StreamError whole = inner;
    whole.offset = base_ + inner.offset;
    if (inner.line == 1) {
        whole.line = baseLine_;
        whole.column = baseColumn_ + inner.column - 1;
    } else {
        whole.line = baseLine_ + inner.line - 1;
    }
    return whole;
}

void SubstitutingTranscoder::RestartAt(std::uint64_t offset, std::uint64_t line, std::uint64_t column) {
    inner_.emplace(from_, to_, ErrorPolicy::Strict);
    base_ = offset;
    baseLine_ = line;
    baseColumn_ = column;
}

// Lines and columns as the stream counts them: a line ends at \n, \r\n or
// a lone \r; the column counts characters from 1.  Kept in locals, and a
// single-byte source goes through one table of target bytes, so that a
// text with typography every few words keeps near the stream's speed.
bool SubstitutingTranscoder::LocalRun(std::string_view piece, bool finishing, std::size_t& at, std::uint64_t& line,
                                      std::uint64_t& column, QByteArray& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t n = piece.size();
    const bool utf8Source = from_.isUtf8(), utf8Target = to_.isUtf8();
    std::size_t i = at, quietUntil = at + kQuietBytes;
    std::uint64_t lineNow = line, columnNow = column;
    bool afterCr = false;
    const qsizetype start = out.size();
    // A byte becomes at most five: a single-byte source's ½ as " 1/2 ".
    out.resize(start + qsizetype(n - i) * 5 + 16);
    char* const base = out.data();
    char* d = base + start;
    ConversionStatus stopped = ConversionStatus::Ok;
    char32_t unmapped = 0;
    while (i < n && (i < quietUntil || afterCr)) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            if (b == '\r') {
                if (i + 1 == n && !finishing)
                    break;  // an LF may follow in the next piece: the stream counts the two as one
                ++lineNow;
                columnNow = 1;
                afterCr = true;
            } else if (b == '\n') {
                lineNow += afterCr ? 0 : 1;
                columnNow = 1;
                afterCr = false;
            } else {
                ++columnNow;
                afterCr = false;
            }
            *d++ = char(b);
            ++i;
            continue;
        }
        afterCr = false;
        char32_t cp;
        std::size_t length = 1;
        if (!utf8Source) {
            if (const unsigned char mapped = byteMap_[b]) {
                *d++ = char(mapped);
                ++i;
                ++columnNow;
                continue;
            }
            cp = (*from_.high)[b - 0x80];
        } else {
            const utf8::Sequence seq = utf8::SequenceAt(s, n, i);
            if (seq.malformed) {
                if (!finishing && i + seq.length == n)
                    break;  // perhaps cut by the piece's end: the stream carries it
                if (!substitutions_.omit && !substitutions_.replaceMalformed) {
                    stopped = ConversionStatus::Malformed;
                    break;
                }
                if (!substitutions_.omit)
                    d = utf8Target ? std::copy_n("\xEF\xBF\xBD", 3, d) : (*d = '?', d + 1);
                substituted_ = true;
                i += seq.length;
                ++columnNow;
                quietUntil = i + kQuietBytes;
                continue;
            }
            cp = seq.cp;
            length = seq.length;
        }
        if (utf8Target) {
            d = utf8::PutSequence(d, cp);
        } else if (const unsigned char mapped = cp < 0x10000 ? reverse_[cp] : 0) {
            *d++ = char(mapped);
        } else {
            if (!substitutions_.transliterate && !substitutions_.omit) {
                stopped = ConversionStatus::Unmappable;
                unmapped = cp;
                break;
            }
            if (substitutions_.transliterate) {
                const QByteArray& rendering = RenderingOf(cp);
                d = std::copy_n(rendering.constData(), rendering.size(), d);
            }
            substituted_ = true;
            quietUntil = i + length + kQuietBytes;
        }
        ++columnNow;
        i += length;
    }
    out.resize(d - base);
    if (stopped != ConversionStatus::Ok) {
        failed_ = true;
        error_ = StreamError{};
        error_.status = stopped;
        error_.offset = fed_ + i;
        error_.line = lineNow;
        error_.column = columnNow;
        error_.byte = s[i];
        error_.character = unmapped;
        return false;
    }
    at = i;
    line = lineNow;
    column = columnNow;
    return true;
}

const QByteArray& SubstitutingTranscoder::RenderingOf(char32_t character) {
    auto found = renderings_.constFind(character);
    if (found != renderings_.constEnd())
        return *found;
    QByteArray rendering;
    if (!AppendTransliteration(character, to_, rendering) && !substitutions_.omit)
        rendering = "?";
    return *renderings_.insert(character, rendering);
}

void SubstitutingTranscoder::Restart(const StreamError& bad, std::size_t length) {
    inner_.emplace(from_, to_, ErrorPolicy::Strict);
    base_ = bad.offset + length;
    baseLine_ = bad.line;
    baseColumn_ = bad.column + 1;
}

}  // namespace talver
