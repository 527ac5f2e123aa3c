// The files tab's "Отменить перекодировку" and "Отчёт ...": the last batch
// taken back through the journal, and what became of each file of the last
// batch or undo.

#include "window/form1.h"

#include "dialogs/report_dialog.h"
#include "files/batch/batch_report.h"
#include "files/batch/undo.h"
#include "window/background_work.h"
#include "window/close_guard.h"
#include "window/file_list_box.h"
#include "window/min_track_size.h"
#include "window/toolkit.h"
#include "window/work_progress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <memory>
#include <optional>
#include <vector>

namespace talver {

namespace {

// The files an undo left alone, named in its box; the report has them all.
constexpr int kNamedInBox = 10;

// One list serves both Command8_Click and finishUndo, so a control added here is disabled for the
// undo and enabled again after it.
std::vector<QWidget*> UndoDisables(const Form1& form) {
    return {form.Command3, form.Command4, form.Command6, form.Command8, form.Command9,
            form.List1,    form.Combo3,   form.Combo4,   form.Check1};
}

}  // namespace

void Form1::UpdateUndoButtons() {
    QString why;
    // When the undo is not possible, the reason written to why becomes the button's tooltip.
    Command8->setEnabled(CanUndoLastBatch(&why));
    Command8->setToolTip(Command8->isEnabled() ? QStringLiteral("Вернуть файлам последней перекодировки прежнее "
                                                                "содержимое и время изменения")
                                               : why);
    Command9->setEnabled(!lastReport_.empty());
}

// The undo runs as a batch does: the controls that could disturb it are
// disabled and the window refuses to close until it is done.
void Form1::Command8_Click() {
    // WorkRunning also covers a folder search, which uses the same work_.
    if (WorkRunning())
        return;
    Flags.BatchRunning = true;
    focus_.emplace(this);
    for (QWidget* control : UndoDisables(*this))
        control->setEnabled(false);
    SetCloseEnabled(MainWindowHandle, false);
    busy_.emplace(Progress, 0);
    BackgroundWork* const work = work_.get();
    // Shared by both callbacks, because Command8_Click returns while the worker is still filling
    // it; finishUndo reads it once the work is over.
    auto result = std::make_shared<UndoResult>();
    work_->Start(
        [this, work, result](std::stop_token) {
            int done = 0;
            *result = UndoLastBatch([&](const FileOutcome&) {
                // The count is raised on the worker and copied into each posted call, so the third
                // file reports 3 even if the window gets to it later.
                work->Post([this, count = ++done] {
                    setStatusText(QStringLiteral("Отмена перекодировки: обработано файлов: ") + QString::number(count));
                });
                return true;
            });
        },
        [this, result] { finishUndo(*result); });
}

void Form1::finishUndo(const UndoResult& result) {
    busy_.reset();
    // Enables everything without regard to state; UpdateRecodeButton and UpdateUndoButtons then
    // set the buttons that depend on it, so they must come after this loop.
    for (QWidget* control : UndoDisables(*this))
        control->setEnabled(true);
    UpdateRecodeButton();
    // A refused undo keeps the previous report, so Command9 can still show it. UpdateUndoButtons
    // has to follow, since it looks at lastReport_.
    if (result.refusal.isEmpty()) {
        lastReport_ = result.files;
        lastReportIsUndo_ = true;
    }
    UpdateUndoButtons();
    focus_.reset();
    reportUndo(result);
    SetCloseEnabled(MainWindowHandle, true);
    // Cleared only after reportUndo: while its box waits for an answer, idleForHandedIn still says
    // busy and paths handed in stay queued.
    Flags.BatchRunning = false;
}

void Form1::reportUndo(const UndoResult& result) {
    if (!result.refusal.isEmpty()) {
        MsgBox(this, result.refusal, MsgBoxIcon::Exclamation, QStringLiteral("Отмена перекодировки"));
        setStatusText(result.refusal);
        return;
    }
    OutcomeCounts counts;
    QStringList leftAlone;
    for (const FileOutcome& file : result.files) {
        counts.Add(file);
        if (file.fate == FileFate::LeftAlone)
            leftAlone << OutcomeLine(file);
    }
    QString text = QStringLiteral("Перекодировка отменена. ") + SummaryText(counts) + QStringLiteral(".");
    if (!leftAlone.isEmpty()) {
        text += QStringLiteral("\r\nОставлены как есть:");
        // With 13 files left alone, ten are named and the closing line says 3 more; with ten or
        // fewer, mid returns them all and that line is left out.
        for (const QString& line : leftAlone.mid(0, kNamedInBox))
            text += QStringLiteral("\r\n") + line;
        if (leftAlone.size() > kNamedInBox)
            text += QStringLiteral("\r\n... и ещё %1 (все они есть в отчёте)").arg(leftAlone.size() - kNamedInBox);
    }
    MsgBox(this, text, leftAlone.isEmpty() ? MsgBoxIcon::Information : MsgBoxIcon::Exclamation,
           QStringLiteral("Отмена перекодировки"));
    setStatusText(SummaryText(counts));
}

// Also called by showHandedInReport, which sets lastReport_ and lastReportIsUndo_ first, as the
// title and text come from them.
void Form1::Command9_Click() {
    auto* report = new ReportDialog(lastReportIsUndo_ ? QStringLiteral("Отчёт об отмене перекодировки")
                                                      : QStringLiteral("Отчёт о последней перекодировке"),
                                    ReportText(lastReport_), this);
    report->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, hence the heap allocation and WA_DeleteOnClose. It makes the dialog
    // window modal, not application modal, so idleForHandedIn does not wait for it to close.
    report->open();
}

}  // namespace talver
