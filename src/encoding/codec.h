#pragma once

#include "encoding/conversion_result.h"
#include "encoding/encodings.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talver {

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
