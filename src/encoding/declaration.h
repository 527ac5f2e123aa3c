#pragma once

// What a file says of its own encoding, where its format has a place for
// it, found as each format's own rules find it, and rewritten to another
// encoding with nothing else of the file changed.  Declarations are ASCII
// in all five encodings, so they are found and rewritten in the bytes as
// they are, before or after a conversion alike.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace talver {

enum class DeclarationFormat {
    Html,    // <meta charset=...>, <meta http-equiv="Content-Type" content="...; charset=...">
    Xml,     // <?xml version="1.0" encoding="..."?>
    Css,     // @charset "...";  at the very start
    Po,      // the header entry's "Content-Type: text/plain; charset=...\n"
    Mime,    // Content-Type: ...; charset=... of a message and of each of its parts
    Cookie,  // coding: / fileencoding= of the first two lines (Python, Emacs, Vim)
};

struct Declaration {
    DeclarationFormat format = DeclarationFormat::Html;
    std::size_t offset = 0;  // of the name in the bytes
    std::size_t length = 0;
    std::string name;        // as written
    int encoding = -1;       // its index in the encoding table, -1 for a name outside the five
};

// The declarations within the first 64 KiB of a file named `fileName` (its
// last component, for the format; the content decides where the name does
// not: an XML prolog, an HTML document, a message's headers), in order.
// HTML: the prescan of the HTML standard, with comments and the contents of
// script, style, textarea and title skipped.  MIME: the parts whose bytes a
// conversion re-encodes (no base64 or quoted-printable transfer encoding).
std::vector<Declaration> FindDeclarations(std::string_view bytes, std::string_view fileName);

// The first declaration's encoding among the five, or -1.
int DeclaredEncoding(const std::vector<Declaration>& declarations);

// The name a declaration of `format` takes for encoding `target`, in the
// letter case of the name it replaces where that is all one case, else the
// format's own ("utf-8" in HTML, "UTF-8" in XML and .po headers).
std::string DeclarationName(DeclarationFormat format, int target, std::string_view replaced);

// `bytes` with each declaration that names an encoding other than `target`
// naming `target`; the quoting and everything else stay.
std::string RewriteDeclarations(std::string_view bytes, const std::vector<Declaration>& declarations, int target);

}  // namespace talver
