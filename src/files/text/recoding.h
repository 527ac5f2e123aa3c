#pragma once

#include "encoding/line_ends.h"
#include "encoding/stream_transcoder.h"
#include "files/rewrite/file_rewrite.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talver {

struct Codec;

// The strict recoding of a file's bytes, piece by piece through the
// streaming transcoder, so that memory stays flat at any size.  A UTF-8
// byte-order mark is not text: it is dropped for a single-byte target and
// kept for a UTF-8 one, so that a UTF-8 to UTF-8 pass changes nothing,
// however many marks the text begins with.  A layout may rewrite the line
// ends, and add or remove a UTF-8 target's mark.
//
// The first byte invalid in the source or character the target lacks stops
// it with failure 3005 or 3006 of the text stream: the description names
// `where` ("В файле 'NAME'"), the byte offset and the charset as the caller
// named it, the reason the line and column (DescribeStreamError).
class Recoding final : public Conversion {
public:
    Recoding(const Codec& from, const Codec& to, QString fromName, QString toName, QString where,
             TextLayout layout = {});

    // Rewrites the file's declarations of its encoding (declaration.h) to
    // the target in the same pass; `fileName` tells the format.
    void UpdateDeclarations(std::string fileName);
    // The first declaration the pass rewrote, as it was and as it became;
    // empty when none.
    const std::string& declaredBefore() const { return declaredBefore_; }
    const std::string& declaredAfter() const { return declaredAfter_; }

    void Start() override;
    void Feed(std::string_view piece, const Put& put) override;
    void Finish(const Put& put) override;

private:
    void StartText(std::string_view text, const Put& put);
    void Convert(std::string_view piece, const Put& put);
    void PutText(const Put& put);
    [[noreturn]] void Refuse() const;
    StreamError SourceError(const StreamError& error) const;

    const Codec& from_;
    const Codec& to_;
    QString fromName_, toName_, where_;
    TextLayout layout_;
    std::optional<LineEndWriter> lineEnds_;
    QByteArray laidOut_;
    std::optional<StreamTranscoder> transcoder_;
    QByteArray out_;
    std::string head_;
    std::size_t markSkipped_ = 0;
    bool started_ = false;
    std::optional<std::string> declarationsOf_;  // the file name, when declarations are rewritten
    std::string declaredBefore_, declaredAfter_;
    // Where a rewritten name ended in the text converted, on which line, and
    // how much longer it was than the name it replaced: for where an error is.
    struct Shift {
        std::uint64_t end = 0;
        std::uint64_t line = 1;
        std::int64_t longer = 0;
    };
    std::vector<Shift> shifts_;
    bool addMark_ = false;  // a single-byte source, --bom=add: the mark before the first piece
};

}  // namespace talver
