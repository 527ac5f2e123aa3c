#pragma once

// A batch's outcomes as bytes, for the window that shows the report of a
// batch another process ran.

#include "files/batch/batch_report.h"

#include <QByteArray>

#include <vector>

namespace talver {

QByteArray OutcomesToBytes(const std::vector<FileOutcome>& outcomes);
// What cannot be read back (bytes of another version, cut short) is left
// out: the report shows what came whole.
std::vector<FileOutcome> OutcomesFromBytes(const QByteArray& bytes);

}  // namespace talver
