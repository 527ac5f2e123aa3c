#pragma once

#include "files/text_stream.h"

#include <QString>

#include <cstdint>
#include <filesystem>

namespace talver {

// The failures of the text stream and of the charset text files, raised as
// talver::Error with the source kTextStreamSource and a description a user
// reads.

[[noreturn]] void RaiseStreamFailure(TextStreamFailure number, const QString& description);

// 3002, "Файл не доступен для чтения: 'NAME' (reason)".
[[noreturn]] void RaiseNotReadable(const std::filesystem::path& path, int error);

// 3004 with the reason and the promise that the file is as it was; 3011 for
// a file that changed meanwhile (kChangedMeanwhile), which is left as it now
// is.
[[noreturn]] void RaiseNotWritten(const std::filesystem::path& path, int error);

// 3005 and 3006 for a conversion that stopped; `where` is "В файле 'NAME'"
// or "В тексте", the offset counts bytes from the start of the file.
[[noreturn]] void RaiseMalformed(const QString& where, unsigned char byte, std::uint64_t offset,
                                 const QString& charset);
[[noreturn]] void RaiseUnmappable(const QString& where, char32_t character, std::uint64_t offset,
                                  const QString& charset);

}  // namespace talver
