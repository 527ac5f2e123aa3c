#pragma once

#include "encoding/line_ends.h"
#include "files/rewrite/file_rewrite.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <functional>
#include <stop_token>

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

struct Codec;

// What a batch asks of RecodeFile beyond it.
struct RecodeOptions {
    bool keepModified = false;            // the file keeps its modification time
    OldContentKeeper* keeper = nullptr;   // keeps the old bytes first (the undo journal)
    // Rewrites the file's declaration of its encoding to the target in the
    // same pass (declaration.h); `declared`, when given, hears the first
    // one's name before and after, or stays empty.
    bool declarations = false;
    std::pair<std::string, std::string>* declared = nullptr;
    TextLayout layout = {};               // line ends and a UTF-8 mark, rewritten on the way
};

// What a batch on a worker thread watches while one file is read.
struct RecodeWatch {
    // Seen between the pieces of the file's first reading: a stop requested
    // then ends the rewrite there (kInterrupted), the file as it was and no
    // temporary file left.  A file read in one piece always finishes.
    std::stop_token stop;
    // The bytes of the file read so far, after each piece of that reading.
    std::function<void(std::uint64_t)> progress;
};

// RecodeFile in place, with options: what became of the file (replaced, in
// place or unchanged, and the sizes before and after).  Failures are raised
// as RecodeFile raises them; each carries its reason (talver::Error's), with
// the line and column for a conversion that stopped.
RewriteOutcome RecodeFileInPlace(const std::filesystem::path& path, const Codec& from, const Codec& to,
                                 const RecodeOptions& options = {});

// Its first step (PrepareRewrite), for a batch that syncs many files at
// once: raises a failure met on the way, else the rewrite waits for Commit
// unless it needed none.  A failure of Commit goes through RaiseIfFailed.
PreparedRewrite PrepareRecode(const std::filesystem::path& path, const Codec& from, const Codec& to,
                              const RecodeOptions& options = {}, const RecodeWatch& watch = {});
// The same for a file opened (and judged) already: its descriptor is read.
PreparedRewrite PrepareRecode(OpenedFile file, const Codec& from, const Codec& to, const RecodeOptions& options = {},
                              const RecodeWatch& watch = {});

// Raises the failure of a rewrite of `path` as RecodeFile does; nothing for
// a success.
void RaiseIfFailed(const std::filesystem::path& path, const RewriteOutcome& outcome);

}  // namespace talver
