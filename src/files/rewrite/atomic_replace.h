#pragma once

#include <filesystem>
#include <string_view>

namespace talver {

// Temporary files of a replace are named ".NAME" + kTempFileMarker + six
// random letters and digits, beside the file they replace.  One is left only
// when the program dies between creating it and its taking the file's place
// (it then holds the new bytes) or between that and its removal (it then
// holds the old ones); such a file never holds the user's only copy of
// anything, is open to no one the old file was not open to, and may be
// deleted.
inline constexpr std::string_view kTempFileMarker = ".talver-tmp-";

// Replaces the content of the file at `path` with `bytes`, all or nothing,
// or creates the file: RewriteFile (file_rewrite.h) with the bytes as the
// new content, so the file keeps its identity, owner, mode and attributes,
// equal bytes write nothing, and a file that changed meanwhile is left
// alone.  Returns 0, or the errno of the first failure (or a failure of
// failure_text.h); on failure the old file is byte for byte as it was and no
// temporary file is left behind.
[[nodiscard]] int ReplaceFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace talver
