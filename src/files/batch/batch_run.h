#pragma once

#include "files/batch/batch_recode.h"
#include "files/batch/batch_report.h"
#include "files/rewrite/opened_file.h"
#include "files/rewrite/rewrite_group.h"
#include "encoding/line_ends.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>

namespace talver {

class BatchJournal;

struct BatchSettings {
    int source = 0;  // an index into kEncodings, or kDetectedSource
    int target = 0;
    bool force = false;         // re-encode the files the guard would skip
    bool keepModified = false;  // each file keeps its modification time
    bool dryRun = false;        // decide and check each file, write nothing
    // Each file's declaration of its encoding (an HTML meta, an XML prolog,
    // a coding cookie...) is rewritten to the target as it is re-encoded.
    bool declarations = true;
    TextLayout layout = {};     // line ends and a UTF-8 mark, rewritten with the encoding
    BatchJournal* journal = nullptr;  // keeps the old bytes for an undo; none: no undo
    // New bytes that wait to be synced together (RewriteGroup): a group
    // ends at this many files, or this many bytes.  1 syncs each file on its
    // own, at a disk commit or two per file.
    std::size_t groupFiles = 64;
    std::uint64_t groupBytes = std::uint64_t(64) << 20;
    // ... or once this long has passed since its first file was done, so
    // that a file's outcome is told soon after it is done however slowly
    // the files after it come.  A file of more than a few MiB commits the
    // group before it is read, for the same reason.
    std::chrono::milliseconds groupAge{100};
    // A stop requested while a large file is read ends that file where it
    // is (kInterrupted): it fails, as it was.  The caller stops handing
    // over files.
    std::stop_token stop;
    // While a file of more than a few MiB is read: the bytes read so far and
    // the file's size.
    std::function<void(std::uint64_t done, std::uint64_t size)> fileProgress;
};

// A batch's files, one after another, each through the guard (file_guard.h)
// and then re-encoded in place as RecodeFile does, its old bytes kept in the
// journal first, with the new bytes of a group synced together.  Each file's
// outcome is told in the order the files were added, once it is final: a
// file that waits in a group is told when the group commits (at the latest
// by Finish), and so are the files added after it.  A file reached a second
// time (a link, a second name) is not re-encoded again.
//
// The command line adds every file and then finishes; the window runs the
// same on a worker thread (RunListBatch) and takes each outcome as it comes.
class BatchRun {
public:
    using OnOutcome = std::function<void(const FileOutcome&)>;

    BatchRun(const BatchSettings& settings, OnOutcome onOutcome);
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    void Add(const std::filesystem::path& path);
    // Commits what waits and tells every outcome not yet told.
    void Finish();

private:
    FileOutcome Decide(const OpenedFile& file, int& from);
    void Tell();
    void CommitIfDue();

    BatchSettings settings_;
    OnOutcome onOutcome_;
    RewriteGroup group_;
    RecodedFiles recoded_;
    // Outcomes in the order of Add; a waiting one is filled when its group
    // commits.
    struct Slot {
        FileOutcome outcome;
        bool waiting = false;
    };
    std::deque<Slot> slots_;
    std::chrono::steady_clock::time_point groupStarted_;
};

}  // namespace talver
