#pragma once

#include "files/text/text_stream.h"

#include <QString>

#include <cstdint>
#include <filesystem>

namespace talver {

// The failures of the text stream and of the charset text files, raised as
// talver::Error with the source kTextStreamSource, a description a user
// reads and, for the failures of a file, its reason without the file's name.

[[noreturn]] void RaiseStreamFailure(TextStreamFailure number, const QString& description,
                                     const QString& reason = {});

// 3002, "Файл не доступен для чтения: 'NAME' (reason)".
[[noreturn]] void RaiseNotReadable(const std::filesystem::path& path, int error);

// 3004 with the reason and the promise that the file is as it was; 3011 for
// a file that changed meanwhile (kChangedMeanwhile), which is left as it now
// is; `keptCopy`, where given, is where the file's old bytes were kept and
// is named in the reason.
[[noreturn]] void RaiseNotWritten(const std::filesystem::path& path, int error,
                                  const std::filesystem::path& keptCopy = {});

// 3005 and 3006 for a conversion that stopped; `where` is "В файле 'NAME'"
// or "В тексте", the offset counts bytes from the start of the file.  The
// reason, where given, names the line and column instead.
[[noreturn]] void RaiseMalformed(const QString& where, unsigned char byte, std::uint64_t offset,
                                 const QString& charset, const QString& reason = {});
[[noreturn]] void RaiseUnmappable(const QString& where, char32_t character, std::uint64_t offset,
                                  const QString& charset, const QString& reason = {});

}  // namespace talver
