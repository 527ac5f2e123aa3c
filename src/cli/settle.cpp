/*
 * Runs the recovery, then turns its report into standard error lines: files restored, the count of
 * leftovers removed, files not restored.
 */
#include "cli/settle.h"

#include "cli/messages.h"
#include "cli/output.h"
#include "files/paths/native_path.h"
#include "files/state/recovery.h"

namespace talver::cli {

void SettleInterruptedRewrites() {
    const RecoveryReport report = RecoverInterruptedRewrites();
    for (const std::filesystem::path& file : report.restored)
        Complain(DisplayText(file) + Tr(": перекодировка была прервана; прежнее содержимое возвращено"));
    if (report.leftovers > 0)
        Complain(Tr("удалено файлов, оставшихся от прерванной работы программы: ") +
                 QString::number(report.leftovers));
    // The path may be empty here; "?" then takes its place, and the line still gives the reason
    // and where the old content is kept.
    for (const UnrestoredFile& file : report.unrestored)
        Complain((file.file.empty() ? QStringLiteral("?") : DisplayText(file.file)) +
                 Tr(": перекодировка была прервана, и вернуть прежнее содержимое не удалось (") +
                 file.reason + Tr("); оно сохранено в ") + DisplayText(file.copy));
}

}  // namespace talver::cli
