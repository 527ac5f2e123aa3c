#include "cli/encoding_names.h"

#include "cli/arguments.h"
#include "cli/output.h"
#include "encoding/codec.h"

#include <QString>

#include <array>
#include <string>

namespace talver::cli {

namespace {

struct Alias {
    std::string_view name;  // lower case
    int codePage;
};

// Spellings in common use by iconv, Python, HTML and mail headers, beside
// the list names.
constexpr std::array<Alias, 17> kAliases{{
    {"cp1251", 1251}, {"windows-1251", 1251}, {"win-1251", 1251}, {"1251", 1251},
    {"cp866", 866}, {"ibm866", 866}, {"866", 866},
    {"koi8-r", 20866}, {"koi8r", 20866}, {"koi8", 20866}, {"20866", 20866},
    {"iso-8859-5", 28595}, {"iso8859-5", 28595}, {"28595", 28595},
    {"utf-8", 65001}, {"utf8", 65001}, {"65001", 65001},
}};

std::string Lower(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

}  // namespace

const Codec* CodecForCommandLineName(std::string_view name) {
    const std::string lower = Lower(name);
    for (const Alias& alias : kAliases)
        if (alias.name == lower)
            return CodecForCodePage(alias.codePage);
    return CodecForCharset(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

bool IsAutoName(std::string_view name) { return Lower(name) == "auto"; }

bool EncodingOptions(const ParsedArguments& parsed, const char* command, const Codec*& source,
                     const Codec*& target) {
    const auto from = parsed.value("from");
    const auto to = parsed.value("to");
    if (!from || !to) {
        Complain(QStringLiteral("нужны обе кодировки: -f ИЗ и -t В; talver %1 --help покажет, как")
                     .arg(QLatin1String(command)));
        return false;
    }
    source = IsAutoName(*from) ? nullptr : CodecForCommandLineName(*from);
    target = CodecForCommandLineName(*to);
    const std::string* unknown = !source && !IsAutoName(*from) ? &*from : !target ? &*to : nullptr;
    if (unknown)
        Complain(QStringLiteral("неизвестная кодировка «%1»; есть Windows-1251, CP866, KOI8-R, ISO-8859-5, UTF-8")
                     .arg(QString::fromLocal8Bit(unknown->data(), qsizetype(unknown->size()))));
    return !unknown;
}

}  // namespace talver::cli
