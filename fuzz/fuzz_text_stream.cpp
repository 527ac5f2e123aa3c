// The text stream driven by the input: charsets, text written and read,
// copies between streams, saves over files in a scratch folder and loads
// back.  Each stream is shadowed by a plain model of its bytes and position;
// every call must agree with it, a refused call must leave the stream, and a
// refused save the file on disk, exactly as they were, and nothing may crash
// or leak.

#include "require.h"
#include "encoding/codec.h"
#include "encoding/error.h"
#include "files/text/text_stream.h"

#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

using namespace talver;
namespace fs = std::filesystem;

namespace {

// SetCharset may refuse a name, which rolls the model back, but a name it takes must be one that
// CodecForCharset finds.
const char* const kCharsets[] = {"Windows-1251", "cp866", "KOI8-R", "iso-8859-5", "utf-8",
                                 "UTF8",         "",      "latin1", "Utf-8",      "CP1251"};

// The characters text is written from: ASCII, Cyrillic in and out of each
// table, signs only some tables have, a character beyond the BMP and lone
// surrogates.
const char16_t kLetters[] = {u'a', u'Z', u' ', u'\n', u'\r', 0x0416, 0x0436, 0x0401, 0x0451, 0x0404, 0x0490,
                             0x2116, 0x20AC, 0x00A0, 0x2500, 0x00B0, 0xFEFF, 0xFFFD, 0xD83D, 0xDE00, 0xDC00};

// Reading past the end gives zeros instead of failing, so an operation cut short still runs, with
// zero arguments; done() then ends the loop.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool done() const { return at >= size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

QByteArray Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return QByteArray(s.data(), qsizetype(s.size()));
}

// Follows symbolic links, so a link to a regular file gives that file's bytes. The type is tested
// before opening because opening a FIFO for reading would block without a writer; missing files,
// folders and FIFOs all give nullopt.
std::optional<QByteArray> FileBytes(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    return Slurp(path);
}

// Counts the names directly inside the folder, enough to notice a temporary file left there by a
// refused save.
std::size_t Entries(const fs::path& folder) {
    std::size_t count = 0;
    for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it)
        ++count;
    return count;
}

// One scratch folder for the whole run, emptied for each input.
const fs::path& Scratch() {
    // Runs once per process; mkdtemp writes the final name over the X's in place, so it needs the
    // string's own writable buffer.
    static const fs::path folder = [] {
        std::string name = (fs::temp_directory_path() / "fuzz_text_stream.XXXXXX").string();
        Require(::mkdtemp(name.data()) != nullptr, "cannot make a scratch folder");
        return fs::path(name);
    }();
    return folder;
}

// What a stream should hold after the calls so far. The position stays within 0 and bytes.size();
// Open and Close reset the bytes and position but keep the codec.
struct Model {
    bool open = false;
    const Codec* codec = &HostAnsiCodec();
    QByteArray bytes;
    std::int64_t position = 0;

    // A byte order mark is skipped only from position 0 and only under UTF-8, and it still counts
    // in size and position: with the mark and one letter, reading starts at 3 and ends at 4.
    std::int64_t TextStart() const {
        return position == 0 && codec->isUtf8() && bytes.startsWith("\xEF\xBB\xBF") ? 3 : position;
    }
    // Overwrites from the position and grows the array only when the piece runs past the end. Four
    // bytes at position 2 of ten leave the size at 10 and the position at 6; at position 8 they
    // make both 12.
    void Put(const QByteArray& piece) {
        if (position + piece.size() > bytes.size())
            bytes.resize(qsizetype(position + piece.size()));
        // The iterator is taken after the resize, which may move the array's memory.
        std::copy(piece.begin(), piece.end(), bytes.begin() + position);
        position += piece.size();
    }
};

// A refusal for a character names it, in guillemets unless it is a lone
// surrogate, and by its code point.
void RequireNamed(const Error& error, char32_t c) {
    // Pads to at least four digits, so 0x416 must appear as U+0416, while longer code points keep
    // all their digits.
    QString named = QStringLiteral("U+") + QString::number(std::uint32_t(c), 16).toUpper().rightJustified(4, u'0');
    if (c < 0xD800 || c > 0xDFFF)
        Require(error.description().contains(QStringLiteral("«") + QStringView(QChar::fromUcs4(c)).toString() +
                                             QStringLiteral("»")),
                "a refusal does not show the character it refuses");
    Require(error.description().contains(named), "a refusal does not name the code point it refuses");
}

