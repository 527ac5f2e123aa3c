#include "encoding/encoding_table.h"

#include "encoding/error.h"

namespace talver {

EncodingTable::EncodingTable()
    : entries_{{
          {QStringLiteral("Windows-1251"), 1251},
          {QStringLiteral("CP866"), 866},
          {QStringLiteral("KOI8-R"), 20866},
          {QStringLiteral("ISO-8859-5"), 28595},
          {QStringLiteral("UTF-8"), 65001},
      }} {}

const EncodingEntry& EncodingTable::entry(int index) const {
    if (index < 0 || index >= kEncodingCount)
        throw Error(9, QStringLiteral("EncodingTable"),
                    QStringLiteral("Индекс кодировки вне диапазона: %1").arg(index));
    return entries_[static_cast<std::size_t>(index)];
}

const QString& EncodingTable::Name(int index) const { return entry(index).Name; }

std::int32_t EncodingTable::CodePage(int index) const { return entry(index).CodePage; }

}  // namespace talver
