// Declarations of a file's encoding: where each format keeps one, found by
// that format's rules, and rewritten in place.  Works on bytes: every
// declaration is ASCII in all five encodings.

#include "encoding/declaration.h"

#include "encoding/detector.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace talver {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// The prefix must be given in lower case, as only the text's side is folded. An offset past the
// end gives false, and the length test subtracts so that it cannot overflow.
bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view prefix) {
    if (at > s.size() || s.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(s[at + i]) != prefix[i])
            return false;
    return true;
}

// The whole needle must fit before end, so a match cannot run over into the next line or
// attribute. A from beyond end simply finds nothing.
std::size_t FindNoCase(std::string_view s, std::string_view needle, std::size_t from, std::size_t end) {
    end = std::min(end, s.size());
    for (std::size_t i = from; i + needle.size() <= end; ++i)
        if (StartsWithNoCase(s, i, needle))
            return i;
    return std::string_view::npos;
}

bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The names of the five as files write them, letters and digits only, in
// the encoding table's order.
int EncodingOfName(std::string_view name) {
    // Dropping punctuation and case makes one key of many spellings: "ISO_8859-5:1988" becomes
    // "iso885951988" and "KOI8-R" becomes "koi8r". The result is the index of the matching row, or
    // -1 for a name outside the table.
    std::string key;
    for (const char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            key += Lower(c);
    static const std::array<std::vector<std::string_view>, kEncodingCount> names = {{
        {"windows1251", "cp1251", "xcp1251", "win1251", "1251", "mscyrl"},
        {"ibm866", "cp866", "866", "csibm866", "dos866"},
        {"koi8r", "cskoi8r", "koi8"},
        {"iso88595", "iso885951988", "isoir144", "cyrillic", "csisolatincyrillic", "l5"},
        {"utf8", "unicode11utf8", "unicode20utf8", "xunicode20utf8"},
    }};
    for (int k = 0; k < kEncodingCount; ++k)
        for (const std::string_view n : names[std::size_t(k)])
            if (key == n)
                return k;
    return -1;
}

// A charset name's characters, as the formats allow them.
bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == ':'; }

// Collects what the format searches find. Offsets count from the start of bytes, including a byte
// order mark, and the entries go straight into the caller's vector through the reference.
struct Finder {
    std::string_view bytes;
    std::vector<Declaration>& out;

    void Add(DeclarationFormat format, std::size_t offset, std::size_t length) {
        // An empty name leaves nothing to replace, so it is not recorded. A name that is not
        // recognised is recorded, with encoding -1.
        if (length == 0)
            return;
        Declaration d;
        d.format = format;
        d.offset = offset;
        d.length = length;
        d.name = std::string(bytes.substr(offset, length));
        d.encoding = EncodingOfName(d.name);
        out.push_back(std::move(d));
    }

    // "...; charset=NAME" inside [from, end): the name, quoted or not.
    void CharsetParameter(DeclarationFormat format, std::size_t from, std::size_t end) {
        // Only the first "charset" in the range is tried; if no equals sign follows it, nothing is
        // added.
        const std::size_t at = FindNoCase(bytes, "charset", from, end);
        if (at == std::string_view::npos)
            return;
        std::size_t i = at + 7;
        while (i < end && Space(bytes[i]))
            ++i;
        if (i >= end || bytes[i] != '=')
            return;
        ++i;
        while (i < end && Space(bytes[i]))
            ++i;
        if (i < end && (bytes[i] == '"' || bytes[i] == '\''))
            ++i;
        // The name ends at the first character a name cannot hold, which also deals with a closing
        // quote: charset="KOI8-R" gives KOI8-R.
        std::size_t j = i;
        while (j < end && NameChar(bytes[j]))
            ++j;
        Add(format, i, j - i);
    }
};

