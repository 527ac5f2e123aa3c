// The undo journal's index as it is read from disk, through ParseIndex: any
// bytes, a damaged or a planted index among them.  What it takes from them
// must hold together (encodings in the table or unknown, a path, whole
// hashes), and written again with the formatter it must read back the same.
//
// Input: the index file's bytes.

#include "require.h"
#include "files/journal/journal_format.h"
#include "encoding/encodings.h"

#include <cstdint>

using namespace talver;

namespace {

bool SameRecord(const FileRecord& a, const FileRecord& b) {
    return a.path == b.path && a.device == b.device && a.inode == b.inode && a.oldSize == b.oldSize &&
           a.mtimeSeconds == b.mtimeSeconds && a.mtimeNanoseconds == b.mtimeNanoseconds && a.newSize == b.newSize &&
           a.birthSeconds == b.birthSeconds && a.birthNanoseconds == b.birthNanoseconds &&
           a.oldSha256 == b.oldSha256 && a.newSha256 == b.newSha256;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    JournalIndex index;
    if (!ParseIndex(text, index))
        return 0;
    for (const JournalEntry& entry : index.entries) {
        Require(entry.from >= -1 && entry.from < kEncodingCount, "a source encoding outside the table");
        Require(entry.to >= -1 && entry.to < kEncodingCount, "a target encoding outside the table");
        Require(!entry.record.path.empty(), "a record without a path");
        Require(entry.record.oldSha256.size() == 32 && entry.record.newSha256.size() == 32, "a hash cut short");
    }

    QByteArray again = FormatBatchBlock(index.started);
    for (const JournalEntry& entry : index.entries)
        again += FormatEntryBlock(entry);
    if (index.undone)
        again += FormatUndoneBlock(timespec{});
    JournalIndex back;
    Require(ParseIndex(again, back), "an index written again is not read back");
    Require(back.started.tv_sec == index.started.tv_sec && back.started.tv_nsec == index.started.tv_nsec,
          "the start read back differs");
    Require(back.undone == index.undone, "undone read back differs");
    Require(back.entries.size() == index.entries.size(), "another number of records read back");
    for (std::size_t i = 0; i < back.entries.size(); ++i) {
        const JournalEntry &a = index.entries[i], &b = back.entries[i];
        Require(a.packOffset == b.packOffset && a.from == b.from && a.to == b.to, "a record's place or encodings differ");
        Require(SameRecord(a.record, b.record), "a record read back differs");
    }
    return 0;
}
