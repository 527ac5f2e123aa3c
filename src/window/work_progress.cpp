#include "window/work_progress.h"

#include <QStatusBar>

namespace talver {

WorkProgress::WorkProgress(QWidget* statusBar) : QProgressBar(statusBar) {
    setAccessibleName(QStringLiteral("Ход работы"));
    setFormat(QStringLiteral("%v из %m"));
    setMaximumHeight(fontMetrics().height() + 4);
    setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000 из 00000")) * 2);
    hide();
}

ProgressShown::ProgressShown(QProgressBar* bar, int total)
    : bar_(bar),
      wasVisible_(bar->isVisible()),
      minimum_(bar->minimum()),
      maximum_(bar->maximum()),
      value_(bar->value()),
      textVisible_(bar->isTextVisible()) {
    bar->setRange(0, total);
    bar->setValue(0);
    bar->setTextVisible(total > 0);
    bar->show();
}

ProgressShown::~ProgressShown() {
    if (!wasVisible_)
        bar_->hide();
    bar_->setRange(minimum_, maximum_);
    bar_->setValue(value_);
    bar_->setTextVisible(textVisible_);
}

void ProgressShown::setDone(int done) { bar_->setValue(done); }

}  // namespace talver
