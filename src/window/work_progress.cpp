/*
 * Sets up the status bar's progress bar and lends it to one walk at a time: ProgressShown saves
 * the bar's state when built, moves it through setDone, and restores it when destroyed. Nested
 * guards must therefore end in reverse order of their start.
 */
#include "window/work_progress.h"

#include <QStatusBar>

#include <climits>

namespace talver {

WorkProgress::WorkProgress(QWidget* statusBar) : QProgressBar(statusBar) {
    setAccessibleName(QStringLiteral("Ход работы"));
    setFormat(QStringLiteral("%v из %m"));
    setMaximumHeight(fontMetrics().height() + 4);
    setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000 из 00000")) * 2);
    hide();
}

namespace {

// Steps of the bar per entry, for the part of a large file done.
constexpr int kStepsPerEntry = 100;

QString DoneText(int done, int total) { return QStringLiteral("%1 из %2").arg(done).arg(total); }

}  // namespace

ProgressShown::ProgressShown(QProgressBar* bar, int total)
    : bar_(bar),
      total_(total),
      wasVisible_(bar->isVisible()),
      minimum_(bar->minimum()),
      maximum_(bar->maximum()),
      value_(bar->value()),
      textVisible_(bar->isTextVisible()) {
    format_ = bar->format();
    // With 3 entries the range is 0 to 300, so one entry and half of the next stand at 150. A
    // total whose hundredfold would overflow int gets one step per entry, and 0 gives Qt's busy
    // bar.
    bar->setRange(0, total > 0 && total <= INT_MAX / kStepsPerEntry ? total * kStepsPerEntry : total);
    bar->setValue(0);
    if (total > 0)
        bar->setFormat(DoneText(0, total));
    bar->setTextVisible(total > 0);
    bar->show();
}

ProgressShown::~ProgressShown() {
    if (!wasVisible_)
        bar_->hide();
    bar_->setRange(minimum_, maximum_);
    bar_->setValue(value_);
    bar_->setTextVisible(textVisible_);
    bar_->setFormat(format_);
}

void ProgressShown::setDone(int done, double part) {
    if (total_ <= 0)
        return;
    const int steps = bar_->maximum() / total_;
    bar_->setValue(done * steps + int(part * steps));
    bar_->setFormat(DoneText(done, total_));
}

}  // namespace talver
