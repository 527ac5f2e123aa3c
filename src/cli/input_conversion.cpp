/*
 * Carries one input through decoding, encoding and line-end writing, piece by piece. Begin has to
 * succeed first, since it picks the source and builds the transcoder and the line-end writer; then
 * come the Feed calls and one Finish. The first bytes may wait in head_ until it is clear whether
 * they are a byte-order mark. Another Begin resets all of this for the next input.
 */
#include "cli/input_conversion.h"

#include "cli/messages.h"
#include "encoding/detector.h"
#include "encoding/encodings.h"
#include "files/failure/conversion_failure_text.h"

namespace talver::cli {

namespace {
constexpr std::string_view kMark = "\xEF\xBB\xBF";
}  // namespace

InputConversion::InputConversion(const Codec* named, const Codec& target, const TextChoices& choices)
    : named_(named), target_(target), choices_(choices) {}

bool InputConversion::Begin(std::string_view sample, QString& reason) {
    // Set anew for every input, so a source detected for one does not carry over to the next.
    from_ = named_;
    if (!from_) {
        const Detection detection = Detect(sample);
        switch (detection.kind) {
        case TextKind::Binary:
            reason = Tr("двоичные данные, не текст; укажите кодировку в -f, чтобы перевести их");
            return false;
        case TextKind::Utf16:
        case TextKind::Utf32:
            reason = Tr("текст в UTF-16 или UTF-32, не в одной из пяти кодировок");
            return false;
        case TextKind::AsciiOnly:
            from_ = &kEncodings[0];  // every one of the five reads ASCII alike
            break;
        case TextKind::Utf8:
        case TextKind::Ranked:
        case TextKind::NotRussian:
            from_ = &kEncodings[std::size_t(detection.best())];
            break;
        }
    }
    // Exactly one of the two is filled after this; Convert and Failure tell which by looking at
    // plain_.
    plain_.reset();
    substituting_.reset();
    if (choices_.substitutes())
        substituting_.emplace(*from_, target_, choices_.substitutions);
    else
        plain_.emplace(*from_, target_, choices_.replace ? ErrorPolicy::Replace : ErrorPolicy::Strict);
    lineEnds_.emplace(choices_.layout.lineEnd);
    head_.clear();
    markSkipped_ = 0;
    started_ = false;
    return true;
}

bool InputConversion::Feed(std::string_view piece, QByteArray& out) {
    out.truncate(0);
    if (started_)
        return Convert(piece, out, false);
    // The mark is looked for in the first three bytes, however the input
    // was cut.
    head_.append(piece);
    // EF BB alone could still become the mark and waits, while EF 41 cannot and goes on at once.
    // An empty head waits too.
    if (from_->isUtf8() && head_.size() < kMark.size() && kMark.starts_with(head_))
        return true;
    return StartText(out, false);
}

bool InputConversion::Finish(QByteArray& out) {
    out.truncate(0);
    // An input that is empty or ends within a possible mark has not started yet; its held bytes
    // are converted here, and a mark to be added is still written.
    if (!started_)
        return StartText(out, true);
    return Convert({}, out, true);
}

bool InputConversion::StartText(QByteArray& out, bool finishing) {
    started_ = true;
    std::string_view text(head_);
    const bool marked = from_->isUtf8() && text.starts_with(kMark);
    if (marked) {
        markSkipped_ = kMark.size();
        text.remove_prefix(kMark.size());
    }
    // Add writes a mark whether or not the input had one, Keep only if it had; a target other than
    // UTF-8 gets none.
    if (target_.isUtf8() && (choices_.layout.mark == ByteOrderMark::Add || (marked && choices_.layout.mark == ByteOrderMark::Keep)))
        out.append(kMark.data(), qsizetype(kMark.size()));
    QByteArray rest;
    const bool ok = Convert(text, rest, finishing);
    out += rest;
    // Only now, because `text` is a view into head_.
    head_.clear();
    return ok;
}

bool InputConversion::Convert(std::string_view piece, QByteArray& out, bool finishing) {
    // An empty piece (the end, a text that was only its mark) is not fed:
    // the stream would copy from its null start.
    converted_.truncate(0);
    bool ok = piece.empty() || (plain_ ? plain_->Feed(piece, converted_) : substituting_->Feed(piece, converted_));
    // Done before `ok` is looked at, so what converted_ holds after a failed feed still reaches
    // the output.
    lineEnds_->Write(std::string_view(converted_.constData(), std::size_t(converted_.size())), out);
    if (ok && finishing) {
        ok = plain_ ? plain_->Finish(converted_) : substituting_->Finish(converted_);
        lineEnds_->Write(std::string_view(converted_.constData(), std::size_t(converted_.size())), out);
    }
    if (!ok || finishing)
        lineEnds_->Finish(out);  // a CR held back is part of what came before
    return ok;
}

// Needs a Begin that succeeded. The transcoder never sees the mark, so its three bytes are added
// back: offset 10 is reported as 13.
QString InputConversion::Failure() const {
    const StreamError& bad = plain_ ? plain_->error() : substituting_->error();
    return DescribeStreamError(bad, *from_, target_) +
           Tr(" (байт %1 от начала)").arg(bad.offset + markSkipped_);
}

}  // namespace talver::cli
