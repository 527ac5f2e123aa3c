// The text stream on its own: the operations the file functions rely on, in
// the order they use them, and what each refuses.

#include "encoding/error.h"
#include "files/text/text_stream.h"

#include "support/temp_files.h"

#include <QTest>

#include <functional>

using namespace talver;
namespace fs = std::filesystem;

namespace {

// Returns 0 when the call throws no Error, the plain number when the stream itself raised it, and
// the negated number when another source did. A row that expects kBadArgument therefore fails if
// the same number comes from elsewhere, because the sign differs. Exceptions of other types pass
// through to the test runner.
int FailureNumber(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& error) {
        return error.source() == QStringLiteral("TextStream") ? error.number() : -error.number();
    }
    return 0;
}

using StreamStep = std::function<void(TextStream&, TextStream&)>;

}  // namespace

// addColumn and QFETCH carry the step through Qt's meta-type system, which has to know the type.
// The macro specialises a Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(StreamStep)

class TextStreamTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row; if the check
    // fails, that test is not run.
    void init() {
        QVERIFY(dir_.isValid());
        root_ = fixture::Root(dir_);
    }

    void refusals_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<StreamStep>("step");
        QTest::addColumn<int>("number");
        // Built from dir_ and not from root_, because Qt Test calls a _data function before init
        // has set root_ for its rows.
        const fs::path file = fixture::Root(dir_) / "any.txt";
        const auto row = [](const char* name, bool open, StreamStep step, int number) {
            // The values have to follow the order of the addColumn calls above: open, step,
            // number.
            QTest::newRow(name) << open << step << number;
        };
        // The file is not created first, so kStreamClosed shows that the stream's state is checked
        // before the disk.
        row("LoadFromFile on a stream never opened", false, [file](TextStream& s, TextStream&) { s.LoadFromFile(file); },
            kStreamClosed);
        row("ReadText on a stream never opened", false, [](TextStream& s, TextStream&) { s.ReadText(TextStream::kAll); },
            kStreamClosed);
        row("WriteText on a closed stream", true, [](TextStream& s, TextStream&) { s.Close(); s.WriteText("x", WriteOption::Chars); },
            kStreamClosed);
        row("SaveToFile on a closed stream", true,
            [file](TextStream& s, TextStream&) { s.Close(); s.SaveToFile(file, SaveOption::CreateOverWrite); }, kStreamClosed);
        // The open flag opens both streams, and the step closes just the target, so the refusal
        // can come from the target's state alone.
        row("CopyTo into a stream not open", true, [](TextStream& s, TextStream& t) { t.Close(); s.CopyTo(t, -1); },
            kStreamClosed);
        // Zero is a valid position on an open stream, which leaves the closed state as the sole
        // reason to refuse.
        row("Position on a stream never opened", false, [](TextStream& s, TextStream&) { s.SetPosition(0); },
            kStreamClosed);
        row("Mode after Open", true, [](TextStream& s, TextStream&) { s.SetMode(StreamMode::ReadWrite); }, kStreamAlreadyOpen);
        row("Open twice", true, [](TextStream& s, TextStream&) { s.Open(); }, kStreamAlreadyOpen);
        // Tried on a stream not yet open: after Open the mode is refused with kStreamAlreadyOpen,
        // which would hide the range check.
        row("Mode out of range", false, [](TextStream& s, TextStream&) { s.SetMode(StreamMode(4)); }, kBadArgument);
        row("Position before the start", true, [](TextStream& s, TextStream&) { s.SetPosition(-1); }, kBadArgument);
        // "ab" gives a size of 2, so 3 is the first position refused; position 2, right at the
        // end, is accepted in writeAtPosition.
        row("Position past the end", true,
            [](TextStream& s, TextStream&) { s.WriteText("ab", WriteOption::Chars); s.SetPosition(3); }, kBadArgument);
        row("ReadText of a count", true, [](TextStream& s, TextStream&) { s.ReadText(5); }, kBadArgument);
        row("WriteText with a line separator", true, [](TextStream& s, TextStream&) { s.WriteText("x", WriteOption(1)); },
            kBadArgument);
        row("SaveToFile without overwrite", true, [file](TextStream& s, TextStream&) { s.SaveToFile(file, SaveOption(1)); },
            kBadArgument);
        // The number must be that of the refused name, not kStreamClosed: SetCharset judges the
        // name without asking for an open stream.
        row("Charset name unknown, even on a closed stream", false,
            [](TextStream& s, TextStream&) { s.SetCharset("UTF-16"); }, kCharsetRefused);
        // The one row that expects success: closing a stream that is not open does nothing and
        // throws nothing.
        row("Close on a stream never opened", false, [](TextStream& s, TextStream&) { s.Close(); }, 0);
    }
    void refusals() {
        QFETCH(bool, open);
        QFETCH(StreamStep, step);
        QFETCH(int, number);
        {
            // The inner block destroys both streams before OpenCount is read below.
            TextStream stream;
            TextStream other;
            if (open) {
                stream.Open();
                other.Open();
            }
            QCOMPARE(FailureNumber([&] { step(stream, other); }), number);
        }
        // Holds for rows that leave the streams open, so destruction must close them, and for rows
        // that closed one already, so it must not be counted down twice.
        QCOMPARE(TextStream::OpenCount(), 0);
    }

    void copyStartsWhereLoadingLeft() {
        // Six Cyrillic letters in Windows-1251 and a CR LF: eight characters in eight bytes.
        fixture::Write(root_ / "in.txt", "\xCF\xF0\xE8\xE2\xE5\xF2\r\n");
        TextStream source;
        source.Open();
        source.SetCharset("Windows-1251");
        source.LoadFromFile(root_ / "in.txt");
        // CopyTo reads from the current position, so loading has to leave it at 0 for the whole
        // text to be copied.
        QCOMPARE(source.Position(), 0);
        TextStream target;
        target.Open();
        target.SetCharset("KOI8-R");
        source.CopyTo(target, TextStream::kAll);
        QCOMPARE(source.Position(), source.Size());
        // The target moves on by what was written to it: six letters and the two characters of the
        // line break.
        QCOMPARE(target.Position(), 8);
        // Saved whatever the position: the whole content.
        target.SaveToFile(root_ / "out.txt", SaveOption::CreateOverWrite);
        // The same letters in KOI8-R: the first goes from 0xCF to 0xF0, while CR LF passes through
        // unchanged and is not doubled.
        QCOMPARE(fixture::Read(root_ / "out.txt"), std::string("\xF0\xD2\xC9\xD7\xC5\xD4\r\n"));
        // The count covers all open streams of the process, here source and target.
        QCOMPARE(TextStream::OpenCount(), 2);
        source.Close();
        QCOMPARE(TextStream::OpenCount(), 1);
    }

    void writeAtPosition_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("whole");
        // Position 1 lies after the first letter, so "Ж" replaces "б" and "вг" stays: writing
        // neither inserts nor truncates.
        QTest::newRow("over the middle, the tail kept") << "абвг" << 1 << "Ж" << "аЖвг";
        // The first new letter replaces "б" and the other two extend the content from 2 to 4
        // characters.
        QTest::newRow("past the end, grown") << "аб" << 1 << "ЖЗИ" << "аЖЗИ";
        QTest::newRow("from the start, longer") << "аб" << 0 << "ЖЗИ" << "ЖЗИ";
        QTest::newRow("at the end, appended") << "аб" << 2 << "в" << "абв";
    }
    void writeAtPosition() {
        QFETCH(QString, first);
        QFETCH(int, position);
        QFETCH(QString, second);
        QFETCH(QString, whole);
        TextStream stream;
        stream.Open();
        // CP866 stores each of these letters in one byte, so positions and character counts can be
        // added together.
        stream.SetCharset("CP866");
        stream.WriteText(first, WriteOption::Chars);
        stream.SetPosition(position);
        stream.WriteText(second, WriteOption::Chars);
        // Writing three letters at position 1 leaves the position at 4, just behind the last one.
        QCOMPARE(stream.Position(), position + second.size());
        // ReadText starts at the current position; without going back it would miss what was just
        // written.
        stream.SetPosition(0);
        QCOMPARE(stream.ReadText(TextStream::kAll), whole);
    }

    // A character the target charset lacks must fail the whole operation, with content and
    // positions left as they were, both for a direct write and for a copy.
    void failedWritesChangeNothing() {
        TextStream stream;
        stream.Open();
        stream.SetCharset("KOI8-R");
        stream.WriteText("до", WriteOption::Chars);
        QCOMPARE(FailureNumber([&] { stream.WriteText("№", WriteOption::Chars); }), kUnmappableCharacter);
        QCOMPARE(stream.Position(), 2);
        TextStream source;
        source.Open();
        source.SetCharset("Windows-1251");
        // The "a" exists in KOI8-R and "«" does not. A copy that wrote as it converted would leave
        // a stray "a" behind "до" before failing.
        source.WriteText("a«b", WriteOption::Chars);
        source.SetPosition(0);
        QCOMPARE(FailureNumber([&] { source.CopyTo(stream, TextStream::kAll); }), kUnmappableCharacter);
        // The source stays where it was too, so a failed copy does not use up its text.
        QCOMPARE(source.Position(), 0);
        stream.SetPosition(0);
        QCOMPARE(stream.ReadText(TextStream::kAll), QStringLiteral("до"));
    }

    void charsetChangesTheReading() {
        TextStream stream;
        stream.Open();
        stream.SetCharset("KOI8-R");
        stream.WriteText("Щи", WriteOption::Chars);
        // Changing the charset on a stream with content leaves its bytes alone; they are decoded
        // anew when read.
        stream.SetCharset("ISO-8859-5");
        stream.SetPosition(0);
        // KOI8-R 0xFD 0xC9 read as ISO-8859-5.
        QCOMPARE(stream.ReadText(TextStream::kAll), QStringLiteral("§Щ"));
    }

private:
    // Shared by all tests of the object and removed with it.
    QTemporaryDir dir_;
    fs::path root_;
};

// The stream needs no window system, so the tests run under a plain core application without a
// display.
QTEST_GUILESS_MAIN(TextStreamTest)
#include "test_text_stream.moc"
