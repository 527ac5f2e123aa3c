#pragma once

#include "encoding/conversion_result.h"
#include "encoding/single_byte_tables.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <string_view>

namespace talver::single_byte {

// Every byte of the four tables decodes, so decoding cannot fail.
void Decode(const SingleByteTable& high, std::string_view bytes, QString& out);
ConversionResult Encode(const SingleByteTable& high, QStringView text, QByteArray& out, ErrorPolicy policy);

// Bytes needed for `text` under the replace policy: one per character.
std::size_t EncodedLength(QStringView text);

// The reverse direction, derived from the forward table once per table: the
// byte of each BMP character, 0 where the encoding has none (U+0000 is 0x00).
struct ReverseTable {
    unsigned char byteOf[0x10000];
};
const ReverseTable& ReverseOf(const SingleByteTable& high);

}  // namespace talver::single_byte
