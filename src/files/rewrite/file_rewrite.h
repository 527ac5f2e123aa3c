#pragma once

#include "files/rewrite/opened_file.h"

#include <QByteArray>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace talver {

// The new content of a file, made from an input read a piece at a time.
// Each pass over the input calls Start, then Feed with its pieces in order,
// then Finish; the new bytes go to `put` as they are made.  A refusal is
// raised as talver::Error and leaves the file as it was.  A rewrite may make
// two passes (see RewriteFile), and both must give the same bytes.
class Conversion {
public:
    using Put = std::function<void(std::string_view)>;
    virtual ~Conversion() = default;
    virtual void Start() = 0;
    virtual void Feed(std::string_view piece, const Put& put) = 0;
    virtual void Finish(const Put& put) = 0;
};

// Where the input of a rewrite comes from.
enum class RewriteInput {
    OwnContent,  // the file's own old content: re-encoding in place
    OtherFile,   // another open file, read from its start
    Nothing,     // no input: the conversion makes the content on its own
};

struct RewriteOutcome {
    enum class How { Replaced, InPlace, Unchanged, Created };
    // 0, an errno value, or a failure of failure_text.h (kForeignLink,
    // kChangedMeanwhile, kNoRecoveryCopy, kNoRoomForRecoveryCopy, or the
    // keeper's kNoJournalCopy and kJournalFull).
    int error = 0;
    // The failure came from locating, opening or reading the input (with
    // OwnContent, the file itself); the file is as it was.
    bool reading = false;
    How how = How::Unchanged;
    std::uint64_t oldSize = 0;  // of the file as it was read (0 for a new one)
    std::uint64_t newSize = 0;
    // The device and inode of the file as it was read, and the inode that
    // holds its new bytes once they took its place (the same in place).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t newInode = 0;
    // Another writer changed the file while it was rewritten in place
    // (kChangedMeanwhile): the file is left as it became, and its old bytes
    // are kept here.
    std::filesystem::path keptCopy;
};

// What keeps a file's old content before its new bytes take its place: the
// undo journal (journal.h).
class OldContentKeeper {
public:
    struct OldContent {
        int fd;                             // the old content, for pread
        const struct stat& info;            // the file as it was read
        const std::filesystem::path& path;  // as the rewrite was given it
        std::uint64_t newSize;
        const QByteArray& newSha256;
    };
    virtual ~OldContentKeeper() = default;
    // 0, with a token for Dropped, or a failure number (kNoJournalCopy,
    // kJournalFull) that refuses the rewrite and leaves the file as it was.
    virtual int Keep(const OldContent& old, std::uint64_t& token) = 0;
    // The rewrite whose old content was kept under `token` did not take
    // place after all.
    virtual void Dropped(std::uint64_t token) = 0;
    // Makes what was kept so far durable.
    virtual int Sync() = 0;
};

struct RewriteOptions {
    // The file keeps the modification time it had (the new content gets
    // the old content's time).
    bool keepModified = false;
    // The file gets this modification time; before keepModified.
    std::optional<timespec> modified;
    // Told the old content before the new bytes take its place; a file that
    // did not exist has none.
    OldContentKeeper* keeper = nullptr;
};

