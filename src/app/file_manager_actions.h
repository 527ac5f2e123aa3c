#pragma once

// The file manager's actions on a selection: the batch to UTF-8 and the
// undo of the last batch, each the command line's own (talver recode -f auto
// -t utf8, talver undo), its end told as a desktop notification, and what a
// batch left told in the window's report.

#include "files/batch/batch_report.h"

#include <QString>

#include <filesystem>
#include <vector>

namespace talver {

struct ActionResult {
    int status = 0;                     // the command's exit status
    std::vector<FileOutcome> outcomes;  // what became of each file
    QString complaints;                 // what the command said on standard error, "talver: " left out
    bool isUndo = false;

    // Some file was left as it was: the window shows the report.
    bool needsReport() const;
    QString summary() const;
    QString body() const;
};

ActionResult RecodeToUtf8(const std::vector<std::filesystem::path>& paths);
ActionResult UndoLastRecode();

}  // namespace talver
