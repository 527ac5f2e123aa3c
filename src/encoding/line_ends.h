#pragma once

// Line ends rewritten on a stream of text in any of the five encodings,
// where CR and LF are the ASCII bytes and never part of another character:
// to LF (a CR LF pair becomes LF), to CR LF (an LF without its CR gets one),
// or kept.  A lone CR is left as it is either way.

#include <QByteArray>

#include <string_view>

namespace talver {

enum class LineEnd { Keep, Lf, CrLf };

// A UTF-8 target's byte-order mark: kept as the source has it, always
// written, or never.  A single-byte target never has one.
enum class ByteOrderMark { Keep, Add, Remove };

// How a re-encoded text is laid out beyond its characters.
struct TextLayout {
    LineEnd lineEnd = LineEnd::Keep;
    ByteOrderMark mark = ByteOrderMark::Keep;
};

class LineEndWriter {
public:
    explicit LineEndWriter(LineEnd mode) : mode_(mode) {}

    bool changes() const { return mode_ != LineEnd::Keep; }
    // The piece rewritten, appended to `out`; a CR at its end waits for
    // the next piece (or Finish) to tell whether an LF follows.
    void Write(std::string_view piece, QByteArray& out);
    void Finish(QByteArray& out);

private:
    LineEnd mode_;
    bool pendingCr_ = false;  // to LF: the last piece ended in a CR
    bool lastWasCr_ = false;  // to CR LF: the last piece ended in a CR
};

}  // namespace talver
