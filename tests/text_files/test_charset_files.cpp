// LoadTextFile, SaveTextFile and RecodeFile on small fixture files: the bytes
// on disk against glibc iconv, the failures a user meets, and that a failed
// call leaves the file and its folder exactly as they were.

#include "files/text/charset_files.h"
#include "encoding/error.h"
#include "support/raised_error.h"
#include "files/text/text_stream.h"

#include "support/iconv_oracle.h"
#include "support/temp_files.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace talver;
namespace fs = std::filesystem;

namespace {

// Spelled exactly as the keys in IconvName, whose lookup respects case. A charset added here needs
// its code page there as well, or the oracle is asked for code page 0.
const QStringList kCharsets = {QStringLiteral("Windows-1251"), QStringLiteral("CP866"), QStringLiteral("KOI8-R"),
                               QStringLiteral("ISO-8859-5"), QStringLiteral("UTF-8")};

// Russian text every one of the five charsets carries, with all three kinds
// of line end.
const QString kRussian = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n"
                                        "ЁЖИК В ТУМАНЕ\nэхо\rконец");

// QHash::value gives 0 for a name that is not a key, so pass only the canonical spelling. Tests
// that try another case keep the canonical name in a column of its own for this reason.
const char* IconvName(const QString& charset) {
    static const QHash<QString, int> codePages = {{"Windows-1251", 1251}, {"CP866", 866}, {"KOI8-R", 20866},
                                                  {"ISO-8859-5", 28595}, {"UTF-8", 65001}};
    return oracle::IconvName(codePages.value(charset));
}

// The expected bytes come from iconv and not from the code under test, so an error in the
// project's own tables cannot cancel itself out. When iconv refuses the text, the fixture itself
// is wrong, and qFatal ends the whole run instead of failing one row.
std::string InCharset(const QString& text, const QString& charset) {
    const QByteArray utf8 = text.toUtf8();
    const oracle::IconvResult result = oracle::Convert("UTF-8", IconvName(charset), utf8.toStdString());
    if (!result.ok)
        qFatal("iconv cannot put the fixture text into %s", qPrintable(charset));
    return result.bytes;
}

// Decodes the path as UTF-8, which suits the ASCII names most tests use. A name in a legacy
// charset would not come through, so legacyFileName spells out what it expects for the last
// component.
QString Shown(const fs::path& path) { return QString::fromStdString(path.native()); }

enum class Call { Load, Save, Recode };


}  // namespace

// Lets Call be stored in a data column and fetched with QFETCH. The macro specialises a Qt
// template, so it has to stand at global scope, after the unnamed namespace has closed.
Q_DECLARE_METATYPE(Call)

class CharsetFilesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every data row, and cleanup after it. The descriptor count is
    // taken here, once the folder exists, as the level each row has to return to.
    void init() {
        QVERIFY(dir_.isValid());
        root_ = fixture::Root(dir_);
        descriptors_ = fixture::OpenDescriptors();
    }
    void cleanup() {
        // Both leak checks come before the deletion: a stream or descriptor that a call left open,
        // on its success path or its error path, fails the very row that leaked it.
        QCOMPARE(TextStream::OpenCount(), 0);
        QCOMPARE(fixture::OpenDescriptors(), descriptors_);
        // Adds the owner's bits back before anything is listed or deleted, so that a test may
        // strip permissions without restoring them itself.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
        for (const auto& entry : fs::directory_iterator(root_)) {
            // Deleting what is inside a folder needs write permission on that folder. The "locked"
            // folder of readOnlyFolderWrittenInPlace is left as r-x, and without this line an
            // ordinary user could not remove the file in it.
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
            fs::remove_all(entry.path());
        }
    }

    void roundTripsThroughEveryPair_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // Five by five gives 25 rows, among them the five where both charsets are the same and the
        // recoding must give back the same bytes.
        for (const QString& from : kCharsets)
            for (const QString& to : kCharsets)
                QTest::addRow("%s to %s", qPrintable(from), qPrintable(to)) << from << to;
    }
    // One file goes through all three calls, and each step is checked before the next relies on
    // it: the saved bytes against iconv, the recoded bytes against iconv, then the loaded text
    // against the original string.
    void roundTripsThroughEveryPair() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const fs::path file = root_ / "text.txt";
        QVERIFY(SaveTextFile(kRussian, from, file));
        QCOMPARE(fixture::Read(file), InCharset(kRussian, from));
        QVERIFY(RecodeFile(file, from, to));
        QCOMPARE(fixture::Read(file), InCharset(kRussian, to));
        QCOMPARE(LoadTextFile(file, to), kRussian);
        // The folder must hold this one name and nothing else, which catches a temporary file left
        // beside the target.
        QCOMPARE(fixture::Names(root_), std::vector<std::string>{"text.txt"});
    }

    void charsetNamesInAnyCase_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("utf-8") << "utf-8" << "UTF-8";
        QTest::newRow("koi8-R") << "koi8-R" << "KOI8-R";
        QTest::newRow("WINDOWS-1251") << "WINDOWS-1251" << "Windows-1251";
        QTest::newRow("cp866") << "cp866" << "CP866";
        QTest::newRow("iso-8859-5") << "iso-8859-5" << "ISO-8859-5";
    }
    void charsetNamesInAnyCase() {
        QFETCH(QString, name);
        QFETCH(QString, canonical);
        const fs::path file = root_ / "text.txt";
        // Written with the canonical name because InCharset knows no other spelling; only the
        // calls under test get the name in the odd case.
        fixture::Write(file, InCharset(kRussian, canonical));
        QCOMPARE(LoadTextFile(file, name), kRussian);
        // Source and target are the same charset, so the row tests the name in both arguments
        // while the expected bytes stay those written above.
        QVERIFY(RecodeFile(file, name, name));
        QCOMPARE(fixture::Read(file), InCharset(kRussian, canonical));
    }

    void recodeDestinations_data() {
        QTest::addColumn<QString>("output");      // "" for in place
        QTest::addColumn<bool>("outputExists");
        QTest::newRow("in place, empty output path") << "" << false;
        QTest::newRow("another path, new file") << "out.txt" << false;
        QTest::newRow("another path over a longer file") << "out.txt" << true;
    }
    void recodeDestinations() {
        QFETCH(QString, output);
        QFETCH(bool, outputExists);
        const fs::path input = root_ / "in.txt";
        const std::string original = InCharset(kRussian, "Windows-1251");
        fixture::Write(input, original);
        // The empty path is built explicitly, because root_ / "" would name the folder itself and
        // not mean "in place".
        const fs::path outputPath = output.isEmpty() ? fs::path() : root_ / output.toStdString();
        // The Windows-1251 original has one byte per character and its UTF-8 form at most two, so
        // four times the original is longer than any correct result. If the old file were
        // overwritten without being cut, a tail of x would remain.
        if (outputExists)
            fixture::Write(outputPath, std::string(4 * original.size(), 'x'));
        QVERIFY(RecodeFile(input, "Windows-1251", "UTF-8", outputPath));
        const fs::path written = output.isEmpty() ? input : outputPath;
        QCOMPARE(fixture::Read(written), InCharset(kRussian, "UTF-8"));
        if (!output.isEmpty())
            QCOMPARE(fixture::Read(input), original);
    }

    void saveReplacesOrCreates_data() {
        // The marker keeps "no file" apart from an empty string, which stands for a file that
        // exists with zero bytes.
        QTest::addColumn<std::string>("before");   // "<missing>" for no file
        QTest::newRow("new file") << std::string("<missing>");
        // The fixture text has 82 characters and so takes 82 bytes in KOI8-R; 918 of these bytes
        // would be left over if the old length survived.
        QTest::newRow("over a longer file, no tail left") << std::string(1000, 'x');
        QTest::newRow("over a shorter file") << std::string("x");
        QTest::newRow("over an empty file") << std::string();
    }
    void saveReplacesOrCreates() {
        QFETCH(std::string, before);
        const fs::path file = root_ / "saved.txt";
        if (before != "<missing>")
            fixture::Write(file, before);
        QVERIFY(SaveTextFile(kRussian, "KOI8-R", file));
        QCOMPARE(fixture::Read(file), InCharset(kRussian, "KOI8-R"));
        QCOMPARE(fixture::Names(root_), std::vector<std::string>{"saved.txt"});
    }

    // Case is the only freedom a charset name has. Close relatives and common aliases such as UTF8
    // without its hyphen or IBM866 are refused, and the message quotes the name just as the caller
    // wrote it.
    void refusedCharset_data() {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("description");
        QTest::newRow("LoadTextFile") << Call::Load << "CP1252" << "" << "Не удалось выставить кодировку 'CP1252'";
        QTest::newRow("LoadTextFile, empty name") << Call::Load << "" << "" << "Не удалось выставить кодировку ''";
        QTest::newRow("SaveTextFile") << Call::Save << "" << "UTF8" << "Не удалось выставить кодировку 'UTF8'";
        QTest::newRow("RecodeFile, source") << Call::Recode << "KOI8-U" << "UTF-8"
                                            << "Не удалось выставить исходную кодировку 'KOI8-U'";
        QTest::newRow("RecodeFile, target") << Call::Recode << "UTF-8" << "IBM866"
                                            << "Не удалось выставить конечную кодировку 'IBM866'";
        // Both names are bad here, and the expected message names only 'latin1', which fixes the
        // order of the two checks.
        QTest::newRow("RecodeFile, both: the source is met first")
            << Call::Recode << "latin1" << "ascii" << "Не удалось выставить исходную кодировку 'latin1'";
    }
    void refusedCharset() {
        QFETCH(Call, call);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, description);
        const fs::path file = root_ / "text.txt";
        const std::string original = InCharset(kRussian, "UTF-8");
        fixture::Write(file, original);
        // Failure runs the call and hands back the error it raised, if there was one. Load ignores
        // the target column and Save ignores the source column, which is why those cells are empty
        // in their rows.
        const auto error = Failure([&] {
            switch (call) {
            case Call::Load: LoadTextFile(file, source); break;
            case Call::Save: SaveTextFile(kRussian, target, file); break;
            case Call::Recode: RecodeFile(file, source, target); break;
            }
        });
        // Has to come before the comparisons: a failed QVERIFY returns from the test, so error is
        // not dereferenced when the call raised nothing.
        QVERIFY(error);
        QCOMPARE(error->number(), 3001);
        QCOMPARE(error->source(), QStringLiteral("TextStream"));
        QCOMPARE(error->description(), description);
        QCOMPARE(fixture::Read(file), original);
        QCOMPARE(fixture::Names(root_), std::vector<std::string>{"text.txt"});
    }

    void unreadableFile_data() {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("LoadTextFile, missing") << Call::Load << "missing.txt" << "нет такого файла или папки";
        QTest::newRow("RecodeFile, missing") << Call::Recode << "missing.txt" << "нет такого файла или папки";
        QTest::newRow("LoadTextFile, a folder") << Call::Load << "folder" << "по этому пути находится папка";
        QTest::newRow("RecodeFile, a folder") << Call::Recode << "folder" << "по этому пути находится папка";
        // A plain open of a FIFO for reading waits until someone opens it for writing. Nobody does
        // here, so code that opened it that way would hang the test instead of failing it.
        QTest::newRow("LoadTextFile, a FIFO, without blocking") << Call::Load << "fifo" << "это не обычный файл";
        QTest::newRow("RecodeFile, a FIFO, without blocking") << Call::Recode << "fifo" << "это не обычный файл";
        QTest::newRow("LoadTextFile, under a regular file")
            << Call::Load << "plain.txt/inner.txt" << "часть пути не является папкой";
    }
    // The folder, the FIFO and the plain file are made for every row, and the name column picks
    // one of them or a name that does not exist.
    void unreadableFile() {
        QFETCH(Call, call);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QVERIFY(fs::create_directory(root_ / "folder"));
        QCOMPARE(::mkfifo((root_ / "fifo").c_str(), 0644), 0);
        fixture::Write(root_ / "plain.txt", "plain");
        const auto before = fixture::Names(root_);
        const fs::path path = root_ / name.toStdString();
        const auto error = Failure([&] {
            if (call == Call::Load)
                LoadTextFile(path, "UTF-8");
            else
                RecodeFile(path, "UTF-8", "KOI8-R", root_ / "out.txt");
        });
        QVERIFY(error);
        QCOMPARE(error->number(), 3002);
        QCOMPARE(error->source(), QStringLiteral("TextStream"));
        QCOMPARE(error->description(),
                 QStringLiteral("Файл не доступен для чтения: '") + Shown(path) + "' (" + reason + ")");
        // The list was taken after the obstacles were made, so an equal list also shows that a
        // recoding which could not read its input did not create out.txt.
        QCOMPARE(fixture::Names(root_), before);
    }

    void unreadableByPermission() {
        // Root reads a file whatever its permission bits say, so the expected failure would not
        // come.
        if (fixture::IsRoot())
            QSKIP("running as root: permission bits do not stop root from reading");
        const fs::path file = root_ / "secret.txt";
        fixture::Write(file, "x");
        fs::permissions(file, fs::perms::none);
        const auto error = Failure([&] { LoadTextFile(file, "UTF-8"); });
        QVERIFY(error);
        QCOMPARE(error->number(), 3002);
        QCOMPARE(error->description(), "Файл не доступен для чтения: '" + Shown(file) + "' (нет прав доступа)");
    }

    void failedWriteLeavesFile_data() {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("reason");
        // Two calls by three obstacles give six rows, and saving and recoding must give the same
        // reason for the same obstacle.
        for (const Call call : {Call::Save, Call::Recode}) {
            const char* name = call == Call::Save ? "SaveTextFile" : "RecodeFile";
            QTest::addRow("%s, target is a folder", name) << call << "folder" << "по этому пути находится папка";
            QTest::addRow("%s, path under a regular file", name)
                << call << "under file" << "часть пути не является папкой";
            QTest::addRow("%s, read-only target", name) << call << "read-only file" << "нет прав доступа";
        }
    }
    void failedWriteLeavesFile() {
        QFETCH(Call, call);
        QFETCH(QString, obstacle);
        QFETCH(QString, reason);
        // A file without a write bit is refused to root as well.
        const fs::path input = root_ / "in.txt";
        // The text is valid CP866 and every character of it exists in UTF-8, so reading and
        // converting succeed and only the write can fail. That is what makes the expected number
        // 3004 and not 3002, 3005 or 3006.
        const std::string original = InCharset(kRussian, "CP866");
        fixture::Write(input, original);
        fs::path target = root_ / "target";
        fs::path watched = root_;
        if (obstacle == "folder") {
            QVERIFY(fs::create_directory(target));
        } else if (obstacle == "under file") {
            fixture::Write(target, original);
            // From here on target names something below a regular file, so the path can neither be
            // opened nor created.
            target /= "inner.txt";
        } else {
            fixture::Write(target, original);
            fs::permissions(target, fs::perms::owner_read);
        }
        const auto before = fixture::Names(watched);
        const auto error = Failure([&] {
            if (call == Call::Save)
                SaveTextFile(kRussian, "UTF-8", target);
            else
                RecodeFile(input, "CP866", "UTF-8", target);
        });
        QVERIFY(error);
        QCOMPARE(error->number(), 3004);
        QCOMPARE(error->source(), QStringLiteral("TextStream"));
        QCOMPARE(error->description(),
                 "Не удалось записать файл '" + Shown(target) + "': " + reason + "; файл на диске не изменён");
        QCOMPARE(fixture::Names(watched), before);
        QCOMPARE(fixture::Read(input), original);
        // Only in the read-only case does target name a file whose bytes can be read back and
        // compared.
        if (obstacle != "folder" && obstacle != "under file")
            QCOMPARE(fixture::Read(target), original);
    }

    // A folder the user may not write to takes no temporary file: the file
    // there is written in place, after a copy of its old bytes went into
    // the state folder, and that copy is gone once the new bytes are on
    // disk.  (Root writes into the folder whatever its bits say; the result
    // is the same.)
    void readOnlyFolderWrittenInPlace_data() {
        QTest::addColumn<Call>("call");
        QTest::newRow("SaveTextFile") << Call::Save;
        QTest::newRow("RecodeFile") << Call::Recode;
    }
    void readOnlyFolderWrittenInPlace() {
        QFETCH(Call, call);
        // A state folder of its own keeps the recovery copy away from the real user's state and
        // lets the test look at exactly what this one call left there.
        QTemporaryDir state;
        QVERIFY(state.isValid());
        const QByteArray savedState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
        const fs::path input = root_ / "in.txt";
        fixture::Write(input, InCharset(kRussian, "CP866"));
        const fs::path locked = root_ / "locked";
        QVERIFY(fs::create_directory(locked));
        const fs::path target = locked / "target";
        // The old bytes are KOI8-R and the new ones UTF-8, so the target really has to be
        // rewritten, and to a greater length.
        fixture::Write(target, InCharset(kRussian, "KOI8-R"));
        // Without the write bit no entry can be added to or renamed in the folder, while the file
        // inside keeps its own write permission. That leaves an ordinary user only the rewrite in
        // place.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        const auto error = Failure([&] {
            if (call == Call::Save)
                SaveTextFile(kRussian, "UTF-8", target);
            else
                RecodeFile(input, "CP866", "UTF-8", target);
        });
        // Put back before the outcome is checked, because a failing check returns at once and
        // would leave later tests pointing at a state folder that no longer exists.
        qputenv("XDG_STATE_HOME", savedState);
        QVERIFY2(!error, error ? qPrintable(error->description()) : "");
        QCOMPARE(fixture::Names(locked), std::vector<std::string>{"target"});
        QCOMPARE(fixture::Read(target), kRussian.toStdString());
        QCOMPARE(fixture::Names(fixture::Root(state) / "talver" / "recovery"), std::vector<std::string>{});
    }

    void recodeRefusesLoss_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("detail");  // after "В файле 'PATH' "
        // The six Cyrillic letters take two bytes each and the space one, so the bad byte is at
        // offset 6 * 2 + 1 = 13. 0xC3 opens a two-byte sequence, and "(" cannot continue it.
        QTest::newRow("invalid UTF-8 source") << "UTF-8" << "Windows-1251" << std::string("Привет \xC3( мир") << 3005
                                              << "байт 0xC3 по смещению 13 недопустим в кодировке 'UTF-8'";
        // Two letters of two bytes put the lone lead byte at offset 4. The end of the file must
        // count as an error too, not as a wait for more input.
        QTest::newRow("UTF-8 truncated at the end") << "UTF-8" << "KOI8-R" << std::string("ёж\xD0") << 3005
                                                    << "байт 0xD0 по смещению 4 недопустим в кодировке 'UTF-8'";
        QTest::newRow("invalid UTF-8 into UTF-8 as well") << "UTF-8" << "UTF-8" << std::string("ok \xFF") << 3005
                                                          << "байт 0xFF по смещению 3 недопустим в кодировке 'UTF-8'";
        // The input is valid here but the target has no such character, hence 3006 where malformed
        // input gives 3005. The offset counts source bytes: five letters and a space come before
        // the sign.
        QTest::newRow("№ from Windows-1251 into KOI8-R")
            << "Windows-1251" << "KOI8-R" << std::string("\xCD\xEE\xEC\xE5\xF0 \xB9 5") << 3006
            << "символ «№» (U+2116) по смещению 6 нельзя записать в кодировке 'KOI8-R'";
        QTest::newRow("« from UTF-8 into KOI8-R") << "UTF-8" << "KOI8-R" << std::string("ab \xC2\xAB") << 3006
                                                  << "символ ««» (U+00AB) по смещению 3 нельзя записать в кодировке "
                                                     "'KOI8-R'";
        // The mark takes offsets 0 to 2. It is not part of the text, yet the offset reported is
        // the place in the file, so the euro sign is at 3.
        QTest::newRow("after a byte-order mark, offsets count it") << "UTF-8" << "CP866"
                                                                   << std::string("\xEF\xBB\xBF\xE2\x82\xAC") << 3006
                                                                   << "символ «€» (U+20AC) по смещению 3 нельзя "
                                                                      "записать в кодировке 'CP866'";
    }
    void recodeRefusesLoss() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(std::string, bytes);
        QFETCH(int, number);
        QFETCH(QString, detail);
        const fs::path file = root_ / "text.txt";
        fixture::Write(file, bytes);
        const auto error = Failure([&] { RecodeFile(file, from, to); });
        QVERIFY(error);
        QCOMPARE(error->number(), number);
        QCOMPARE(error->source(), QStringLiteral("TextStream"));
        QCOMPARE(error->description(), "В файле '" + Shown(file) + "' " + detail);
        QCOMPARE(fixture::Read(file), bytes);
        QCOMPARE(fixture::Names(root_), std::vector<std::string>{"text.txt"});
    }

    void saveRefusesLoss_data() {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("description");
        // Positions count from 0 in the string, not in encoded bytes: five letters and a space put
        // the sign at 6, whereas in UTF-8 it would start at byte 11.
        QTest::newRow("№ into KOI8-R") << "KOI8-R" << "Заказ №5"
                                       << "Текст не записан: символ «№» (U+2116) в позиции 6 нельзя записать в "
                                          "кодировке 'KOI8-R'";
        // The surrogate is appended as a QChar because it is not a character that a literal could
        // spell. Even UTF-8 refuses it, with the same number as a character the charset lacks.
        QTest::newRow("lone surrogate into UTF-8") << "UTF-8" << QStringLiteral("ab") + QChar(0xD800) + "c"
                                                   << "Текст не записан: одиночный суррогат U+D800 в позиции 2 нельзя "
                                                      "записать в кодировке 'UTF-8'";
        QTest::newRow("Latin ä into Windows-1251") << "Windows-1251" << "Bär"
                                                   << "Текст не записан: символ «ä» (U+00E4) в позиции 1 нельзя "
                                                      "записать в кодировке 'Windows-1251'";
    }
    void saveRefusesLoss() {
        QFETCH(QString, charset);
        QFETCH(QString, text);
        QFETCH(QString, description);
        const fs::path file = root_ / "kept.txt";
        fixture::Write(file, "old content\n");
        const auto error = Failure([&] { SaveTextFile(text, charset, file); });
        QVERIFY(error);
        QCOMPARE(error->number(), 3006);
        QCOMPARE(error->description(), description);
        QCOMPARE(fixture::Read(file), std::string("old content\n"));
        QCOMPARE(fixture::Names(root_), std::vector<std::string>{"kept.txt"});
    }

    // Loading replaces what it cannot decode with U+FFFD and raises nothing, while RecodeFile
    // refuses such bytes, as recodeRefusesLoss shows, since it would write the loss to disk.
    void loadIsLenient_data() {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<QString>("text");
        // The literal is split because a hex escape takes every hex digit that follows, and "b" is
        // one: "\xFFb" would be a single escape too large for a char.
        QTest::newRow("invalid byte") << std::string("a\xFF" "b") << QStringLiteral("a\uFFFDb");
        QTest::newRow("truncated sequence at the end") << std::string("ё\xD1") << QStringLiteral("ё\uFFFD");
    }
    void loadIsLenient() {
        QFETCH(std::string, bytes);
        QFETCH(QString, text);
        const fs::path file = root_ / "text.txt";
        fixture::Write(file, bytes);
        QCOMPARE(LoadTextFile(file, "UTF-8"), text);
    }

    void byteRules_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<std::string>("before");
        QTest::addColumn<std::string>("after");
        QTest::addColumn<QString>("loaded");  // LoadTextFile(before, from)
        QTest::newRow("UTF-8 byte-order mark skipped, none written")
            << "UTF-8" << "Windows-1251" << std::string("\xEF\xBB\xBF\xD0\xAF") << std::string("\xDF") << "Я";
        QTest::newRow("UTF-8 to UTF-8 keeps the byte-order mark")
            << "UTF-8" << "UTF-8" << std::string("\xEF\xBB\xBFok") << std::string("\xEF\xBB\xBFok") << "ok";
        // Only the first three bytes are the mark. The second group is text, so loading drops one
        // and keeps the other as U+FEFF, and recoding must not merge the two.
        QTest::newRow("text that begins with U+FEFF keeps it after its mark")
            << "UTF-8" << "UTF-8" << std::string("\xEF\xBB\xBF\xEF\xBB\xBF\xD0\xAF")
            << std::string("\xEF\xBB\xBF\xEF\xBB\xBF\xD0\xAF") << QStringLiteral("\uFEFFЯ");
        QTest::newRow("Windows-1251 to UTF-8 writes no mark")
            << "Windows-1251" << "UTF-8" << std::string("\xDF") << std::string("\xD0\xAF") << "Я";
        QTest::newRow("only a byte-order mark") << "UTF-8" << "KOI8-R" << std::string("\xEF\xBB\xBF") << std::string()
                                                << "";
        // The mark has a meaning only when the source is UTF-8; in Windows-1251 the bytes EF, BB
        // and BF are three ordinary characters.
        QTest::newRow("the same bytes in Windows-1251 are text")
            << "Windows-1251" << "UTF-8" << std::string("\xEF\xBB\xBF") << std::string("п»ї") << "п»ї";
        QTest::newRow("a mark after the start is a character") << "UTF-8" << "UTF-8" << std::string("a\xEF\xBB\xBF")
                                                               << std::string("a\xEF\xBB\xBF") << QStringLiteral("a\uFEFF");
        QTest::newRow("line ends kept byte for byte")
            << "Windows-1251" << "UTF-8" << std::string("\xE0\r\n\xE1\n\r\n\r\r\xE2")
            << std::string("а\r\nб\n\r\n\r\rв") << "а\r\nб\n\r\n\r\rв";
        // The length is given because the first byte is NUL: without it the string would be built
        // as a C string and come out empty.
        QTest::newRow("NUL and control bytes pass") << "KOI8-R" << "CP866" << std::string("\x00\x1A\x7F", 3)
                                                    << std::string("\x00\x1A\x7F", 3) << QString::fromLatin1("\x00\x1A\x7F", 3);
        QTest::newRow("empty file") << "CP866" << "UTF-8" << std::string() << std::string() << "";
    }
    void byteRules() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(std::string, before);
        QFETCH(std::string, after);
        QFETCH(QString, loaded);
        const fs::path file = root_ / "text.txt";
        fixture::Write(file, before);
        // Loading comes first because the recoding below overwrites the file in place; the check
        // between them shows that loading alone did not alter the bytes.
        QCOMPARE(LoadTextFile(file, from), loaded);
        QCOMPARE(fixture::Read(file), before);
        QVERIFY(RecodeFile(file, from, to));
        QCOMPARE(fixture::Read(file), after);
    }

    void loadLeavesFileUntouched() {
        const fs::path file = root_ / "text.txt";
        fixture::Write(file, InCharset(kRussian, "UTF-8"));
        ::chmod(file.c_str(), 0640);
        struct stat before;
        QCOMPARE(::stat(file.c_str(), &before), 0);
        QCOMPARE(LoadTextFile(file, "UTF-8"), kRussian);
        struct stat after;
        QCOMPARE(::stat(file.c_str(), &after), 0);
        // Equal bytes would not reveal a rewrite with the same content. A new file in the old
        // one's place would show in the inode, and a write in place in the modification time.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        // The test runs within moments, so a rewrite could fall in the same second; the
        // nanoseconds tell the two apart. The access time is not compared, since reading may
        // change it.
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QCOMPARE(fixture::Read(file), InCharset(kRussian, "UTF-8"));
    }

    void legacyFileName_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Windows-1251 name") << std::string("\xCF\xF0\xE8\xE2\xE5\xF2.txt") << "Привет.txt";
        // The bytes F0 D2 C9 are "При" in KOI8-R but "рТЙ" in Windows-1251. A name that is not
        // valid UTF-8 is shown as Windows-1251 whatever it was written in, so only the message is
        // affected, not the file found.
        QTest::newRow("KOI8-R name, read as Windows-1251") << std::string("\xF0\xD2\xC9.txt") << "рТЙ.txt";
    }
    void legacyFileName() {
        QFETCH(std::string, name);
        QFETCH(QString, shown);
        const fs::path file = root_ / name;
        fixture::Write(file, InCharset(kRussian, "KOI8-R"));
        QVERIFY(RecodeFile(file, "KOI8-R", "UTF-8"));
        QCOMPARE(fixture::Read(file), InCharset(kRussian, "UTF-8"));
        QCOMPARE(LoadTextFile(file, "UTF-8"), kRussian);
        QCOMPARE(fixture::Names(root_), std::vector<std::string>{name});
        // The .bak file was never made, so the call fails and its message has to display the
        // legacy name. The name on disk was checked just before and must keep its original bytes.
        const auto error = Failure([&] { LoadTextFile(root_ / (name + ".bak"), "UTF-8"); });
        QVERIFY(error);
        QCOMPARE(error->description(), "Файл не доступен для чтения: '" + Shown(root_) + "/" + shown +
                                           ".bak' (нет такого файла или папки)");
    }

private:
    // One folder serves all rows of the run, which is why cleanup has to empty it each time.
    QTemporaryDir dir_;
    fs::path root_;
    int descriptors_ = 0;
};

QTEST_GUILESS_MAIN(CharsetFilesTest)
#include "test_charset_files.moc"
