#pragma once

#include <QString>

#include <filesystem>
#include <vector>

namespace talver {

// An in-place rewrite that did not finish (the program was killed, the
// machine lost power) left a record and a copy of the file's old bytes in
// the state folder's "recovery" folder.  At start-up each record is settled:
// - a file that holds its old bytes or its whole new bytes is left as it
//   is, and the record and copy go;
// - a file that is still the recorded device and inode and holds neither
//   is given its old bytes back from the copy, and the record and copy go;
// - anything else (the file is gone or is another file now, the copy is
//   damaged, the file cannot be written) keeps its record and copy, for the
//   user to look at.
// Copies that never got a record (the program died while taking one) are
// incomplete and are removed.
struct UnrestoredFile {
    std::filesystem::path file;  // as recorded
    std::filesystem::path copy;  // the old bytes, in the state folder
    QString reason;
};

struct RecoveryReport {
    std::vector<std::filesystem::path> restored;
    std::vector<UnrestoredFile> unrestored;
    // Files a killed run left (temporary files beside the user's, copies cut
    // short in the state folder), removed.
    std::size_t leftovers = 0;
};

RecoveryReport RecoverInterruptedRewrites();

}  // namespace talver
