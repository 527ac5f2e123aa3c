#pragma once

#include <QString>

#include <filesystem>

namespace talver {

// Whole text files in one of the five charset names of the encoding table,
// through the text stream.  Each call makes its own streams and closes and
// releases them before it returns, on every path.  A failure is raised as
// talver::Error with the stream's number and source (see text_stream.h); a
// charset the stream refuses (failure 3001) is described by which charset of
// the call it was.  Paths are native bytes.

// The whole text of the file, decoded leniently (undecodable bytes read as
// U+FFFD): it is only shown.  A UTF-8 byte-order mark is skipped.
QString LoadTextFile(const std::filesystem::path& path, const QString& charset);

// Writes the text in the charset, creating the file or replacing it all or
// nothing.  Strict: a character the charset cannot carry fails the call and
// the file stays as it was.  Returns true.
bool SaveTextFile(const QString& text, const QString& charset, const std::filesystem::path& path);

// Re-encodes the file from one charset to the other into `outputPath`, or in
// place when it is empty.  Strict both ways: bytes invalid in the source
// charset or a character the target cannot carry fail the call, and the file
// on disk stays as it was.  Equal charsets still rewrite the file.  Returns
// true.
bool RecodeFile(const std::filesystem::path& path, const QString& sourceCharset, const QString& targetCharset,
                const std::filesystem::path& outputPath = {});

}  // namespace talver
