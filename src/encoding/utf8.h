#pragma once

#include "encoding/conversion_result.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <string_view>

// UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing
// past U+10FFFF.
namespace talver::utf8 {

ConversionResult Decode(std::string_view bytes, QString& out, ErrorPolicy policy);
ConversionResult Encode(QStringView text, QByteArray& out, ErrorPolicy policy);

std::size_t DecodedLength(std::string_view bytes);  // UTF-16 units, replace policy
std::size_t EncodedLength(QStringView text);        // bytes, replace policy

// Calls sink(codePoint, byteOffset) for each character, U+FFFD for each
// maximal ill-formed subpart.  Under the strict policy the first ill-formed
// subpart ends the walk as Malformed; a sink that returns false ends it as
// Unmappable at that character.  The one decoding loop of the program.
template <typename Sink>
ConversionResult ForEachCodePoint(std::string_view bytes, ErrorPolicy policy, Sink&& sink);

}  // namespace talver::utf8

#include "utf8_inline.h"