// The HTML standard's prescan: comments, tags and their attributes, up to
// the first meta tag's charset, or its content when http-equiv is
// Content-Type.  The
// contents of script, style, textarea and title are text, not tags.
void FindHtml(Finder& f, std::size_t start) {
    const std::string_view s = f.bytes;
    const std::size_t n = s.size();
    std::size_t p = start;
    while (p < n) {
        if (s.compare(p, 4, "<!--") == 0) {
            const std::size_t end = s.find("-->", p + 4);
            // A comment that is not closed within the sample ends the search, so a meta tag inside
            // it is not taken for a declaration.
            p = end == std::string_view::npos ? n : end + 3;
            continue;
        }
        const bool closing = p + 1 < n && s[p] == '<' && s[p + 1] == '/';
        const std::size_t nameAt = p + (closing ? 2 : 1);
        if (s[p] == '<' && nameAt < n && std::isalpha(static_cast<unsigned char>(s[nameAt]))) {
            std::size_t i = nameAt;
            while (i < n && !Space(s[i]) && s[i] != '/' && s[i] != '>')
                ++i;
            std::string name;
            for (std::size_t k = nameAt; k < i; ++k)
                name += Lower(s[k]);
            // Attributes.
            struct Attribute {
                std::string name;
                std::size_t at = 0, length = 0;
            };
            std::vector<Attribute> attributes;
            // Attributes are read one by one so that a '>' inside a quoted value does not end the
            // tag. Closing tags go through the same loop for that reason, though their attributes
            // are dropped.
            while (i < n && s[i] != '>') {
                while (i < n && (Space(s[i]) || s[i] == '/'))
                    ++i;
                if (i >= n || s[i] == '>')
                    break;
                Attribute a;
                // An equals sign in first place counts as part of the name. Each round therefore
                // consumes at least one character, and the loop cannot stall on input such as
                // <meta =x>.
                while (i < n && !Space(s[i]) && s[i] != '/' && s[i] != '>' && (s[i] != '=' || a.name.empty()))
                    a.name += Lower(s[i++]);
                while (i < n && Space(s[i]))
                    ++i;
                if (i < n && s[i] == '=') {
                    ++i;
                    while (i < n && Space(s[i]))
                        ++i;
                    if (i < n && (s[i] == '"' || s[i] == '\'')) {
                        const char quote = s[i++];
                        // Values are kept as offset and length in the file, not as copies, because
                        // the rewrite needs the exact place of the name.
                        a.at = i;
                        while (i < n && s[i] != quote)
                            ++i;
                        a.length = i - a.at;
                        if (i < n)
                            ++i;
                    } else {
                        a.at = i;
                        // A slash does not end an unquoted value, so content=text/html stays
                        // whole.
                        while (i < n && !Space(s[i]) && s[i] != '>')
                            ++i;
                        a.length = i - a.at;
                    }
                }
                attributes.push_back(std::move(a));
            }
            p = i < n ? i + 1 : n;
            if (closing)
                continue;
            if (name == "meta") {
                const Attribute* charset = nullptr;
                const Attribute* content = nullptr;
                bool pragma = false;
                for (const Attribute& a : attributes) {
                    if (a.name == "charset" && !charset)
                        charset = &a;
                    else if (a.name == "content" && !content)
                        content = &a;
                    else if (a.name == "http-equiv")
                        pragma = a.length == 12 && StartsWithNoCase(s, a.at, "content-type");
                }
                // The vector may already hold the XML declaration of an XHTML file, so the test
                // below compares with this size rather than with zero.
                const std::size_t before = f.out.size();
                // A charset attribute takes precedence over http-equiv with content. Spaces around
                // its value are trimmed by moving the offset and length, so that a rewrite leaves
                // them in place.
                if (charset) {
                    std::size_t at = charset->at, length = charset->length;
                    while (length > 0 && Space(s[at]))
                        ++at, --length;
                    while (length > 0 && Space(s[at + length - 1]))
                        --length;
                    f.Add(DeclarationFormat::Html, at, length);
                } else if (pragma && content) {
                    f.CharsetParameter(DeclarationFormat::Html, content->at, content->at + content->length);
                }
                // The prescan ends at the first meta that names an encoding.
                if (f.out.size() > before)
                    return;
            } else if (name == "script" || name == "style" || name == "textarea" || name == "title") {
                const std::size_t end = FindNoCase(s, "</" + name, p, n);
                // The position stays on the closing tag, which the next round reads as an ordinary
                // tag. Without one, the rest of the sample is text and the search ends.
                p = end == std::string_view::npos ? n : end;
            }
            continue;
        }
        // A doctype, a processing instruction or a "</" with no letter after it is skipped up to
        // the next '>'.
        if (s[p] == '<' && p + 1 < n && (s[p + 1] == '!' || s[p + 1] == '/' || s[p + 1] == '?')) {
            const std::size_t end = s.find('>', p + 2);
            p = end == std::string_view::npos ? n : end + 1;
            continue;
        }
        ++p;
    }
}

