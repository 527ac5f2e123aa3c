#pragma once

// One batch in the undo journal is two files in the state folder's
// "journal" folder: "<id>.pack", the old bytes of its files one after
// another, and "<id>.index", which says whose bytes lie where.  The index is
// text in blocks of "key value" lines, each block ended by an empty line:
//
//   talver-batch 1     the batch: started
//   talver-record 1    a file: the fields of FileRecord (state_folder.h),
//                      then pack-offset (where its old bytes begin in the
//                      pack), from and to (the encodings it went between)
//   talver-dropped 1   a file whose new bytes did not take its place after
//                      all: record (its number among the records, from 0)
//   talver-undone 1    the batch was taken back: at
//
// Blocks are only ever appended, each by one write, and a record only once
// its old bytes are in the pack: so a record never points at bytes that are
// not there.  A block cut short (a machine that lost power mid-write) has
// no empty line after it and is not read.  Ids begin with the start time in
// nanoseconds, 20 digits, so that they sort by age.

#include "files/state/state_folder.h"

#include <QByteArray>

#include <ctime>
#include <cstdint>
#include <string>
#include <vector>

namespace talver {

struct JournalEntry {
    FileRecord record;
    std::uint64_t packOffset = 0;
    int from = -1;  // indexes into kEncodings
    int to = -1;
};

struct JournalIndex {
    timespec started{};
    std::vector<JournalEntry> entries;  // in the order they were kept, dropped ones left out
    bool undone = false;
};

QByteArray FormatBatchBlock(const timespec& started);
QByteArray FormatEntryBlock(const JournalEntry& entry);
QByteArray FormatDroppedBlock(std::size_t record);
QByteArray FormatUndoneBlock(const timespec& at);

// False when the text does not begin with a whole batch block.
bool ParseIndex(const QByteArray& text, JournalIndex& index);

// A fresh batch id: the time now, then random letters.
std::string NewBatchId();

inline constexpr char kIndexSuffix[] = ".index";
inline constexpr char kPackSuffix[] = ".pack";

}  // namespace talver
