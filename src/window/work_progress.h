#pragma once

#include <QProgressBar>

namespace talver {

// The progress bar in the status bar, beside the status text, while a walk
// runs: during a batch it shows the entries done of the total, during a
// search it runs as a busy bar (the number of files to come is not known).
// Hidden while nothing runs.  Its height never exceeds the status line's
// own, so showing it does not make the window lay itself out anew.
class WorkProgress : public QProgressBar {
    Q_OBJECT
public:
    explicit WorkProgress(QWidget* statusBar);
};

// Shows the bar for one walk and, when the walk ends, puts back what it
// showed before: hidden after the outermost walk, the outer walk's progress
// after a walk run inside it (a batch started from a drop during a search).
class ProgressShown {
public:
    // total 0: a busy bar.
    ProgressShown(QProgressBar* bar, int total);
    ~ProgressShown();
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;

    // `done` entries, and `part` (0 to 1) of the one in hand: the bar moves
    // within a large file while its text counts the entries.
    void setDone(int done, double part = 0);

private:
    QProgressBar* bar_;
    int total_;
    bool wasVisible_;
    int minimum_;
    int maximum_;
    int value_;
    bool textVisible_;
    QString format_;
};

}  // namespace talver
