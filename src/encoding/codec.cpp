/*
 * Looks encodings up in the kEncodings table and sends each conversion or size query to the UTF-8
 * or the single-byte code, as the codec's isUtf8 says. It keeps no state of its own, and a lookup
 * yields a pointer into the table, or null when no row matches.
 */
#include "encoding/codec.h"

#include "single_byte.h"
#include "utf8.h"

namespace talver {

const Codec* CodecForCodePage(std::int32_t codePage) {
    for (const Codec& codec : kEncodings)
        if (codec.codePage == codePage)
            return &codec;
    return nullptr;
}

const Codec* CodecForCharset(QStringView name) {
    for (const Codec& codec : kEncodings)
        if (name.compare(codec.name, Qt::CaseInsensitive) == 0)
            return &codec;
    return nullptr;
}

const Codec& HostAnsiCodec() { return kEncodings[0]; }

ConversionResult Decode(const Codec& codec, std::string_view bytes, QString& out, ErrorPolicy policy) {
    if (codec.isUtf8())
        return utf8::Decode(bytes, out, policy);
    // The policy is not passed on: a single-byte decode reports nothing, so the result is Ok.
    single_byte::Decode(*codec.high, bytes, out);
    return {};
}

ConversionResult Encode(const Codec& codec, QStringView text, QByteArray& out, ErrorPolicy policy) {
    if (codec.isUtf8())
        return utf8::Encode(text, out, policy);
    return single_byte::Encode(*codec.high, text, out, policy);
}

std::size_t DecodedLength(const Codec& codec, std::string_view bytes) {
    // A single-byte encoding gives one UTF-16 unit per byte.
    return codec.isUtf8() ? utf8::DecodedLength(bytes) : bytes.size();
}

std::size_t EncodedLength(const Codec& codec, QStringView text) {
    return codec.isUtf8() ? utf8::EncodedLength(text) : single_byte::EncodedLength(text);
}

}  // namespace talver
