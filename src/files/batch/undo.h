#pragma once

// Taking a batch back: every file of the batch whose content is still what
// the batch wrote gets its old bytes from the journal (journal.h) and its
// old modification time, through the same safe rewrite as the batch (the
// path must still lead to the file that was read, and nobody may change it
// meanwhile); a file changed since, or gone, is left alone and named.  A
// file that holds its old bytes already (an undo cut short, run again)
// counts as restored and is not written.  The batch is then marked as taken
// back, so that a second undo of it does nothing.

#include "files/batch/batch_report.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace talver {

struct UndoResult {
    std::string batch;               // the batch's id in the journal
    std::vector<FileOutcome> files;  // its last file first
    // Not empty: nothing was done, and this says why ("нечего отменять ...").
    QString refusal;
};

// Whether there is a batch to take back: the newest batch of the journal
// that kept any file, while it is neither running nor taken back already.
// `why`, when given, receives the refusal an undo would give.
bool CanUndoLastBatch(QString* why = nullptr);

// Takes back that batch.  `onFile` hears each file's outcome as it is
// final (a group of files at a time); returning false stops the undo after
// the group in hand, and the batch stays to be taken back.
UndoResult UndoLastBatch(const std::function<bool(const FileOutcome&)>& onFile = {});

// The same for the batch `id` of the journal.
UndoResult UndoBatch(const std::string& id, const std::function<bool(const FileOutcome&)>& onFile = {});

}  // namespace talver
