#include "files/text/recoding.h"

#include "encoding/encodings.h"
#include "files/failure/conversion_failure_text.h"
#include "files/text/stream_failure.h"

namespace talver {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

Recoding::Recoding(const Codec& from, const Codec& to, QString fromName, QString toName, QString where)
    : from_(from), to_(to), fromName_(std::move(fromName)), toName_(std::move(toName)), where_(std::move(where)) {}

void Recoding::Start() {
    transcoder_.emplace(from_, to_, ErrorPolicy::Strict);
    head_.clear();
    markSkipped_ = 0;
    started_ = !from_.isUtf8();
}

void Recoding::Feed(std::string_view piece, const Put& put) {
    if (!started_) {
        // The mark is looked for in the first three bytes, however the
        // input was cut.
        head_.append(piece);
        if (head_.size() < kByteOrderMark.size())
            return;
        StartText(put);
        return;
    }
    Convert(piece, put);
}

void Recoding::Finish(const Put& put) {
    if (!started_)
        StartText(put);
    if (!transcoder_->Finish(out_))
        Refuse();
    if (!out_.isEmpty())
        put(std::string_view(out_.constData(), std::size_t(out_.size())));
}

void Recoding::StartText(const Put& put) {
    started_ = true;
    std::string_view text(head_);
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        markSkipped_ = kByteOrderMark.size();
        text.remove_prefix(markSkipped_);
        if (to_.isUtf8())
            put(kByteOrderMark);
    }
    Convert(text, put);
    head_.clear();
}

void Recoding::Convert(std::string_view piece, const Put& put) {
    if (!transcoder_->Feed(piece, out_))
        Refuse();
    if (!out_.isEmpty())
        put(std::string_view(out_.constData(), std::size_t(out_.size())));
}

// Nothing of what the stream made is kept: the rewrite drops it all.  The
// line and column count from after the mark, which is not text.
void Recoding::Refuse() const {
    const StreamError& error = transcoder_->error();
    const std::uint64_t offset = markSkipped_ + error.offset;
    const QString reason = DescribeStreamError(error, from_, to_);
    if (error.status == ConversionStatus::Malformed)
        RaiseMalformed(where_, error.byte, offset, fromName_, reason);
    RaiseUnmappable(where_, error.character, offset, toName_, reason);
}

}  // namespace talver