// <?xml ... encoding="NAME" ... ?> at the very start.
void FindXml(Finder& f, std::size_t start) {
    const std::string_view s = f.bytes;
    if (s.compare(start, 5, "<?xml") != 0 || start + 5 >= s.size() || !Space(s[start + 5]))
        return;
    const std::size_t end = s.find("?>", start);
    if (end == std::string_view::npos)
        return;
    std::size_t i = s.find("encoding", start);
    // The search for the word is not bounded by the declaration, so a match beyond its "?>" is
    // rejected here.
    if (i == std::string_view::npos || i > end)
        return;
    i += 8;
    while (i < end && Space(s[i]))
        ++i;
    if (i >= end || s[i] != '=')
        return;
    ++i;
    while (i < end && Space(s[i]))
        ++i;
    if (i >= end || (s[i] != '"' && s[i] != '\''))
        return;
    const char quote = s[i++];
    const std::size_t close = s.find(quote, i);
    if (close == std::string_view::npos || close > end)
        return;
    // In <?xml version="1.0" encoding="KOI8-R"?> the word starts at 20 and the quote is at 29, so
    // the name is recorded at offset 30 with length 6.
    f.Add(DeclarationFormat::Xml, i, close - i);
}

// @charset "NAME"; as the first bytes, exactly so.
void FindCss(Finder& f, std::size_t start) {
    const std::string_view s = f.bytes;
    // The comparison is case-sensitive and allows just one space and a double quote. In @charset
    // "utf-8"; these first 10 bytes are followed by the name at offset 10, length 5.
    if (s.compare(start, 10, "@charset \"") != 0)
        return;
    const std::size_t close = s.find('"', start + 10);
    if (close == std::string_view::npos || s.compare(close, 2, "\";") != 0)
        return;
    f.Add(DeclarationFormat::Css, start + 10, close - start - 10);
}

// The header entry (msgid "") of a .po file: its msgstr's Content-Type line.
void FindPo(Finder& f) {
    const std::string_view s = f.bytes;
    std::size_t line = 0;
    bool header = false, inMsgstr = false;
    while (line < s.size()) {
        std::size_t end = s.find('\n', line);
        if (end == std::string_view::npos)
            end = s.size();
        const std::string_view text = s.substr(line, end - line);
        if (text.starts_with("msgid ")) {
            // A second msgid after the header's means the header had no Content-Type line; later
            // entries are translations and may quote such a line as text.
            if (header)
                return;  // past the header entry
            header = text.substr(6).starts_with("\"\"");
            inMsgstr = false;
        } else if (text.starts_with("msgstr ")) {
            if (!header)
                return;  // the first entry is not the header
            inMsgstr = true;
        }
        // The header's fields are usually quoted continuation lines, so the text is sought
        // anywhere in the line. In "Content-Type: text/plain; charset=UTF-8\n" the name stops at
        // the backslash, which no name may contain.
        if (header && inMsgstr && FindNoCase(s, "content-type:", line, end) != std::string_view::npos) {
            f.CharsetParameter(DeclarationFormat::Po, line, end);
            return;
        }
        line = end + 1;
    }
}

// True for a field name of printable ASCII without spaces, followed at once by a colon. An empty
// name does not count.
bool HeaderLine(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] > ' ' && line[i] < 0x7F && line[i] != ':')
        ++i;
    return i > 0 && i < line.size() && line[i] == ':';
}

// The Content-Type charset of a message's headers and of each part's,
// where its Content-Transfer-Encoding leaves the bytes as they are.
void FindMime(Finder& f) {
    const std::string_view s = f.bytes;
    std::size_t line = 0;
    bool inHeaders = true;
    std::vector<std::pair<std::size_t, std::size_t>> contentType;  // of this block: start, end
    bool encoded = false;                                         // base64 or quoted-printable
    std::size_t headerStart = std::string_view::npos;             // the header being read
    bool headerIsContentType = false;
    // A header is closed only when the next line shows that it has ended, so its range takes in
    // folded lines and a charset on a continuation line is found.
    const auto endHeader = [&](std::size_t end) {
        if (headerStart != std::string_view::npos && headerIsContentType)
            contentType.emplace_back(headerStart, end);
        headerStart = std::string_view::npos;
    };
    // The charsets wait until the whole block is read, since Content-Transfer-Encoding may come
    // after Content-Type. For base64 or quoted-printable the file holds only the encoded form,
    // which a change of the file's encoding leaves alone, so the part's charset must stay as it
    // is.
    const auto endBlock = [&] {
        if (!encoded)
            for (const auto& [from, to] : contentType)
                f.CharsetParameter(DeclarationFormat::Mime, from, to);
        contentType.clear();
        encoded = false;
    };
    while (line < s.size()) {
        std::size_t end = s.find('\n', line);
        if (end == std::string_view::npos)
            end = s.size();
        std::string_view text = s.substr(line, end - line);
        // With CRLF line ends a blank line would still hold the '\r' and would not be seen as the
        // end of the headers.
        if (text.ends_with('\r'))
            text.remove_suffix(1);
        if (inHeaders) {
            if (text.empty()) {
                // The open header must be closed first, or a Content-Type in last place would be
                // missing from the block.
                endHeader(line);
                endBlock();
                inHeaders = false;
            } else if (text[0] == ' ' || text[0] == '\t') {
                // A folded header goes on.
            } else if (HeaderLine(text)) {
                endHeader(line);
                headerStart = line;
                headerIsContentType = StartsWithNoCase(s, line, "content-type:");
                if (StartsWithNoCase(s, line, "content-transfer-encoding:")) {
                    // The header's name and colon take 26 characters; the value starts after them.
                    const std::size_t value = line + 26;
                    encoded = FindNoCase(s, "base64", value, end) != std::string_view::npos ||
                              FindNoCase(s, "quoted-printable", value, end) != std::string_view::npos;
                }
            } else {
                // Not a header: this was no header block.
                endHeader(line);
                contentType.clear();
                encoded = false;
                inHeaders = false;
            }
        } else if (text.starts_with("--") && text.size() > 2 && !Space(text[2])) {
            inHeaders = true;  // a boundary: a part's headers follow
        }
        line = end + 1;
    }
    // The sample can end inside a header block with no blank line after it; what was read so far
    // still counts.
    endHeader(s.size());
    if (inHeaders)
        endBlock();
}

