/*
 * Copies the names and code pages of kEncodings into an indexed table and serves both lookups
 * through one range check.
 */
#include "encoding/encoding_table.h"

#include "encoding/error.h"

namespace talver {

EncodingTable::EncodingTable() {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        entries_[i] = {kEncodings[i].name.toString(), kEncodings[i].codePage};
}

const EncodingEntry& EncodingTable::entry(int index) const {
    if (index < 0 || index >= kEncodingCount)
        throw Error(9, QStringLiteral("EncodingTable"),
                    QStringLiteral("Индекс кодировки вне диапазона: %1").arg(index));
    // The cast relies on the check above: -1 would turn into a huge index.
    return entries_[static_cast<std::size_t>(index)];
}

const QString& EncodingTable::Name(int index) const { return entry(index).Name; }

std::int32_t EncodingTable::CodePage(int index) const { return entry(index).CodePage; }

}  // namespace talver
