/*
 * Turns the events of a batch into text blocks and reads a whole index back. The Format functions
 * each return one finished block; ParseIndex cuts the text at empty lines, numbers the records in
 * the order they appear, marks the unreadable and dropped ones, and hands out the rest. Both sides
 * share the header constants, so changing one makes older indexes unreadable in that part.
 */
#include "files/journal/journal_format.h"

#include "encoding/codec.h"
#include "encoding/encodings.h"

#include <QList>

#include <cstdio>

namespace talver {
namespace {

constexpr char kBatchHeader[] = "talver-batch 1";
constexpr char kRecordHeader[] = "talver-record 1";
constexpr char kDroppedHeader[] = "talver-dropped 1";
constexpr char kUndoneHeader[] = "talver-undone 1";

// Seconds, a dot and nine digits of nanoseconds.
QByteArray TimeText(const timespec& time) {
    return QByteArray::number(qint64(time.tv_sec)) + '.' +
           QByteArray::number(qint64(time.tv_nsec)).rightJustified(9, '0');
}

bool ParseTime(const QByteArray& text, timespec& time) {
    const qsizetype dot = text.indexOf('.');
    bool secondsOk = false, nanosecondsOk = false;
    // Text without a dot is refused, since nanosecondsOk then stays false. The digits after the
    // dot are a count of nanoseconds, not a fraction: 12.5 reads as 12 seconds and 5 nanoseconds,
    // which TimeText writes as 12.000000005.
    const qint64 seconds = text.left(dot).toLongLong(&secondsOk);
    const qint64 nanoseconds = dot < 0 ? -1 : text.mid(dot + 1).toLongLong(&nanosecondsOk);
    if (!secondsOk || !nanosecondsOk || nanoseconds < 0 || nanoseconds > 999999999)
        return false;
    time.tv_sec = time_t(seconds);
    time.tv_nsec = long(nanoseconds);
    return true;
}

int EncodingOf(const QByteArray& name) {
    const Codec* codec = CodecForCharset(QString::fromLatin1(name));
    // The subtraction gives an index only for a pointer into kEncodings. An unknown name yields
    // -1, which ParseIndex stores without discarding the record.
    return codec ? int(codec - kEncodings.data()) : -1;
}

QByteArray NameOf(int encoding) {
    return encoding >= 0 && encoding < kEncodingCount ? kEncodings[std::size_t(encoding)].name.toLatin1()
                                                      : QByteArray("?");
}

// The value of `key` in a block's lines, empty when it has none.
QByteArray Field(const QList<QByteArray>& lines, const char* key) {
    // The space keeps a key from matching a longer one that starts with it.
    const QByteArray prefix = QByteArray(key) + ' ';
    for (const QByteArray& line : lines)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

}  // namespace

QByteArray FormatBatchBlock(const timespec& started) {
    return QByteArray(kBatchHeader) + "\nstarted " + TimeText(started) + "\n\n";
}

QByteArray FormatEntryBlock(const JournalEntry& entry) {
    // FormatRecord's own first line is the record header.
    QByteArray block = FormatRecord(entry.record);
    // FormatRecord's text has to end in a newline, or this key would be glued to its last line,
    // and hold no empty line, where ParseIndex would cut the block.
    block += "pack-offset " + QByteArray::number(quint64(entry.packOffset)) + '\n';
    block += "from " + NameOf(entry.from) + '\n';
    block += "to " + NameOf(entry.to) + '\n';
    return block + '\n';
}

QByteArray FormatDroppedBlock(std::size_t record) {
    return QByteArray(kDroppedHeader) + "\nrecord " + QByteArray::number(quint64(record)) + "\n\n";
}

QByteArray FormatUndoneBlock(const timespec& at) {
    return QByteArray(kUndoneHeader) + "\nat " + TimeText(at) + "\n\n";
}

bool ParseIndex(const QByteArray& text, JournalIndex& index) {
    JournalIndex parsed;
    std::vector<JournalEntry> records;
    std::vector<bool> dropped;
    bool first = true;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype end = text.indexOf("\n\n", at);
        if (end < 0)
            break;  // cut short
        // Keeps the last line's own newline but not the empty line: with a block at 0 and its
        // double newline at 30, 31 bytes are taken and the next block starts at 32.
        const QByteArray block = text.mid(at, end + 1 - at);
        at = end + 2;
        const QList<QByteArray> lines = block.split('\n');
        const QByteArray& header = lines.front();
        if (first) {
            if (header != kBatchHeader || !ParseTime(Field(lines, "started"), parsed.started))
                return false;
            first = false;
            continue;
        }
        if (header == kRecordHeader) {
            JournalEntry entry;
            bool offsetOk = false;
            entry.packOffset = Field(lines, "pack-offset").toULongLong(&offsetOk);
            entry.from = EncodingOf(Field(lines, "from"));
            entry.to = EncodingOf(Field(lines, "to"));
            // A record that cannot be read counts, so that the numbers of
            // the ones after it stay right, but is never used.
            const bool ok = offsetOk && ParseRecord(block, entry.record);
            records.push_back(std::move(entry));
            dropped.push_back(!ok);
        } else if (header == kDroppedHeader) {
            bool ok = false;
            const qulonglong record = Field(lines, "record").toULongLong(&ok);
            // A dropped block can only mark a record that stands before it; other numbers are
            // ignored.
            if (ok && record < records.size())
                dropped[std::size_t(record)] = true;
        } else if (header == kUndoneHeader) {
            parsed.undone = true;
        }
    }
    if (first)
        return false;
    // Positions shift here: with records 0, 1 and 2 and 1 dropped, entries holds 0 and 2, so a
    // place in entries is not the number FormatDroppedBlock takes.
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!dropped[i])
            parsed.entries.push_back(std::move(records[i]));
    index = std::move(parsed);
    return true;
}

std::string NewBatchId() {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Zero padding makes text order match number order: 1 second and 5 nanoseconds give
    // 00000000001000000005.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%020llu", static_cast<unsigned long long>(now.tv_sec) * 1000000000ull +
                                                       static_cast<unsigned long long>(now.tv_nsec));
    // NewEntryId is "<seconds>-<letters>": its letters make two batches
    // started in one nanosecond differ.
    const std::string entry = NewEntryId();
    return std::string(stamp) + entry.substr(entry.find('-'));
}

}  // namespace talver