void CheckAgainst(const TextStream& stream, const Model& model) {
    Require(stream.IsOpen() == model.open, "open state differs from the model");
    // A closed stream is not asked for its size or position.
    if (!model.open)
        return;
    Require(stream.Size() == model.bytes.size(), "size differs from the model");
    Require(stream.Position() == model.position, "position differs from the model");
}

void RunOne(Input& in) {
    const fs::path& dir = Scratch();
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it)
        fs::remove_all(it->path(), ec);
    {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the first operation. They are not well-formed UTF-8, which lets a loaded file bring
        // malformed text to reads and copies.
        std::ofstream(dir / "a", std::ios::binary) << "old \xC6\xE8\xF2\xFC";
        fs::create_directory(dir / "folder");
        ::mkfifo((dir / "fifo").c_str(), 0600);
        // The relative target resolves inside the scratch folder, so a save through this link must
        // change "a". The folder "missing" is not made here, so the dangling link leads to a place
        // without a parent folder.
        fs::create_symlink("a", dir / "link", ec);
        fs::create_symlink("missing/d", dir / "dangling", ec);
    }
    const fs::path paths[] = {dir / "a",    dir / "b",    dir / "folder",  dir / "fifo", dir / "missing" / "c",
                              dir / "link", dir / "dangling"};
    // Must equal the number of paths above, as it bounds the index drawn from the input.
    constexpr int kPaths = 7;

    TextStream streams[2];
    Model models[2];
    while (!in.done()) {
        // Bit 0 picks the stream and the remaining bits, modulo nine, the operation: 11 is stream
        // 1 and case 5, a copy from stream 1 into stream 0.
        const std::uint8_t op = in.next();
        const int s = op & 1;
        TextStream& stream = streams[s];
        Model& model = models[s];
        // The state to return to if the call is refused.
        const Model before = model;
        try {
            switch ((op >> 1) % 9) {
            case 0:
                // Here as in the other cases the stream is called before its model changes, so a
                // thrown Error skips the update.
                stream.Open();
                Require(!before.open, "Open of an open stream went through");
                model.open = true;
                model.bytes.clear();
                model.position = 0;
                break;
            case 1:
                stream.Close();
                model.open = false;
                model.bytes.clear();
                model.position = 0;
                break;
            case 2: {
                const char* name = kCharsets[in.next() % std::size(kCharsets)];
                stream.SetCharset(QString::fromLatin1(name));
                const Codec* codec = CodecForCharset(QString::fromLatin1(name));
                Require(codec != nullptr, "an unknown charset was taken");
                model.codec = codec;
                break;
            }
            case 3: {
                QString text;
                // Up to 15 units are drawn one by one, so the two halves of a surrogate pair may
                // meet or stand alone.
                for (std::uint8_t n = in.next() % 16; n > 0; --n)
                    text.append(QChar(kLetters[in.next() % std::size(kLetters)]));
                QByteArray encoded;
                const ConversionResult expected = Encode(*model.codec, text, encoded, ErrorPolicy::Strict);
                try {
                    stream.WriteText(text, WriteOption::Chars);
                } catch (const Error& error) {
                    // Only a refusal over a character is held against the strict encoding; other
                    // failures, such as those of a closed stream, go on to the outer handler,
                    // which checks their source and number.
                    if (error.number() == kUnmappableCharacter) {
                        Require(!expected.ok(), "text refused that the charset can carry");
                        RequireNamed(error, expected.character);
                    }
                    throw;
                }
                Require(expected.ok(), "text written that the charset cannot carry");
                model.Put(encoded);
                break;
            }
            case 4: {
                const QString text = stream.ReadText(TextStream::kAll);
                const std::int64_t start = model.TextStart();
                QString expected;
                // Reading uses Replace where writing uses Strict: malformed bytes must come out as
                // replacements, not as a refusal.
                Decode(*model.codec,
                       std::string_view(model.bytes.constData() + start, std::size_t(model.bytes.size() - start)),
                       expected, ErrorPolicy::Replace);
                Require(text == expected, "text read differs from the bytes decoded");
                model.position = model.bytes.size();
                break;
            }
            case 5: {
                TextStream& target = streams[1 - s];
                Model& targetModel = models[1 - s];
                const Model targetBefore = targetModel;
                const std::int64_t start = model.TextStart();
                QByteArray converted;
                const ConversionResult expected = Transcode(
                    *model.codec, *targetModel.codec,
                    std::string_view(model.bytes.constData() + start, std::size_t(model.bytes.size() - start)),
                    converted, ErrorPolicy::Strict);
                try {
                    stream.CopyTo(target, TextStream::kAll);
                } catch (const Error& error) {
                    // The target is checked here because the outer handler and the check after it
                    // look at the source stream only. Its model has not been touched yet, so it
                    // needs no rollback.
                    CheckAgainst(target, targetBefore);
                    if (error.number() == kUnmappableCharacter)
                        RequireNamed(error, expected.character);
                    throw;
                }
                // Strict conversion of everything from the source's start must have succeeded; the
                // target then takes the bytes at its own position, in its own charset.
                Require(expected.ok(), "a copy went through that strict conversion refuses");
                targetModel.Put(converted);
                model.position = model.bytes.size();
                CheckAgainst(target, targetModel);
                break;
            }
            case 6: {
                // Gives -8 to 247, so both ends are tried: byte 3 asks for -5, which must be
                // refused, and byte 8 asks for 0.
                const std::int64_t position = std::int64_t(in.next()) - 8;
                stream.SetPosition(position);
                Require(position >= 0 && position <= model.bytes.size(), "a position outside the bytes was taken");
                model.position = position;
                break;
            }
            case 7: {
                const fs::path& path = paths[in.next() % kPaths];
                // Taken before the save, to compare the file and the folder's entry count after a
                // refusal.
                const std::optional<QByteArray> old = FileBytes(path);
                const std::size_t entries = Entries(dir);
                try {
                    stream.SaveToFile(path, SaveOption::CreateOverWrite);
                } catch (const Error&) {
                    Require(FileBytes(path) == old, "a refused save changed the file");
                    Require(Entries(dir) == entries, "a refused save left a file behind");
                    throw;
                }
                // Reads through links, so a save to "link" is checked in "a". A folder or FIFO
                // gives nullopt, which equals no byte array, so a save reported as done there
                // fails.
                Require(FileBytes(path) == model.bytes, "the saved file differs from the stream's bytes");
                Require(fs::is_symlink(dir / "link") && fs::is_symlink(dir / "dangling"),
                        "a save replaced a symbolic link instead of the file it leads to");
                break;
            }
            case 8: {
                const fs::path& path = paths[in.next() % kPaths];
                stream.LoadFromFile(path);
                // Read independently of the stream; nullopt means the path is no regular file, so
                // the load should have been refused.
                const std::optional<QByteArray> content = FileBytes(path);
                Require(content.has_value(), "something that is not a regular file was loaded");
                model.bytes = *content;
                model.position = 0;
                break;
            }
            }
        } catch (const Error& error) {
            Require(error.source() == QStringView(kTextStreamSource), "a failure from another source");
            // The range test counts on the stream's error numbers lying in one run between these
            // two constants.
            Require(error.number() >= kCharsetRefused && error.number() <= kStreamAlreadyOpen,
                    "a failure number the stream does not define");
            Require(!error.description().isEmpty(), "a failure without a description");
            model = before;
        }
        // Runs after refused calls too, against the restored model. It compares open state, size
        // and position; a difference in the bytes themselves shows in a later read, copy or save.
        CheckAgainst(stream, model);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    RunOne(in);
    // Both streams are locals of RunOne and are destroyed when it returns, so the count of open
    // ones must be back at zero even if the input left them open.
    Require(TextStream::OpenCount() == 0, "streams left open after they were destroyed");
    return 0;
}
