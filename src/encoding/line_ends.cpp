/*
 * Rewrites line ends in text that arrives in pieces, carrying over between calls whether the last
 * piece ended in a CR. To LF, that CR is held back until the next byte is seen, so Finish must
 * follow the last Write or a final CR is lost. To CR LF, it is written at once and only
 * remembered.
 */
#include "encoding/line_ends.h"

#include <cstring>

namespace talver {

void LineEndWriter::Write(std::string_view piece, QByteArray& out) {
    if (mode_ == LineEnd::Keep) {
        out.append(piece.data(), qsizetype(piece.size()));
        return;
    }
    std::size_t from = 0;
    if (pendingCr_ && !piece.empty()) {
        pendingCr_ = false;
        if (piece[0] == '\n') {
            out += mode_ == LineEnd::Lf ? "\n" : "\r\n";
            from = 1;
        } else {
            out += '\r';
        }
    }
    // Runs between line ends are copied whole.
    while (from < piece.size()) {
        const void* found = std::memchr(piece.data() + from, mode_ == LineEnd::Lf ? '\r' : '\n', piece.size() - from);
        const std::size_t at = found ? std::size_t(static_cast<const char*>(found) - piece.data()) : piece.size();
        if (mode_ == LineEnd::Lf) {
            out.append(piece.data() + from, qsizetype(at - from));
            if (at == piece.size())
                break;
            if (at + 1 == piece.size()) {
                pendingCr_ = true;  // the next piece says
                break;
            }
            out += piece[at + 1] == '\n' ? '\n' : '\r';
            from = at + (piece[at + 1] == '\n' ? 2 : 1);
        } else {
            // This CR is already in `out`, perhaps from the previous piece, so only the LF is
            // added: "a\r" then "\nb" gives "a\r\nb".
            const bool hasCr = at > 0 ? piece[at - 1] == '\r' : lastWasCr_;
            out.append(piece.data() + from, qsizetype(at - from));
            if (at == piece.size())
                break;
            out += hasCr ? "\n" : "\r\n";
            from = at + 1;
        }
    }
    // An empty piece must leave the flag as it was.
    if (mode_ == LineEnd::CrLf && !piece.empty())
        lastWasCr_ = piece.back() == '\r';
}

void LineEndWriter::Finish(QByteArray& out) {
    if (pendingCr_)
        out += '\r';
    pendingCr_ = false;
}

}  // namespace talver
