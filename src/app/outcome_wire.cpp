/*
 * Writes a list of file outcomes into bytes and reads it back. The stream holds a version, a count
 * and then bare values without names, so both functions must keep the same fields, types and
 * order. The reader checks a record before turning its numbers into enums, and stops at the first
 * bad one, keeping those before it.
 */
#include "app/outcome_wire.h"

#include "encoding/encodings.h"

#include <QDataStream>
#include <QIODevice>

namespace talver {

namespace {

// Raised when the fields change, so that a window of another version
// reads nothing rather than nonsense.
constexpr quint32 kWireVersion = 1;

// -1 is let through besides the table's indexes: with 3 encodings the range would be -1 to 2.
bool IsEncoding(qint32 index) { return index >= -1 && index < qint32(kEncodingCount); }

}  // namespace

QByteArray OutcomesToBytes(const std::vector<FileOutcome>& outcomes) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kWireVersion << quint32(outcomes.size());
    for (const FileOutcome& outcome : outcomes)
        out << QByteArray(outcome.path.native().data(), qsizetype(outcome.path.native().size()))
            << qint32(outcome.fate) << qint32(outcome.from) << qint32(outcome.to) << quint64(outcome.sizeBefore)
            << quint64(outcome.sizeAfter) << outcome.reason << qint32(outcome.verdict) << outcome.planned;
    return bytes;
}

std::vector<FileOutcome> OutcomesFromBytes(const QByteArray& bytes) {
    QDataStream in(bytes);
    quint32 version = 0, count = 0;
    in >> version >> count;
    std::vector<FileOutcome> outcomes;
    if (version != kWireVersion)
        return outcomes;
    // The count comes from the bytes, so it only limits the loop and reserves no memory; a stream
    // that ends early stops it through the status.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QByteArray path;
        qint32 fate = 0, from = 0, to = 0, verdict = 0;
        quint64 before = 0, after = 0;
        FileOutcome outcome;
        in >> path >> fate >> from >> to >> before >> after >> outcome.reason >> verdict >> outcome.planned;
        // The comparisons take these enumerators as the ends of their enums. A new value outside
        // them would be refused here until the bounds are moved.
        if (in.status() != QDataStream::Ok || fate < int(FileFate::Recoded) || fate > int(FileFate::LeftAlone) ||
            !IsEncoding(from) || !IsEncoding(to) || verdict < int(GuardVerdict::Fits) ||
            verdict > int(GuardVerdict::Unreadable) || path.isEmpty())
            break;
        outcome.path = std::string(path.constData(), std::size_t(path.size()));
        outcome.fate = FileFate(fate);
        outcome.from = from;
        outcome.to = to;
        outcome.sizeBefore = before;
        outcome.sizeAfter = after;
        outcome.verdict = GuardVerdict(verdict);
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

}  // namespace talver
