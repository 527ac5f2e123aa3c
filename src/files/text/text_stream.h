#pragma once

#include "encoding/codec.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <filesystem>

namespace talver {

// The source of every failure the text stream raises.
inline constexpr char16_t kTextStreamSource[] = u"TextStream";

// The failure numbers of the text stream, all raised as talver::Error with
// the source kTextStreamSource.  Descriptions name the file, the byte offset
// or character and the charset concerned.
enum TextStreamFailure : std::int32_t {
    kCharsetRefused = 3001,     // Charset: not one of the five charset names
    kFileNotReadable = 3002,    // LoadFromFile: missing, not a regular file, no read permission, read error;
                                // the description starts "Файл не доступен для чтения"
    kFileTooLarge = 3003,       // LoadFromFile: larger than kMaxFileSize
    kFileNotWritten = 3004,     // SaveToFile: the file could not be replaced; it is as it was
    kMalformedBytes = 3005,     // CopyTo: bytes that are not valid in the source charset (UTF-8 only)
    kUnmappableCharacter = 3006,// WriteText, CopyTo: a character the charset cannot carry, or a lone surrogate
    kOutOfMemory = 3007,        // LoadFromFile, ReadText, WriteText, CopyTo: the content does not fit in memory
    kBadArgument = 3008,        // Mode, Position, ReadText, WriteText, CopyTo, SaveToFile: a value the stream does not take
    kStreamClosed = 3009,       // an operation that needs an open stream, on a stream that is not open
    kStreamAlreadyOpen = 3010,  // Open, or setting Mode, on a stream that is open
    kFileChanged = 3011,        // SaveToFile, RecodeFile: the file changed, was replaced or deleted while it was
                                // worked on; nothing was written, it is left as it now is
};

// A file larger than this is refused before it is read.  The file functions
// hold a file whole in memory up to three times over (source bytes, target
// bytes, or bytes and UTF-16 text); 1 GiB keeps that within a desktop's
// memory instead of ending in an allocation failure.
inline constexpr std::int64_t kMaxFileSize = std::int64_t(1) << 30;

// A text stream in memory: bytes held whole, read and written as text in a
// charset, loaded from and saved to files.
//
// Reading text is lenient: bytes that are not valid in the charset read as
// U+FFFD.  Writing text, and copying into another stream, is strict: a
// character the charset cannot carry, or (copying) a byte that is not valid
// in the source charset, fails the call and leaves the target as it was, so
// that nothing is lost on the way to disk.
//
// "UTF-8" text starts after a byte-order mark at the very start of the bytes;
// none is ever written.  Line ends are bytes like any other and pass as they
// are.
// The values callers pass and the stream checks; any other value is refused
// as a bad argument (3008).
enum class StreamMode : int { Unknown = 0, Read = 1, Write = 2, ReadWrite = 3 };
enum class WriteOption : int { Chars = 0 };             // the characters only, no line separator
enum class SaveOption : int { CreateOverWrite = 2 };    // create the file, or replace an existing one

class TextStream {
public:
    static constexpr std::int64_t kAll = -1;            // ReadText, CopyTo: everything from the position on

    TextStream();
    ~TextStream();
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    // Before Open only.
    void SetMode(StreamMode mode);
    StreamMode Mode() const { return mode_; }

    // Opens an empty stream; the charset is "Windows-1251" until one is set.
    void Open();
    bool IsOpen() const { return open_; }

    // One of the five names of the encoding table, in any letter case.
    void SetCharset(const QString& name);
    const QString& Charset() const { return charsetName_; }

    // The whole byte content of a regular file (or a link to one), with the
    // position at the start.  Never blocks on a FIFO or device: anything but
    // a regular file is refused before a byte is read.  The file is only
    // read, never changed.
    void LoadFromFile(const std::filesystem::path& path);

    // In bytes, 0 up to the size.
    std::int64_t Position() const;
    void SetPosition(std::int64_t position);
    std::int64_t Size() const;

    // Everything from the position to the end, decoded leniently; the
    // position moves to the end.
    QString ReadText(std::int64_t count);

    // The text encoded strictly, written over the bytes at the position; the
    // position moves past it.
    void WriteText(const QString& text, WriteOption option);

    // Everything from the position to the end, read in this stream's charset
    // and written in the target's at the target's position; both positions
    // move past what was copied.  Strict both ways.
    void CopyTo(TextStream& target, std::int64_t count);

    // The whole byte content, whatever the position, replaces the file at
    // `path` all or nothing (see ReplaceFile).
    void SaveToFile(const std::filesystem::path& path, SaveOption option);

    // Drops the content.  Closing a stream that is not open does nothing, so
    // that a failure path may close every stream it made, opened or not.
    void Close();

    // Streams that are open right now, in the whole program.
    static int OpenCount();

private:
    void RequireOpen() const;
    // Where the text starts when read from `position`: past a UTF-8
    // byte-order mark at offset 0.
    std::int64_t TextStart(std::int64_t position) const;
    void PutBytes(QByteArray&& bytes);
    QString SourceText() const;

    StreamMode mode_ = StreamMode::Unknown;
    bool open_ = false;
    QString charsetName_;
    const Codec* codec_;
    QByteArray bytes_;
    std::int64_t position_ = 0;
    std::filesystem::path loadedFrom_;  // for descriptions only
};

}  // namespace talver
