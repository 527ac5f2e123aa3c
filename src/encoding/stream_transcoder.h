#pragma once

// Transcode for input that comes in pieces: a file read a block at a time,
// a pipe.  Pieces may be of any size, down to one byte; a UTF-8 sequence cut
// by a piece boundary is carried over to the next piece.
//
// Replace: the concatenated output is exactly what Transcode gives for the
// concatenated input, one U+FFFD per maximal ill-formed subpart even where a
// subpart spans pieces.
//
// Strict: the first malformed or unrepresentable unit in stream order stops
// the stream (Transcode of a whole buffer reports a malformed sequence
// anywhere before an unrepresentable character, as decoding before
// encoding does; a stream cannot look ahead).  What was fed before that
// unit is converted and handed out; nothing after it is.  The unit is
// reported with its place in the whole stream.

#include "encoding/codec.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace talver {

struct StreamError {
    ConversionStatus status = ConversionStatus::Ok;
    std::uint64_t offset = 0;  // of the unit's first byte, from the start of the stream
    // Where the unit stands as a text box shows the source: lines end at
    // \n, \r\n or a lone \r; the column counts the characters of the source
    // before the unit on its line, from 1 (bytes of a single-byte source,
    // code points of UTF-8).
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    unsigned char byte = 0;   // Malformed: the first byte of the ill-formed subpart
    char32_t character = 0;   // Unmappable: the character the target lacks
};

class StreamTranscoder {
public:
    StreamTranscoder(const Codec& from, const Codec& to, ErrorPolicy policy);

    // Converts the next piece; `out` is replaced by its output (its buffer
    // kept for the next call).  False once the stream has stopped (Strict
    // only): `out` then holds this piece's output up to the bad unit, and
    // every later call does nothing and returns false.
    bool Feed(std::string_view piece, QByteArray& out);
    // The end of the input: a sequence left incomplete is malformed.
    bool Finish(QByteArray& out);

    bool failed() const { return error_.status != ConversionStatus::Ok; }
    const StreamError& error() const { return error_; }

private:
    bool Convert(std::string_view units, QByteArray& out);
    bool ConvertInPieces(std::string_view units, QByteArray& out);
    void Advance(std::string_view units);
    void Fail(std::string_view units, ConversionResult bad, QByteArray& out);
    std::size_t Characters(std::string_view bytes) const;

    const Codec& from_;
    const Codec& to_;
    ErrorPolicy policy_;
    bool countLines_;
    unsigned char carry_[4] = {};  // the start of a UTF-8 sequence the last piece cut
    std::size_t carried_ = 0;
    std::uint64_t offset_ = 0;  // stream offset of the first byte not yet converted
    std::uint64_t line_ = 1, column_ = 1;  // of that byte, kept where countLines_ is set
    bool afterCr_ = false;                 // the byte before it was \r
    StreamError error_;
    std::vector<QByteArray> pieces_;  // the outputs of a long run's pieces, kept for the next
};

}  // namespace talver
