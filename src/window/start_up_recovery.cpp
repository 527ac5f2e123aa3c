/*
 * Runs the recovery once and puts its report before the user: good news goes to the status bar,
 * files that could not be restored go to a modal box. The two parts are independent, so one start
 * can show both.
 */
#include "window/start_up_recovery.h"

#include "files/paths/native_path.h"
#include "files/state/recovery.h"
#include "window/form1.h"
#include "window/toolkit.h"

#include <QStatusBar>

namespace talver {

void RecoverAtStartUp(Form1& form) {
    const RecoveryReport report = RecoverInterruptedRewrites();
    // Only one message fits the line, and restored files come first: with 2 restored and 3
    // leftovers only the 2 are told.
    if (!report.restored.empty())
        form.StatusBar1->showMessage(QStringLiteral("Восстановлено после прерванной перекодировки: ") +
                                     QString::number(report.restored.size()) + QStringLiteral(" файлов(а)"));
    else if (report.leftovers > 0)
        form.StatusBar1->showMessage(QStringLiteral("Удалено файлов, оставшихся от прерванной работы программы: ") +
                                     QString::number(report.leftovers));
    if (report.unrestored.empty())
        return;
    QString text = QStringLiteral("Перекодировка этих файлов была прервана, и вернуть им прежнее содержимое "
                                  "не удалось. Прежнее содержимое каждого сохранено в копии:");
    // An entry without a file path is listed as "?", still with its reason and the path of its
    // copy.
    for (const UnrestoredFile& file : report.unrestored)
        text += QStringLiteral("\r\n\r\n") + (file.file.empty() ? QStringLiteral("?") : DisplayText(file.file)) +
                QStringLiteral(" (") + file.reason + QStringLiteral(")\r\nкопия: ") + DisplayText(file.copy);
    MsgBox(&form, text, MsgBoxIcon::Exclamation, QStringLiteral("Восстановление файлов"));
}

}  // namespace talver
