#pragma once

#include "encoding/single_byte_tables.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talver {

// How a conversion treats input it cannot carry over.  There is no default:
// every caller says which one it wants.
enum class ErrorPolicy {
    Replace,  // malformed bytes decode to U+FFFD, one per maximal ill-formed
              // subpart (Unicode Standard, ch. 3; as the WHATWG decoder does);
              // a character the target cannot represent encodes to '?'
    Strict,   // the first malformed or unrepresentable unit fails the call
};

enum class ConversionStatus {
    Ok,
    Malformed,    // the input is not valid in its encoding (only UTF-8 can be)
    Unmappable,   // a character the target encoding cannot represent, or a lone surrogate
};

struct ConversionResult {
    ConversionStatus status = ConversionStatus::Ok;
    // Where the first bad unit starts: a byte offset into byte input, a UTF-16
    // code unit offset into text input.
    std::size_t errorOffset = 0;
    // The character that could not be represented (Unmappable only).
    char32_t character = 0;

    bool ok() const { return status == ConversionStatus::Ok; }
};

// One of the five encodings.  Single-byte encodings carry their upper-half
// table; UTF-8 carries none.
struct Codec {
    QStringView name;            // the charset name of the encoding table
    std::int32_t codePage;
    const SingleByteTable* high; // nullptr for UTF-8

    bool isUtf8() const { return high == nullptr; }
};

// nullptr when the number or name is not one of the five encodings.
// Charset names are matched without regard to letter case.
const Codec* CodecForCodePage(std::int32_t codePage);
const Codec* CodecForCharset(QStringView name);

// The host ANSI code page, through which the text boxes' text is seen as
// bytes.  Fixed to Windows-1251: the text tab shows every other encoding's
// bytes as Windows-1251 text, whatever the locale.
const Codec& HostAnsiCodec();

// Strict calls leave `out` empty on failure.
ConversionResult Decode(const Codec& codec, std::string_view bytes, QString& out, ErrorPolicy policy);
ConversionResult Encode(const Codec& codec, QStringView text, QByteArray& out, ErrorPolicy policy);

// Bytes of one encoding straight to bytes of another, without a UTF-16
// detour; behaves exactly as Decode followed by Encode, with error offsets
// counted in input bytes.
ConversionResult Transcode(const Codec& from, const Codec& to, std::string_view bytes, QByteArray& out,
                           ErrorPolicy policy);

// Exact output sizes under the replace policy, for callers that size first.
std::size_t DecodedLength(const Codec& codec, std::string_view bytes);
std::size_t EncodedLength(const Codec& codec, QStringView text);

}  // namespace talver
