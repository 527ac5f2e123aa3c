#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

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
    // kChangedMeanwhile, kNoRecoveryCopy).
    int error = 0;
    // The failure came from locating, opening or reading the input (with
    // OwnContent, the file itself); the file is as it was.
    bool reading = false;
    How how = How::Unchanged;
};

// Gives the file at `path` the content `conversion` makes, all or nothing:
// whatever happens, and wherever the program is killed, the file holds its
// old bytes or its whole new bytes (an in-place rewrite cut short is brought
// back at the next start, see recovery.h).
//
// - The path is resolved once, by descriptor and under LinkRule::Owner; a
//   link that is followed is kept, and the file it leads to is written.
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
// `inputFd` is the open input for RewriteInput::OtherFile, else unused.
RewriteOutcome RewriteFile(const std::filesystem::path& path, Conversion& conversion, RewriteInput input,
                           int inputFd = -1);

}  // namespace talver
