#include "encoding/substituting_transcoder.h"

#include "encoding/transliteration.h"
#include "utf8_inline.h"

#include <algorithm>

namespace talver {

namespace {

constexpr std::size_t kTailBytes = 3;  // a UTF-8 unit a boundary cut has at most 3 bytes before it

std::size_t LeadLength(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

}  // namespace

SubstitutingTranscoder::SubstitutingTranscoder(const Codec& from, const Codec& to, Substitutions substitutions)
    : from_(from), to_(to), substitutions_(substitutions) {
    inner_.emplace(from_, to_, ErrorPolicy::Strict);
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

bool SubstitutingTranscoder::Pass(std::string_view piece, bool finishing, QByteArray& out) {
    std::string_view before;  // bytes of the last piece the restarted stream takes first
    std::string_view rest = piece;
    for (;;) {
        bool ok = true;
        if (!before.empty()) {
            ok = inner_->Feed(before, scratch_);
            out += scratch_;
        }
        if (ok) {
            ok = inner_->Feed(rest, scratch_);
            out += scratch_;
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
        const std::uint64_t resume = bad.offset + length;
        if (resume >= fed_) {
            before = {};
            rest = piece.substr(std::size_t(resume - fed_));
        } else {
            before = std::string_view(tail_).substr(tail_.size() - std::size_t(fed_ - resume));
            rest = piece;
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

void SubstitutingTranscoder::Restart(const StreamError& bad, std::size_t length) {
    inner_.emplace(from_, to_, ErrorPolicy::Strict);
    base_ = bad.offset + length;
    baseLine_ = bad.line;
    baseColumn_ = bad.column + 1;
}

}  // namespace talver
