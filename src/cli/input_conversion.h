#pragma once

// One input of `convert` on its way to the target: its source named or
// detected from its first bytes, a UTF-8 byte-order mark taken off the text
// (written again only where the target is UTF-8 and the choices keep or add
// it), the conversion, and the line ends.  The same for standard output and
// for -o.

#include "cli/text_choices.h"
#include "encoding/stream_transcoder.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace talver::cli {

class InputConversion {
public:
    // `named`: nullptr for a source detected from the first bytes.
    InputConversion(const Codec* named, const Codec& target, const TextChoices& choices);

    // The start of an input: `sample` (its first bytes, up to 64 KiB)
    // tells a detected source.  False, with the reason, for an input whose
    // source cannot be told.
    bool Begin(std::string_view sample, QString& reason);
    // False once a unit stopped the conversion; Failure then says which.
    bool Feed(std::string_view piece, QByteArray& out);
    bool Finish(QByteArray& out);
    QString Failure() const;
    bool substituted() const { return substituting_ && substituting_->substituted(); }

private:
    bool Convert(std::string_view piece, QByteArray& out, bool finishing);
    bool StartText(QByteArray& out, bool finishing);

    const Codec* named_;
    const Codec& target_;
    TextChoices choices_;
    const Codec* from_ = nullptr;
    std::optional<StreamTranscoder> plain_;
    std::optional<SubstitutingTranscoder> substituting_;
    std::optional<LineEndWriter> lineEnds_;
    std::string head_;       // the first bytes, until they tell whether a mark is there
    bool started_ = false;
    std::size_t markSkipped_ = 0;
    QByteArray converted_;
};

}  // namespace talver::cli
