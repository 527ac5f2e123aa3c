/*
 * Maps the words given to --eol and --bom onto the layout fields of the choices, stopping at the
 * first unknown word with a message that quotes it.
 */
#include "cli/text_choices.h"

#include "cli/arguments.h"
#include "cli/messages.h"

namespace talver::cli {

bool ParseLayoutOptions(const ParsedArguments& parsed, TextChoices& choices, QString& error) {
    // An option that was not given leaves its field as the caller set it.
    if (const auto eol = parsed.value("eol")) {
        if (*eol == "lf")
            choices.layout.lineEnd = LineEnd::Lf;
        else if (*eol == "crlf")
            choices.layout.lineEnd = LineEnd::CrLf;
        else if (*eol == "keep")
            choices.layout.lineEnd = LineEnd::Keep;
        else {
            error = Tr("у --eol есть lf, crlf и keep, а не «%1»").arg(QString::fromLocal8Bit(eol->c_str()));
            return false;
        }
    }
    // The line end is already stored by now: `--eol lf --bom x` returns false with lineEnd set to
    // Lf.
    if (const auto bom = parsed.value("bom")) {
        if (*bom == "keep")
            choices.layout.mark = ByteOrderMark::Keep;
        else if (*bom == "add")
            choices.layout.mark = ByteOrderMark::Add;
        else if (*bom == "remove")
            choices.layout.mark = ByteOrderMark::Remove;
        else {
            error = Tr("у --bom есть keep, add и remove, а не «%1»").arg(QString::fromLocal8Bit(bom->c_str()));
            return false;
        }
    }
    return true;
}

}  // namespace talver::cli
