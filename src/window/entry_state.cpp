/*
 * Merges a batch's outcome and the detector's finding into one mark and newline-joined text,
 * leaving the entry itself unchanged.
 */
#include "window/entry_state.h"

#include "encoding/detector.h"
#include "encoding/encoding_table.h"
#include "window/file_entry.h"

namespace talver {

EntryState StateOf(const FileEntry& entry, const EncodingTable& table, int source) {
    EntryState state;
    QStringList lines;
    if (!entry.outcome.isEmpty()) {
        lines << entry.outcome;
        state.mark = entry.outcomeMark;
    }
    if (entry.detection) {
        const FileDetection& file = *entry.detection;
        lines << DetectionText(file);
        if (!ReadsAs(file, source)) {
            // The batch's mark wins: a Failed entry that also misreads as the source stays Failed.
            if (state.mark == EntryMark::None)
                state.mark = EntryMark::Doubtful;
            // Unreadable or binary files that get here add no encoding line.
            if (file.readable() && file.detection.kind != TextKind::Binary)
                lines << QStringLiteral("На исходную кодировку %1 не похоже").arg(table.Name(source));
        }
    }
    state.text = lines.join(QLatin1Char('\n'));
    return state;
}

}  // namespace talver