// The coding cookie of the first two lines: Emacs's -*- coding: NAME -*-,
// Vim's modeline (fileencoding= or fenc=), Python's # ... coding[:=] NAME.
void FindCookies(Finder& f) {
    const std::string_view s = f.bytes;
    std::size_t line = 0;
    // A cookie counts only in the first two lines, and the first form that matches ends the
    // search.
    for (int k = 0; k < 2 && line < s.size(); ++k) {
        std::size_t end = s.find('\n', line);
        if (end == std::string_view::npos)
            end = s.size();
        const auto valueAfter = [&](std::size_t at) {
            std::size_t i = at;
            while (i < end && (s[i] == ' ' || s[i] == '\t'))
                ++i;
            std::size_t j = i;
            // A colon ends the name here, unlike in charset parameters, because Vim modelines use
            // it as a separator: "fenc=cp1251:" gives cp1251.
            while (j < end && NameChar(s[j]) && s[j] != ':')
                ++j;
            f.Add(DeclarationFormat::Cookie, i, j - i);
        };
        std::size_t first = line;
        while (first < end && (s[first] == ' ' || s[first] == '\t' || s[first] == '\f'))
            ++first;
        // The substring stops the search at the end of the line.
        const std::size_t emacs = s.substr(0, end).find("-*-", line);
        // npos is the largest value, so the minimum is the earliest marker found, or npos if there
        // is none.
        const std::size_t vim = std::min({FindNoCase(s, "vim:", line, end), FindNoCase(s, "vi:", line, end),
                                          FindNoCase(s, "ex:", line, end)});
        if (emacs != std::string_view::npos) {
            // The search starts after the three characters of the opening marker. If no coding is
            // found there, the other two forms are still tried on the same line.
            const std::size_t at = FindNoCase(s, "coding:", emacs + 3, end);
            if (at != std::string_view::npos) {
                valueAfter(at + 7);
                return;
            }
        }
        if (vim != std::string_view::npos) {
            for (const std::string_view key : {"fileencoding=", "fenc="}) {
                const std::size_t at = FindNoCase(s, key, vim, end);
                if (at != std::string_view::npos) {
                    valueAfter(at + key.size());
                    return;
                }
            }
        }
        // The loop passes over a "coding" that is mere prose. In "# coding style, coding=utf-8"
        // the first is followed by a space and skipped; the second gives utf-8.
        if (first < end && s[first] == '#') {
            for (std::size_t at = FindNoCase(s, "coding", first, end); at != std::string_view::npos;
                 at = FindNoCase(s, "coding", at + 6, end)) {
                if (at + 6 < end && (s[at + 6] == ':' || s[at + 6] == '=')) {
                    valueAfter(at + 7);
                    return;
                }
            }
        }
        line = end + 1;
    }
}

std::string_view Extension(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : fileName.substr(dot + 1);
}

