#pragma once

#include <filesystem>
#include <string_view>

namespace talver {

// Temporary files of ReplaceFile are named ".NAME" + kTempFileMarker + six
// random letters and digits, beside the file they replace.  One is left only
// when the program dies between creating and renaming it; such a file never
// holds the user's only copy of anything, is open to no one the old file was
// not open to, and may be deleted.
inline constexpr std::string_view kTempFileMarker = ".talver-tmp-";

// Replaces the content of the file at `path` with `bytes`, all or nothing.
// The bytes go to a temporary file in the same folder, are written whole and
// synced, and the temporary file is renamed over the old one; the folder is
// synced after the rename.  An existing file keeps its permission bits
// (setuid/setgid where the owner is kept) and, where permitted, its owner and
// group; a new file gets 0666 less the umask.  A symbolic link is kept: the
// file it leads to gets the new content.
//
// Returns 0, or the errno of the first failure; on failure the old file is
// byte for byte as it was and no temporary file is left behind.  A file that
// the caller may not write is refused with EACCES (or what opening it for
// writing gives) even where the folder would allow the rename; a file with no
// write permission bit at all is refused with EACCES even for root; anything
// but a regular file is refused (EISDIR for a folder, EINVAL otherwise).
[[nodiscard]] int ReplaceFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace talver
