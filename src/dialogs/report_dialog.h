#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace talver {

// The report of the last batch or undo: a line per file and what became of
// it, then the summary, read-only and selectable, with buttons that copy it
// all to the clipboard and save it as a UTF-8 text file.
class ReportDialog : public QDialog {
    Q_OBJECT
public:
    ReportDialog(const QString& title, const QString& report, QWidget* parent);

    QPlainTextEdit* Text;
    QPushButton* CopyButton;
    QPushButton* SaveButton;
    QPushButton* CloseButton;

private:
    void copy();
    void save();
};

}  // namespace talver
