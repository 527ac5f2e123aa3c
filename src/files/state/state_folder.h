#pragma once

#include "files/paths/unique_fd.h"

#include <QByteArray>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace talver {

// What the program keeps for the user between runs lives in its state
// folder, $XDG_STATE_HOME/talver/ or, where that is unset or not absolute,
// ~/.local/state/talver/, as freedesktop.org's base directories say.  Each kind
// of state has a folder of its own there ("recovery", "journal"); the state
// folder and its folders are the user's alone (0700), their files 0600.

// The folder of one kind of state: created (with the folders above it) when
// `create` is true, else ENOENT when there is none.  A folder of another
// owner is refused with EPERM; one open to others is made private.
// `where`, when given, receives its path.
[[nodiscard]] int OpenStateFolder(std::string_view kind, bool create, UniqueFd& out,
                                  std::filesystem::path* where = nullptr);

// One entry of a state folder: a copy of a file's old bytes, "<id>.bytes",
// described by its record, "<id>.record".  A record is written only once
// its bytes are complete and synced, and removed before them; so bytes
// without a record are an interrupted copy, never the only copy of
// anything.  The recovery copies and the undo journal share the format.
struct FileRecord {
    std::string path;          // the file's path as it was reached, bytes
    std::uint64_t device = 0;  // of the file itself, links resolved
    std::uint64_t inode = 0;
    std::uint64_t oldSize = 0;
    std::int64_t mtimeSeconds = 0;  // of the old content
    std::int64_t mtimeNanoseconds = 0;
    std::uint64_t newSize = 0;
    // The file's birth time where the file system keeps one (statx), else
    // 0: a file deleted and another made in its place may get the same
    // inode number, but not the same birth.
    std::int64_t birthSeconds = 0;
    std::int64_t birthNanoseconds = 0;
    QByteArray oldSha256;      // 32 bytes each
    QByteArray newSha256;
};

// The birth time of an open file, where its file system keeps one.
bool BirthOf(int fd, std::int64_t& seconds, std::int64_t& nanoseconds);

// The record as text: a first line "talver-record 1", then one "key value"
// line per field, the path and the hashes in hexadecimal.  Readers skip keys
// they do not know, so later kinds may add fields.
QByteArray FormatRecord(const FileRecord& record);
bool ParseRecord(const QByteArray& text, FileRecord& record);

// A fresh entry id: the time and random letters, unique in practice.
std::string NewEntryId();

// Creates "<id>.bytes" (0600, read and write), locked (flock) for as long
// as `out` stays open: the entry's owner is alive while the lock is held,
// and no start settles or removes it meanwhile.  EEXIST: try another id.
[[nodiscard]] int CreateEntryBytes(int folder, const std::string& id, UniqueFd& out);
// Opens "<id>.bytes" and takes its lock without waiting: EWOULDBLOCK while
// its owner still runs, ENOENT when it is gone.
[[nodiscard]] int LockEntryBytes(int folder, const std::string& id, UniqueFd& out);
[[nodiscard]] int OpenEntryBytes(int folder, const std::string& id, int flags, UniqueFd& out);

// Writes "<id>.record" durably: a temporary name, synced, renamed, and the
// folder synced.
[[nodiscard]] int WriteRecord(int folder, const std::string& id, const FileRecord& record);
[[nodiscard]] int ReadRecord(int folder, const std::string& id, FileRecord& record);

// Removes the record, then the bytes, and syncs the folder.
[[nodiscard]] int RemoveEntry(int folder, const std::string& id);

// The names in an open folder, "." and ".." left out, in no order.
[[nodiscard]] int ListNames(int folder, std::vector<std::string>& out);

// The ids of the records in the folder, sorted; and the ids of bytes files
// that have no record (interrupted copies), with leftover temporary records.
struct EntryIds {
    std::vector<std::string> recorded;
    std::vector<std::string> orphanNames;  // file names, for removal
};
[[nodiscard]] int ListEntries(int folder, EntryIds& out);

// The path of an entry's bytes, for the user to find.
std::filesystem::path EntryBytesPath(const std::filesystem::path& folder, const std::string& id);

}  // namespace talver
