#pragma once

// The streaming transcoder for what iconv's -c and //TRANSLIT ask: a
// character the target lacks is written as the transliteration table says
// (else "?"), or left out; a byte the source does not have is left out, or
// replaced.  Whatever the choices leave to stop the stream stops it as the
// strict stream does, with its place counted over the whole input.  The
// strict stream runs between the substitutions, so text that needs none
// goes at its speed.

#include "encoding/stream_transcoder.h"

#include <QHash>

#include <optional>
#include <string>

namespace talver {

struct Substitutions {
    bool transliterate = false;  // unmappable: the table's rendering, else "?" (or nothing with omit)
    bool omit = false;           // unmappable and malformed: left out
    bool replaceMalformed = false;  // malformed: U+FFFD, or "?" in a single-byte target
};

class SubstitutingTranscoder {
public:
    SubstitutingTranscoder(const Codec& from, const Codec& to, Substitutions substitutions);

    // As StreamTranscoder's.
    bool Feed(std::string_view piece, QByteArray& out);
    bool Finish(QByteArray& out);
    bool failed() const { return failed_; }
    const StreamError& error() const { return error_; }

    // Something was left out or rendered otherwise.
    bool substituted() const { return substituted_; }

private:
    bool Pass(std::string_view piece, bool finishing, QByteArray& out);
    bool Substitute(const StreamError& bad, std::uint64_t pieceStart, std::string_view piece, QByteArray& out,
                    std::size_t& length);
    StreamError Adjusted(const StreamError& inner) const;
    void Restart(const StreamError& bad, std::size_t length);
    // After a substitution, the text is converted here character by
    // character until a stretch needs none; false when a unit stops it.
    bool LocalRun(std::string_view piece, bool finishing, std::size_t& at, std::uint64_t& line,
                  std::uint64_t& column, QByteArray& out);
    void RestartAt(std::uint64_t offset, std::uint64_t line, std::uint64_t column);
    const QByteArray& RenderingOf(char32_t character);

    const Codec& from_;
    const Codec& to_;
    Substitutions substitutions_;
    std::optional<StreamTranscoder> inner_;
    // Where the inner stream started, in the whole input.
    std::uint64_t base_ = 0, baseLine_ = 1, baseColumn_ = 1;
    std::uint64_t fed_ = 0;  // bytes of the pieces before this one
    std::string tail_;       // the last bytes of those pieces, for a unit a piece boundary cut
    QByteArray scratch_;
    const unsigned char* reverse_ = nullptr;  // a single-byte target's byte of each BMP character
    QHash<char32_t, QByteArray> renderings_;  // what the table gave each character so far
    unsigned char byteMap_[256] = {};         // a single-byte source's bytes in a single-byte target
    std::size_t window_ = std::size_t(1) << 20;  // the most the stream is fed at once (Pass)
    bool failed_ = false;
    bool substituted_ = false;
    StreamError error_;
};

}  // namespace talver