bool OneOf(const std::string& value, std::initializer_list<std::string_view> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

std::vector<Declaration> FindDeclarations(std::string_view input, std::string_view fileName) {
    std::vector<Declaration> found;
    // Only the head of the file is searched. Since the sample starts at the input's first byte,
    // the offsets found are valid for the whole input.
    Finder f{input.substr(0, kDetectSampleBytes), found};
    const std::string_view s = f.bytes;
    const std::size_t start = s.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    std::string extension;
    for (const char c : Extension(fileName))
        extension += Lower(c);
    // Leading white space is allowed before an HTML start, whereas the XML and CSS forms must
    // stand right at the start, after a byte order mark if there is one.
    std::size_t text = start;
    while (text < s.size() && Space(s[text]))
        ++text;

    // XHTML can be both: the XML declaration and the meta tag are then both reported, so a rewrite
    // keeps them in agreement. HTML found by its content takes precedence over the file's
    // extension.
    const bool xml = s.compare(start, 5, "<?xml") == 0;
    const bool html = OneOf(extension, {"html", "htm", "xhtml", "xht", "shtml"}) ||
                      StartsWithNoCase(s, text, "<!doctype html") || StartsWithNoCase(s, text, "<html") ||
                      (xml && FindNoCase(s, "<html", start, std::min(s.size(), std::size_t(4096))) !=
                                  std::string_view::npos);
    if (xml)
        FindXml(f, start);
    if (html) {
        FindHtml(f, start);
    } else if (extension == "css") {
        FindCss(f, start);
    } else if (OneOf(extension, {"po", "pot"})) {
        FindPo(f);
    } else if (OneOf(extension, {"eml", "mbox", "mht", "mhtml"}) ||
               (!xml && extension.empty() && HeaderLine(s.substr(start, s.find('\n', start) - start)) &&
                FindNoCase(s, "content-type:", start, std::min(s.size(), std::size_t(8192))) !=
                    std::string_view::npos)) {
        FindMime(f);
    } else if (!xml) {
        FindCookies(f);
    }
    // RewriteDeclarations walks forward through the file and skips an entry that lies behind it,
    // so the order by offset matters.
    std::sort(found.begin(), found.end(), [](const Declaration& a, const Declaration& b) { return a.offset < b.offset; });
    return found;
}

// The earliest declaration with a recognised name decides; unknown names before it are passed
// over. The result is -1 when no entry qualifies.
int DeclaredEncoding(const std::vector<Declaration>& declarations) {
    for (const Declaration& d : declarations)
        if (d.encoding >= 0)
            return d.encoding;
    return -1;
}

// The target indexes the name tables unchecked, so it must be a valid encoding index. Cookies have
// their own spellings for the first two encodings.
std::string DeclarationName(DeclarationFormat format, int target, std::string_view replaced) {
    static constexpr std::array<std::string_view, kEncodingCount> kNames = {"windows-1251", "ibm866", "koi8-r",
                                                                             "iso-8859-5", "utf-8"};
    static constexpr std::array<std::string_view, kEncodingCount> kCookieNames = {"cp1251", "cp866", "koi8-r",
                                                                                   "iso-8859-5", "utf-8"};
    std::string name(format == DeclarationFormat::Cookie ? kCookieNames[std::size_t(target)]
                                                         : kNames[std::size_t(target)]);
    const bool anyLower = std::any_of(replaced.begin(), replaced.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    const bool anyUpper = std::any_of(replaced.begin(), replaced.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    // The new name follows the letter case of the old: KOI8-R becomes WINDOWS-1251, and koi8-r
    // becomes windows-1251. A mixed name, or one with no letters such as 866, gives no guide; then
    // only UTF-8 in XML and .po files is written in capitals.
    const bool upper = anyUpper && !anyLower   ? true
                       : anyLower && !anyUpper ? false
                                               : (format == DeclarationFormat::Xml || format == DeclarationFormat::Po) &&
                                                     target == kEncodingCount - 1;
    if (upper)
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string RewriteDeclarations(std::string_view bytes, const std::vector<Declaration>& declarations, int target) {
    std::string out;
    out.reserve(bytes.size() + 16);
    std::size_t at = 0;
    for (const Declaration& d : declarations) {
        // A declaration that already names the target keeps its own spelling. Entries that overlap
        // the last one replaced, or that run past the end of bytes, are left alone; an
        // unrecognised name is replaced.
        if (d.encoding == target || d.offset < at || d.offset + d.length > bytes.size())
            continue;
        // Copies the text between declarations unchanged. For @charset "utf-8"; and windows-1251
        // as target, this appends the first 10 bytes, then comes the new name, and the closing
        // quote and semicolon follow from offset 15.
        out.append(bytes.substr(at, d.offset - at));
        out += DeclarationName(d.format, target, d.name);
        at = d.offset + d.length;
    }
    out.append(bytes.substr(at));
    return out;
}

}  // namespace talver