// Gives the file at `path` the content `conversion` makes, all or nothing:
// whatever happens, and wherever the program is killed, the file holds its
// old bytes or its whole new bytes (an in-place rewrite cut short is brought
// back at the next start, see recovery.h).
//
// - The path is resolved once, by descriptor and under LinkRule::Owner; a
//   link that is followed is kept, and the file it leads to is written.
// - The file's writer lock (writer_lock.h) is taken before its bytes are
//   read: a file another run rewrites is left as it is (kOtherWriter).
// - Just before the new bytes take the file's place, the path must still
//   lead to the same device and inode, with the size, mtime and ctime that
//   were read; otherwise nothing is written (kChangedMeanwhile), and a file
//   deleted meanwhile stays deleted.
// - New bytes equal to the old ones write nothing (How::Unchanged).
// - Otherwise the new bytes go to a temporary file beside the old one,
//   which takes the old file's owner, group, mode and every extended
//   attribute (ACLs among them) and is then exchanged for it.  Where that
//   cannot carry everything (an owner or group the user cannot give, an
//   attribute it cannot set, more than one hard link, a folder it cannot
//   write to), the file is rewritten in place through its own descriptor,
//   after a synced copy of its old bytes has been put in the user's state
//   folder ("recovery"); the copy goes once the new bytes are synced.
// - A file with no write permission bit is refused (EACCES) even for root,
//   as is a file the user may not write; anything but a regular file is
//   refused (EISDIR for a folder, EINVAL otherwise).
// - A missing file is created (0666 less the umask) unless the input is
//   its own content.
// - With a keeper, the old content is kept (and the keeper synced) before
//   the new bytes take the file's place; a keeper that refuses leaves the
//   file as it was.
// `inputFd` is the open input for RewriteInput::OtherFile, else unused.
RewriteOutcome RewriteFile(const std::filesystem::path& path, Conversion& conversion, RewriteInput input,
                           int inputFd = -1, const RewriteOptions& options = {});

class Rewrite;

// RewriteFile in two steps, so that a batch can have many files' new bytes
// synced together, where syncing each on its own would cost a disk commit
// per file.  PrepareRewrite does everything up to the moment the new bytes
// would take the file's place: a rewrite that needs nothing more (no change,
// an in-place rewrite, a failure) ends there.  Otherwise the new bytes wait
// in their temporary file, the old content is kept by the keeper (not yet
// synced), and Commit does the rest under the same checks.  Dropped
// unfinished, the temporary file goes and the file stays as it was.  The
// conversion is used by PrepareRewrite alone: it need not outlive it.
class PreparedRewrite {
public:
    PreparedRewrite(std::unique_ptr<Rewrite> rewrite, bool pending);
    PreparedRewrite(PreparedRewrite&&) noexcept;
    PreparedRewrite& operator=(PreparedRewrite&&) noexcept;
    ~PreparedRewrite();

    // Waiting for Commit.
    bool pending() const;
    // How it ended; while pending only the sizes are known.
    const RewriteOutcome& outcome() const;

    // Starts writing the new bytes out, without waiting: a group starts
    // them all before it syncs any.
    void StartSync();
    // Syncs the new bytes now, so that Commit need not; safe to call from
    // another thread than the rest (it touches the temporary file alone).
    void SyncNewBytes();
    // The new bytes take the file's place.  `keeperSynced`: the caller has
    // synced the keeper since this rewrite's Keep; else Commit does.
    // `syncFolder` false leaves the folder's sync to the caller (SyncFolder,
    // once per folder after a group's commits).
    const RewriteOutcome& Commit(bool keeperSynced, bool syncFolder = true);
    // The folder that holds the file, synced, and its device and inode.
    void SyncFolder() const;
    std::pair<std::uint64_t, std::uint64_t> FolderId() const;

    // Lets go of everything the rewrite holds (its descriptors; the last
    // one of a replaced file frees its old blocks); the outcome is gone too.
    // Safe from another thread, like SyncNewBytes.
    void Release();

private:
    std::unique_ptr<Rewrite> rewrite_;
    bool pending_;
};

PreparedRewrite PrepareRewrite(const std::filesystem::path& path, Conversion& conversion, RewriteInput input,
                               int inputFd = -1, const RewriteOptions& options = {});
// The same for a file located and opened already (opened_file.h), whose
// descriptor is the one read: the bytes a guard judged through it are the
// bytes converted.  Its writer lock, taken here where it was not yet, is
// held until the rewrite is released.
PreparedRewrite PrepareRewrite(OpenedFile file, Conversion& conversion, RewriteInput input, int inputFd = -1,
                               const RewriteOptions& options = {});

}  // namespace talver
