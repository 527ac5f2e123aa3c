#pragma once

// The five encodings, once: the name shown in the lists and given to the
// charset file functions, the code page the code-page conversion knows, and
// the codec's table.  Everything else that lists them reads this list.

#include "encoding/single_byte_tables.h"

#include <QStringView>

#include <array>
#include <cstdint>

namespace talver {

// Single-byte encodings carry their upper-half table; UTF-8 carries none.
struct Codec {
    QStringView name;            // the charset name of the encoding table
    std::int32_t codePage;
    const SingleByteTable* high; // nullptr for UTF-8

    bool isUtf8() const { return high == nullptr; }
};

inline constexpr int kEncodingCount = 5;

// In the order of the window's encoding lists: a list's selected position
// is an index into it.
inline constexpr std::array<Codec, kEncodingCount> kEncodings{{
    {u"Windows-1251", 1251, &kWindows1251High},
    {u"CP866", 866, &kIbm866High},
    {u"KOI8-R", 20866, &kKoi8RHigh},
    {u"ISO-8859-5", 28595, &kIso8859_5High},
    {u"UTF-8", 65001, nullptr},
}};

}  // namespace talver
