/*
 * Keeps a text as raw bytes with one byte position and converts only when text is read, written or
 * copied. Loading replaces the bytes, writing and copying put converted bytes at the position
 * through PutBytes, and saving hands the whole content to ReplaceFile. Open must come before the
 * calls that touch content, which RequireOpen enforces; the mode can be set only before it.
 * Conversions and loads go into a local buffer first, so a failure there leaves content and
 * positions as they were.
 */
#include "files/text/text_stream.h"

#include "encoding/error.h"
#include "files/rewrite/atomic_replace.h"
#include "files/failure/conversion_failure_text.h"
#include "files/failure/failure_text.h"
#include "files/paths/located_path.h"
#include "files/text/stream_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

namespace talver {
namespace fs = std::filesystem;
namespace {

// Counts streams across the program; being atomic, it stays right when different threads open and
// close their own streams.
std::atomic<int> openStreams{0};

constexpr std::size_t kTailPiece = 64 * 1024;

[[noreturn]] void Raise(TextStreamFailure number, const QString& description) {
    RaiseStreamFailure(number, description);
}

// Turns std::bad_alloc into failure 3007, so that callers meet one kind of error for the stream's
// failures.
[[noreturn]] void RaiseOutOfMemory() {
    Raise(kOutOfMemory, QStringLiteral("Недостаточно памяти, чтобы удержать содержимое файла целиком"));
}

}  // namespace

// The codec and its name are set together here and in SetCharset. codec_ is never null, so the
// conversions use it without a check.
TextStream::TextStream() : charsetName_(HostAnsiCodec().name.toString()), codec_(&HostAnsiCodec()) {}

TextStream::~TextStream() { Close(); }

void TextStream::SetMode(StreamMode mode) {
    if (open_)
        Raise(kStreamAlreadyOpen, QStringLiteral("Режим потока можно выставить только до его открытия"));
    // An enum with an int beneath can hold a value outside its names, such as 4 cast to
    // StreamMode, so the range is checked at run time.
    if (mode < StreamMode::Unknown || mode > StreamMode::ReadWrite)
        Raise(kBadArgument, QStringLiteral("Недопустимый режим потока: ") + QString::number(int(mode)));
    mode_ = mode;
}

// Raising the count here and lowering it in Close, both guarded by open_, counts a stream once
// however often Close is called. Mode and charset are not reset and outlast a close.
void TextStream::Open() {
    if (open_)
        Raise(kStreamAlreadyOpen, QStringLiteral("Поток уже открыт"));
    open_ = true;
    bytes_.clear();
    position_ = 0;
    ++openStreams;
}

// Works on a closed stream too. Bytes already held are not converted: later reads and copies
// merely interpret them in the new charset. The name is kept as the caller spelled it, for
// descriptions; an unknown one leaves the old charset in place.
void TextStream::SetCharset(const QString& name) {
    const Codec* codec = CodecForCharset(name);
    if (!codec)
        Raise(kCharsetRefused, QStringLiteral("Кодировка '") + name +
                                   QStringLiteral("' не поддерживается; известны Windows-1251, CP866, KOI8-R, "
                                                  "ISO-8859-5 и UTF-8"));
    codec_ = codec;
    charsetName_ = name;
}

void TextStream::LoadFromFile(const fs::path& path) {
    RequireOpen();
    // O_NONBLOCK: opening a FIFO without a writer must not hang the window;
    // it is refused below like every other file that is not regular.
    Location where;
    if (const int error = Locate(path, LinkRule::Owner, where))
        RaiseNotReadable(path, error);
    UniqueFd file;
    if (const int error = OpenAt(where, O_RDONLY | O_NOCTTY | O_NONBLOCK, file))
        RaiseNotReadable(path, error);
    const int fd = file.get();
    struct stat info;
    // The type and size are asked of the open descriptor, not the path, so they belong to the very
    // file that is read below.
    if (::fstat(fd, &info) != 0)
        RaiseNotReadable(path, errno);
    if (!S_ISREG(info.st_mode))
        RaiseNotReadable(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    // Used twice: for the size known beforehand and for growth found while reading. Exactly
    // 1073741824 bytes still pass.
    const auto tooLarge = [&path] {
        Raise(kFileTooLarge, QStringLiteral("Файл ") + Quoted(path) +
                                 QStringLiteral(" слишком велик: можно не больше 1 ГиБ (1073741824 байт)"));
    };
    if (info.st_size > kMaxFileSize)
        tooLarge();

    // Read into a local array, so that a read error, an oversized file or a lack of memory leaves
    // the stream's earlier content alone.
    QByteArray content;
    try {
        content.resize(qsizetype(info.st_size));
        qsizetype filled = 0;
        // The size from fstat is where reading starts, not a promise: a file
        // that grows meanwhile is read to its end, within the same bound.
        for (;;) {
            // The expected bytes are in, or the file was reported empty; a further read tells the
            // end from growth. For a file of 100 bytes the first read may fill all 100, and this
            // one then returns 0 and ends the loop.
            if (filled == content.size()) {
                char tail[kTailPiece];
                const ssize_t got = ::read(fd, tail, sizeof tail);
                if (got < 0) {
                    if (errno == EINTR)
                        continue;
                    RaiseNotReadable(path, errno);
                }
                if (got == 0)
                    break;
                // Checked before appending, so the content never passes the bound even if the file
                // keeps growing.
                if (content.size() + got > kMaxFileSize)
                    tooLarge();
                content.append(tail, got);
                filled = content.size();
                continue;
            }
            const ssize_t got = ::read(fd, content.data() + filled, std::size_t(content.size() - filled));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                RaiseNotReadable(path, errno);
            }
            // The file shrank after fstat: the unfilled rest of the array is cut off, or it would
            // pass for file content.
            if (got == 0) {
                content.truncate(filled);
                break;
            }
            filled += got;
        }
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    bytes_ = std::move(content);
    position_ = 0;
    loadedFrom_ = path;
}

std::int64_t TextStream::Position() const {
    RequireOpen();
    return position_;
}

// The end itself is allowed: with 10 bytes, 10 is valid and a write there appends, while 11 is
// refused.
void TextStream::SetPosition(std::int64_t position) {
    RequireOpen();
    if (position < 0 || position > bytes_.size())
        Raise(kBadArgument, QStringLiteral("Позиция ") + QString::number(position) +
                                QStringLiteral(" вне содержимого потока (") + QString::number(bytes_.size()) +
                                QStringLiteral(" байт)"));
    position_ = position;
}

std::int64_t TextStream::Size() const {
    RequireOpen();
    return bytes_.size();
}

QString TextStream::ReadText(std::int64_t count) {
    RequireOpen();
    if (count != kAll)
        Raise(kBadArgument, QStringLiteral("Поток читает текст только целиком"));
    // With a mark and 10 bytes in all, reading from 0 decodes the 7 bytes from offset 3 and leaves
    // the position at 10; a second read then gives an empty text.
    const std::int64_t start = TextStart(position_);
    QString text;
    try {
        Decode(*codec_, std::string_view(bytes_.constData() + start, std::size_t(bytes_.size() - start)), text,
               ErrorPolicy::Replace);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    position_ = bytes_.size();
    return text;
}

void TextStream::WriteText(const QString& text, WriteOption option) {
    RequireOpen();
    if (option != WriteOption::Chars)
        Raise(kBadArgument, QStringLiteral("Поток пишет текст только без разделителя строк"));
    QByteArray encoded;
    try {
        // Strict encoding finishes before PutBytes touches the stream, so a refused character
        // leaves nothing half written. The error offset here is a place in the text, not a byte of
        // the stream.
        const ConversionResult result = Encode(*codec_, text, encoded, ErrorPolicy::Strict);
        if (!result.ok())
            RaiseStreamFailure(kUnmappableCharacter,
                               QStringLiteral("Текст не записан: ") + CharacterText(result.character) +
                                   QStringLiteral(" в позиции ") + QString::number(result.errorOffset) +
                                   QStringLiteral(" нельзя записать в кодировке '") + charsetName_ + QStringLiteral("'"),
                               DescribeUnmappableInText(text, qsizetype(result.errorOffset), result.character,
                                                        codec_->name.toString()));
        PutBytes(std::move(encoded));
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
}

void TextStream::CopyTo(TextStream& target, std::int64_t count) {
    RequireOpen();
    target.RequireOpen();
    if (count != kAll)
        Raise(kBadArgument, QStringLiteral("Поток копирует текст только целиком"));
    const std::int64_t start = TextStart(position_);
    const std::string_view bytes(bytes_.constData() + start, std::size_t(bytes_.size() - start));
    QByteArray converted;
    try {
        const ConversionResult result = Transcode(*codec_, *target.codec_, bytes, converted, ErrorPolicy::Strict);
        // The converter counts from the first byte it was given. Adding the start makes it an
        // offset in the whole content: error 5 after a skipped mark is reported as 8.
        const std::uint64_t offset = std::uint64_t(start) + result.errorOffset;
        if (result.status == ConversionStatus::Malformed)
            RaiseMalformed(SourceText(), static_cast<unsigned char>(bytes[result.errorOffset]), offset, charsetName_);
        if (result.status == ConversionStatus::Unmappable)
            RaiseUnmappable(SourceText(), result.character, offset, target.charsetName_);
        target.PutBytes(std::move(converted));
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    // Moved last: when the conversion or the write into the target fails, this stream can be read
    // again from the same place.
    position_ = bytes_.size();
}

void TextStream::SaveToFile(const fs::path& path, SaveOption option) {
    RequireOpen();
    if (option != SaveOption::CreateOverWrite)
        Raise(kBadArgument, QStringLiteral("Поток сохраняет файл только с заменой существующего"));
    if (const int error = ReplaceFile(path, std::string_view(bytes_.constData(), std::size_t(bytes_.size()))))
        RaiseNotWritten(path, error);
}

void TextStream::Close() {
    if (!open_)
        return;
    open_ = false;
    bytes_ = QByteArray();
    position_ = 0;
    loadedFrom_.clear();
    --openStreams;
}

int TextStream::OpenCount() { return openStreams.load(); }

void TextStream::RequireOpen() const {
    if (!open_)
        Raise(kStreamClosed, QStringLiteral("Операция недоступна: поток не открыт"));
}

// Only position 0 skips the mark; position 1 or 2 is taken literally. In a single-byte charset the
// same three bytes are ordinary characters.
std::int64_t TextStream::TextStart(std::int64_t position) const {
    if (position == 0 && codec_->isUtf8() && bytes_.startsWith("\xEF\xBB\xBF"))
        return 3;
    return position;
}

// Overwrites and never inserts. Putting 8 bytes at position 4 of 10 grows the content to 12;
// putting 3 bytes at 0 of 10 keeps the last 7.
void TextStream::PutBytes(QByteArray&& bytes) {
    // The common case, a stream written once from the start, takes the
    // converted bytes over without copying them.
    const qsizetype length = bytes.size();
    if (position_ == 0 && length >= bytes_.size()) {
        bytes_ = std::move(bytes);
    } else {
        // Growing comes before copying, so running out of memory here leaves the old bytes intact.
        if (position_ + length > bytes_.size())
            bytes_.resize(qsizetype(position_ + length));
        std::memcpy(bytes_.data() + position_, bytes.constData(), std::size_t(length));
    }
    position_ += length;
}

QString TextStream::SourceText() const {
    if (loadedFrom_.empty())
        return QStringLiteral("В тексте");
    return QStringLiteral("В файле ") + Quoted(loadedFrom_);
}

}  // namespace talver
