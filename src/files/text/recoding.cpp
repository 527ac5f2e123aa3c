#include "files/text/recoding.h"

#include "encoding/declaration.h"
#include "encoding/detector.h"
#include "encoding/encodings.h"
#include "files/failure/conversion_failure_text.h"
#include "files/text/stream_failure.h"

namespace talver {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

Recoding::Recoding(const Codec& from, const Codec& to, QString fromName, QString toName, QString where,
                   TextLayout layout)
    : from_(from), to_(to), fromName_(std::move(fromName)), toName_(std::move(toName)), where_(std::move(where)),
      layout_(layout) {}

void Recoding::UpdateDeclarations(std::string fileName) { declarationsOf_ = std::move(fileName); }

void Recoding::Start() {
    transcoder_.emplace(from_, to_, ErrorPolicy::Strict);
    head_.clear();
    markSkipped_ = 0;
    declaredBefore_.clear();
    declaredAfter_.clear();
    shifts_.clear();
    lineEnds_.emplace(layout_.lineEnd);
    started_ = !from_.isUtf8() && !declarationsOf_;
    // A text that starts at once gets an added mark before its first piece;
    // StartText puts it for the others.
    addMark_ = started_ && to_.isUtf8() && layout_.mark == ByteOrderMark::Add;
}

void Recoding::Feed(std::string_view piece, const Put& put) {
    if (!started_) {
        // The mark is looked for in the first three bytes, however the
        // input was cut; declarations where the detector looks, in the
        // first 64 KiB.
        const std::size_t wanted = declarationsOf_ ? kDetectSampleBytes : kByteOrderMark.size();
        if (head_.empty() && piece.size() >= wanted) {
            StartText(piece, put);
            return;
        }
        head_.append(piece);
        if (head_.size() < wanted)
            return;
        StartText(head_, put);
        head_.clear();
        return;
    }
    Convert(piece, put);
}

void Recoding::Finish(const Put& put) {
    if (!started_) {
        StartText(head_, put);
        head_.clear();
    }
    if (!transcoder_->Finish(out_))
        Refuse();
    PutText(put);
    laidOut_.truncate(0);
    lineEnds_->Finish(laidOut_);
    if (!laidOut_.isEmpty())
        put(std::string_view(laidOut_.constData(), std::size_t(laidOut_.size())));
}

void Recoding::StartText(std::string_view text, const Put& put) {
    started_ = true;
    const bool marked = from_.isUtf8() && text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    if (marked) {
        markSkipped_ = kByteOrderMark.size();
        text.remove_prefix(markSkipped_);
    }
    if (to_.isUtf8() && (layout_.mark == ByteOrderMark::Add || (marked && layout_.mark == ByteOrderMark::Keep)))
        put(kByteOrderMark);
    if (!declarationsOf_) {
        Convert(text, put);
        return;
    }
    int target = 0;
    while (target < kEncodingCount && kEncodings[std::size_t(target)].codePage != to_.codePage)
        ++target;
    // The text up to the last name, with the names in their places, goes
    // through the stream put together; the rest as it is, without a copy.
    std::string rewritten;
    std::size_t at = 0, counted = 0;  // the text's lines are counted up to `counted`
    std::uint64_t line = 1;
    for (const Declaration& d : FindDeclarations(text, *declarationsOf_)) {
        if (d.encoding == target || d.offset < at)
            continue;
        const std::string name = DeclarationName(d.format, target, d.name);
        rewritten.append(text.substr(at, d.offset - at));
        rewritten += name;
        // Lines end at \n, \r\n or a lone \r, as the stream counts them.
        for (; counted < d.offset; ++counted)
            line += text[counted] == '\n' ||
                    (text[counted] == '\r' && (counted + 1 >= text.size() || text[counted + 1] != '\n'));
        shifts_.push_back({rewritten.size(), line, std::int64_t(name.size()) - std::int64_t(d.length)});
        at = d.offset + d.length;
        if (declaredBefore_.empty()) {
            declaredBefore_ = d.name;
            declaredAfter_ = name;
        }
    }
    if (!rewritten.empty())
        Convert(rewritten, put);
    Convert(text.substr(at), put);
}

void Recoding::Convert(std::string_view piece, const Put& put) {
    if (addMark_) {
        addMark_ = false;
        put(kByteOrderMark);
    }
    if (!transcoder_->Feed(piece, out_))
        Refuse();
    PutText(put);
}

void Recoding::PutText(const Put& put) {
    if (out_.isEmpty())
        return;
    if (!lineEnds_->changes()) {
        put(std::string_view(out_.constData(), std::size_t(out_.size())));
        return;
    }
    laidOut_.truncate(0);
    lineEnds_->Write(std::string_view(out_.constData(), std::size_t(out_.size())), laidOut_);
    if (!laidOut_.isEmpty())
        put(std::string_view(laidOut_.constData(), std::size_t(laidOut_.size())));
}

// Nothing of what the stream made is kept: the rewrite drops it all.  The
// line and column count from after the mark, which is not text.
void Recoding::Refuse() const {
    const StreamError error = SourceError(transcoder_->error());
    const std::uint64_t offset = markSkipped_ + error.offset;
    const QString reason = DescribeStreamError(error, from_, to_);
    if (error.status == ConversionStatus::Malformed)
        RaiseMalformed(where_, error.byte, offset, fromName_, reason);
    RaiseUnmappable(where_, error.character, offset, toName_, reason);
}

// Where an error stands in the file's own bytes, before its declarations
// were rewritten (their names are ASCII: a byte is a character).
StreamError Recoding::SourceError(const StreamError& error) const {
    StreamError source = error;
    for (const Shift& shift : shifts_) {
        if (shift.end > error.offset)
            break;
        source.offset = std::uint64_t(std::int64_t(source.offset) - shift.longer);
        if (shift.line == error.line)
            source.column = std::uint64_t(std::int64_t(source.column) - shift.longer);
    }
    return source;
}

}  // namespace talver
