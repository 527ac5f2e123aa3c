#pragma once

#include "encoding/encodings.h"

#include <QString>

#include <array>
#include <cstdint>

namespace talver {

struct EncodingEntry {
    QString Name;             // shown in the lists, handed to the charset file functions
    std::int32_t CodePage;    // handed to the code-page conversion
};

// The five encodings of kEncodings, in its order: a drop-down list's
// selected position is an index into this table.
class EncodingTable {
public:
    EncodingTable();

    // Both lookups check the index first and raise an out-of-range Error
    // (number 9) for anything outside 0..4, without reading an entry.
    const QString& Name(int index) const;
    std::int32_t CodePage(int index) const;

private:
    const EncodingEntry& entry(int index) const;
    std::array<EncodingEntry, kEncodingCount> entries_;
};

}  // namespace talver
