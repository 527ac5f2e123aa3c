/*
 * Turns the words after -f and -t into codecs and complains when one is missing or unknown.
 * EncodingOptions works on copies of both words, takes iconv's suffixes off them if the caller
 * gave a place for these, and only then looks the names up. The words as typed are kept for the
 * message, which also lists the accepted names.
 */
#include "cli/encoding_names.h"

#include "cli/arguments.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "encoding/encoding_names.h"
#include "encoding/encodings.h"

#include <QStringList>

#include <string>

namespace talver::cli {

namespace {

// Changes ASCII letters alone, whatever the locale; other bytes stay as they are.
std::string Upper(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return upper;
}

// The name without iconv's suffixes, which are taken into `suffixes`;
// false for a suffix it does not know.  A name may end in "//" alone.
bool StripSuffixes(std::string& name, TargetSuffixes& suffixes) {
    const std::size_t at = name.find("//");
    if (at == std::string::npos)
        return true;
    // For "KOI8-R//translit,ignore" the rest is "TRANSLIT,IGNORE" and both flags are set. A slash
    // separates as well, and empty parts are skipped, so "//TRANSLIT//IGNORE" means the same.
    std::string rest = Upper(name.substr(at + 2));
    name.resize(at);
    for (std::size_t from = 0; from < rest.size();) {
        std::size_t end = rest.find_first_of(",/", from);
        if (end == std::string::npos)
            end = rest.size();
        const std::string part = rest.substr(from, end - from);
        if (part == "TRANSLIT")
            suffixes.translit = true;
        else if (part == "IGNORE")
            suffixes.omit = true;
        else if (!part.empty())
            return false;
        from = end + 1;
    }
    return true;
}

}  // namespace

bool IsAutoName(std::string_view name) { return Upper(name) == "AUTO"; }

QString AcceptedNames() {
    QStringList lines;
    for (const Codec& codec : kEncodings) {
        QStringList names;
        for (std::string_view alias : AliasesOf(codec))
            names << QString::fromLatin1(alias.data(), qsizetype(alias.size()));
        lines << codec.name.toString() + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    return lines.join(QStringLiteral(", "));
}

// Both codecs are left untouched when an option is missing; after any other failure either may be
// null, so they count only when the result is true.
bool EncodingOptions(const ParsedArguments& parsed, const char* command, const Codec*& source,
                     const Codec*& target, TargetSuffixes* suffixes) {
    const auto from = parsed.value("from");
    const auto to = parsed.value("to");
    if (!from || !to) {
        Complain(Tr("нужны обе кодировки: -f ИЗ и -t В; talver %1 --help покажет, как").arg(QLatin1String(command)));
        return false;
    }
    std::string fromName = *from, toName = *to;
    // `wanted` needs something to refer to even when the caller asks for no suffixes.
    TargetSuffixes ignored, &wanted = suffixes ? *suffixes : ignored;
    bool fromKnown = true, toKnown = true;
    if (suffixes) {
        TargetSuffixes sourceSuffixes;  // iconv allows them on -f too, and ignores them
        fromKnown = StripSuffixes(fromName, sourceSuffixes);
        toKnown = StripSuffixes(toName, wanted);
    }
    source = IsAutoName(fromName) ? nullptr : CodecForName(fromName);
    target = CodecForName(toName);
    // A null source is an error only if the name was not "auto". When both words are bad, the one
    // after -f is reported.
    const std::string* unknown = !fromKnown || (!source && !IsAutoName(fromName)) ? &*from
                                 : !toKnown || !target                           ? &*to
                                                                                 : nullptr;
    if (unknown)
        Complain(Tr("неизвестная кодировка «%1»; есть %2 в любом регистре букв, для -f и auto")
                     .arg(QString::fromLocal8Bit(unknown->data(), qsizetype(unknown->size())), AcceptedNames()));
    return !unknown;
}

}  // namespace talver::cli
