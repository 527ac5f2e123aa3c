#pragma once

#include "files/paths/our_names.h"

#include <filesystem>
#include <string_view>

namespace talver {

// Replaces the content of the file at `path` with `bytes`, all or nothing,
// or creates the file: RewriteFile (file_rewrite.h) with the bytes as the
// new content, so the file keeps its identity, owner, mode and attributes,
// equal bytes write nothing, and a file that changed meanwhile is left
// alone.  Returns 0, or the errno of the first failure (or a failure of
// failure_text.h); on failure the old file is byte for byte as it was and no
// temporary file is left behind.
[[nodiscard]] int ReplaceFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace talver
