#pragma once

#include <filesystem>
#include <string_view>

namespace talver {

// The names the program's own files take among the user's: a search (the
// window's and the command line's) lists none of them, so that no batch
// re-encodes another run's new bytes on their way into place, nor the undo
// journal's packs.

// Temporary files of a replace are named ".NAME" + kTempFileMarker + six
// random letters and digits, beside the file they replace.  Where the file
// system allows, a temporary file has no name at all until it takes the
// file's place (O_TMPFILE), so that a killed run leaves none; elsewhere, and
// for the moment of the exchange, it has this one.  Such a file never holds
// the user's only copy of anything and may be deleted.
inline constexpr std::string_view kTempFileMarker = ".talver-tmp-";
inline constexpr std::size_t kTempFileRandomLength = 6;

// Whether `name` is one of those temporary files.
bool IsTempFileName(std::string_view name);

// The state folder's root, $XDG_STATE_HOME/talver or ~/.local/state/talver
// (as freedesktop.org's base directories say), whether or not it exists;
// empty when there is no home to put it in.  Root takes no folder of
// another user's from the environment: its own home comes from the
// password database then.
std::filesystem::path StateRoot();

}  // namespace talver
