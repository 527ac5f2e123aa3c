#include "encoding/codec.h"

#include "single_byte.h"
#include "utf8.h"

#include <array>

namespace talver {

namespace {

const std::array<Codec, 5> kCodecs{{
    {u"Windows-1251", 1251, &kWindows1251High},
    {u"CP866", 866, &kIbm866High},
    {u"KOI8-R", 20866, &kKoi8RHigh},
    {u"ISO-8859-5", 28595, &kIso8859_5High},
    {u"UTF-8", 65001, nullptr},
}};

}  // namespace

const Codec* CodecForCodePage(std::int32_t codePage) {
    for (const Codec& codec : kCodecs)
        if (codec.codePage == codePage)
            return &codec;
    return nullptr;
}

const Codec* CodecForCharset(QStringView name) {
    for (const Codec& codec : kCodecs)
        if (name.compare(codec.name, Qt::CaseInsensitive) == 0)
            return &codec;
    return nullptr;
}

const Codec& HostAnsiCodec() { return kCodecs[0]; }

ConversionResult Decode(const Codec& codec, std::string_view bytes, QString& out, ErrorPolicy policy) {
    if (codec.isUtf8())
        return utf8::Decode(bytes, out, policy);
    single_byte::Decode(*codec.high, bytes, out);
    return {};
}

ConversionResult Encode(const Codec& codec, QStringView text, QByteArray& out, ErrorPolicy policy) {
    if (codec.isUtf8())
        return utf8::Encode(text, out, policy);
    return single_byte::Encode(*codec.high, text, out, policy);
}

std::size_t DecodedLength(const Codec& codec, std::string_view bytes) {
    return codec.isUtf8() ? utf8::DecodedLength(bytes) : bytes.size();
}

std::size_t EncodedLength(const Codec& codec, QStringView text) {
    return codec.isUtf8() ? utf8::EncodedLength(text) : single_byte::EncodedLength(text);
}

}  // namespace talver
