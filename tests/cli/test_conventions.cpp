// What users of iconv and GNU recode expect of the command line, run as a
// process: iconv's options and names, transliteration checked against
// iconv's own, line ends and the byte-order mark, recode's masks, detect's
// machine-readable formats, and GNU's option habits.

#include "encoding/encodings.h"
#include "encoding/transliteration.h"
#include "encoding/transliteration_data.h"
#include "support/iconv_oracle.h"
#include "support/process.h"
#include "support/temp_files.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An entry with "=" sets a variable; a bare name stands for one the child runs without, which the
// row "no locale at all" below relies on. LANGUAGE=ru is needed because many tests compare Russian
// messages literally, and the locale of the machine running them must not change the wording.
const std::vector<std::string> kRussian{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE=ru"};

// A given environment takes the place of kRussian rather than adding to it, so a caller that
// passes its own list has to repeat the display variables and choose a language itself.
fixture::ProcessResult Talver(const std::vector<std::string>& args, const std::string& input = {},
                              std::vector<std::string> environment = kRussian) {
    return fixture::RunProcess(TALVER_PROGRAM, args, input, environment);
}

// Expected bytes come from iconv, not from the program's own tables, so an error in those tables
// cannot hide on both sides of a comparison. A refusal yields a visible marker instead of an empty
// string, which a program that wrote nothing would match.
std::string In(const char* iconvName, const std::string& utf8) {
    const oracle::IconvResult converted = oracle::Convert("UTF-8", iconvName, utf8);
    return converted.ok ? converted.bytes : "<iconv refused>";
}

// glibc's iconv program with //TRANSLIT under the C.UTF-8 locale, whose
// table its choices come from.
std::string IconvTranslit(const char* target, const std::string& utf8) {
    // The result is in the target's bytes, not in UTF-8, and only standard output is handed back:
    // iconv's status and messages are dropped, so a failed run shows up as a mismatch in the
    // caller.
    return fixture::RunProcess("/usr/bin/iconv", {"-f", "UTF-8", "-t", std::string(target) + "//TRANSLIT"}, utf8,
                               {"LC_ALL=C.UTF-8"})
        .out;
}

// An empty part is found in any text, so a row with an empty message passes here whatever was
// printed; a test that wants silence has to check for it separately.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> Words(const QStringList& list) {
    std::vector<std::string> words;
    for (const QString& word : list)
        words.push_back(word.toStdString());
    return words;
}

// These names serve two readers: they are compared with oracle::IconvName and also passed to the
// program as -t, so a name added here has to be known to both. UTF-8 is left out because it has
// every character and nothing would need transliterating.
const char* const kSingleByte[] = {"CP1251", "CP866", "KOI8-R", "ISO-8859-5"};

}  // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data fills a table. All of them share one temporary folder, so a test that counts or walks
// files makes a subfolder of its own there.
class TestConventions : public QObject {
    Q_OBJECT
private slots:
    // Qt calls this before each test function and each row, and a failure here skips that run, so
    // no test writes under a folder that could not be made.
    void init() { QVERIFY(dir_.isValid()); }

    void transliterationTableAgreesWithIconv();
    void translitOfTypographyAsIconvGivesIt();
    void convertOptions_data();
    void convertOptions();
    void everyNameIconvKnows_data();
    void everyNameIconvKnows();
    void listNamesEveryAlias();
    void outputIsWrittenSafely_data();
    void outputIsWrittenSafely();
    void outputOntoItsOwnInput_data();
    void outputOntoItsOwnInput();
    void recodeLayoutAndMasks();
    void recodeQuietAndVerbose();
    void detectFormats();
    void longOptionsByUniquePrefix_data();
    void longOptionsByUniquePrefix();
    void englishUnderAnEnglishOrCLocale_data();
    void englishUnderAnEnglishOrCLocale();

private:
    fs::path root() const { return fixture::Root(dir_); }
    // The home folder is named after the running test function, which keeps one test's saved state
    // out of another's and out of the user's real home. Within one function the path stays the
    // same, so an undo given this environment finds what the recode before it recorded.
    std::vector<std::string> StateEnvironment() const {
        const std::string home = (root() / (std::string("home-") + QTest::currentTestFunction())).native();
        std::vector<std::string> environment = kRussian;
        environment.push_back("HOME=" + home);
        environment.push_back("XDG_STATE_HOME=" + home + "/state");
        return environment;
    }
    // Deletes the folder and what the tests wrote there when the test object is destroyed.
    QTemporaryDir dir_;
};

// Each row of the table, for each single-byte target that lacks its
// character: where iconv renders it (anything but "?"), the table's
// rendering is iconv's.
void TestConventions::transliterationTableAgreesWithIconv() {
    // Counts the comparisons really made: if each row were skipped, the loops would pass without
    // having checked anything.
    int compared = 0;
    for (const char* target : kSingleByte) {
        const talver::Codec* codec = nullptr;
        // The loop variable is a reference, so the saved address points into the table itself and
        // outlives the loop; a copy would leave it dangling.
        for (const talver::Codec& c : talver::kEncodings)
            if (oracle::IconvName(c) == std::string_view(target))
                codec = &c;
        QVERIFY(codec);
        // The two lists run in parallel: line n of the text holds character n of asked. That lets
        // one iconv process answer for a whole target instead of one process for each character.
        std::string lines;
        std::vector<char32_t> asked;
        for (const talver::Transliteration& row : talver::TransliterationTable()) {
            const QString character = QString::fromUcs4(&row.character, 1);
            if (oracle::Convert("UTF-8", target, character.toStdString()).ok)
                continue;  // the target has it: nothing to transliterate
            lines += character.toStdString() + "\n";
            asked.push_back(row.character);
        }
        // The reply is cut at line feeds, which are the same single byte in all four targets. If «
        // and № were asked, "<<\nNo\n" would give end 2 and "<<" first, then a start at 3, end 5
        // and "No".
        const std::string iconv = IconvTranslit(target, lines);
        std::size_t at = 0;
        for (const char32_t character : asked) {
            const std::size_t end = iconv.find('\n', at);
            // A reply with too few lines would leave characters and renderings out of step, so it
            // fails here before substr is given a wrong length.
            QVERIFY(end != std::string::npos);
            const std::string theirs = iconv.substr(at, end - at);
            at = end + 1;
            QByteArray ours;
            // Both sides are bytes in the target encoding. The codec is passed because a rendering
            // has to fit the target, and a false return means that none does.
            if (!talver::AppendTransliteration(character, *codec, ours))
                ours = "?";  // no rendering fits: what the program writes then
            if (theirs == "?")
                continue;  // iconv has no choice: the table's is its own
            ++compared;
            // For the message both renderings are turned back into UTF-8, since raw KOI8-R or
            // CP866 bytes would be unreadable in a log. The code point is padded to four
            // hexadecimal digits, as in U+00ab.
            QVERIFY2(ours.toStdString() == theirs,
                     qPrintable(QStringLiteral("U+%1 into %2: ours «%3», iconv «%4»")
                                    .arg(int(character), 4, 16, QChar(u'0'))
                                    .arg(target, QString::fromStdString(oracle::Convert(target, "UTF-8", ours.toStdString()).bytes),
                                         QString::fromStdString(oracle::Convert(target, "UTF-8", theirs).bytes))));
        }
    }
    QVERIFY(compared > 0);
}

// The program itself on text with typography, into each single-byte
// target: what iconv //TRANSLIT gives.
void TestConventions::translitOfTypographyAsIconvGivesIt() {
    // Some of these characters exist in some targets, such as № in CP1251, and must then come
    // through as themselves, so the text checks both keeping and rendering. The \n in the middle
    // and the \r\n at the end must both pass unchanged, as no --eol is given.
    const std::string text = "«№ 5» — Ёлка\n„Цитата“ и ”ещё” ‘одна’ – 1…2\xc2\xa0руб. © ® ™ ± ½ € → ←\r\n";
    for (const char* target : kSingleByte) {
        const fixture::ProcessResult run = Talver({"convert", "-f", "utf8", "-t", target, "--translit"}, text);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, IconvTranslit(target, text));
    }
    // Unlike the loop above, this expects a written-out rendering, so it would also catch a change
    // in iconv's own choices. Ё stays as it is because KOI8-R has it.
    QCOMPARE(Talver({"convert", "-f", "utf8", "-t", "koi8-r", "--translit"}, "«№ 5» — Ёлка").out,
             In("KOI8-R", "<<No 5>> -- Ёлка"));
}

// An empty message means that standard error must be empty, not that it goes unchecked. The output
// column holds for failing rows too: a usage error, status 2, writes nothing, while a stop in the
// data, status 1, leaves what was converted before it.
void TestConventions::convertOptions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // The three bytes are U+FEFF in UTF-8. The single-byte targets have no such character, so
    // passing it on like ordinary text would stop the conversion at the very first character.
    const QByteArray marked("\xef\xbb\xbfПривет\n");
    const QByteArray cp1251 = QByteArray::fromStdString(In("CP1251", "Привет\n"));
    QTest::newRow("a mark dropped for Windows-1251")
        << QStringList{"-f", "utf8", "-t", "cp1251"} << marked << cp1251 << 0 << "";
    QTest::newRow("a mark dropped for KOI8-R, detected")
        << QStringList{"-f", "auto", "-t", "koi8r"} << marked << QByteArray::fromStdString(In("KOI8-R", "Привет\n"))
        << 0 << "";
    QTest::newRow("a mark dropped for CP866")
        << QStringList{"-f", "utf-8", "-t", "866"} << marked << QByteArray::fromStdString(In("CP866", "Привет\n"))
        << 0 << "";
    QTest::newRow("a mark kept for UTF-8") << QStringList{"-f", "utf8", "-t", "utf8"} << marked << marked << 0 << "";
    QTest::newRow("--bom=remove") << QStringList{"-f", "utf8", "-t", "utf8", "--bom=remove"} << marked
                                  << QByteArray("Привет\n") << 0 << "";
    QTest::newRow("--bom=add from Windows-1251")
        << QStringList{"-f", "cp1251", "-t", "utf8", "--bom", "add"} << cp1251 << marked << 0 << "";
    QTest::newRow("--bom of an unknown kind") << QStringList{"-f", "cp1251", "-t", "utf8", "--bom=yes"} << cp1251
                                              << QByteArray() << 2 << "у --bom есть keep, add и remove, а не «yes»";
    QTest::newRow("//TRANSLIT") << QStringList{"-f", "utf8", "-t", "KOI8-R//TRANSLIT"} << QByteArray("«№ 5» — Ёлка")
                                << QByteArray::fromStdString(In("KOI8-R", "<<No 5>> -- Ёлка")) << 0 << "";
    // ∞ has no rendering that fits, so "?" takes its place and the status is still 0: with
    // --translit, a character that cannot be rendered is no error.
    QTest::newRow("--translit without a rendering gives ?")
        << QStringList{"-f", "utf8", "-t", "koi8r", "--translit"} << QByteArray("я∞я")
        << QByteArray::fromStdString(In("KOI8-R", "я?я")) << 0 << "";
    QTest::newRow("--translit still stops at an invalid byte")
        << QStringList{"-f", "utf8", "-t", "koi8r", "--translit"} << QByteArray("«a»\nb\x98")
        << QByteArray("<<a>>\nb") << 1 << "неверный байт 0x98 для UTF-8, строка 2, столбец 2 (байт 7 от начала)";
    // Three kinds of broken UTF-8 in one input: 0x98 is a continuation byte with no start, 0xD0 a
    // start followed by a space, and 0xE2 0x80 a sequence cut off by the end. Only the broken
    // bytes go: the space after 0xD0 survives, which gives " 5 ж" once № is dropped as well.
    QTest::newRow("-c leaves out characters and invalid bytes")
        << QStringList{"-f", "utf8", "-t", "koi8r", "-c"} << QByteArray("№ 5\x98\xd0 ж\xe2\x80")
        << QByteArray::fromStdString(In("KOI8-R", " 5 ж")) << 0 << "";
    QTest::newRow("//IGNORE") << QStringList{"-f", "utf8", "-t", "cp866//IGNORE"} << QByteArray("«x»")
                              << QByteArray("x") << 0 << "";
    // Rendering comes first and leaving out second: « and » become << and >>, and only ∞, which
    // has no rendering, disappears. In the other order the output would be empty.
    QTest::newRow("--translit with -c leaves out what it cannot render")
        << QStringList{"-f", "utf8", "-t", "koi8r", "--translit", "-c"} << QByteArray("«∞»")
        << QByteArray("<<>>") << 0 << "";
    QTest::newRow("--translit between single-byte encodings")
        << QStringList{"-f", "cp1251", "-t", "koi8r", "--translit"}
        << QByteArray::fromStdString(In("CP1251", "«Ёж» №1"))
        << QByteArray::fromStdString(In("KOI8-R", "<<Ёж>> No1")) << 0 << "";
    // A lone \n gains a \r, an existing \r\n must not grow into \r\r\n, and a lone \r is not taken
    // for a line end.
    QTest::newRow("--eol=crlf") << QStringList{"-f", "utf8", "-t", "cp866", "--eol=crlf"}
                                << QByteArray("а\nб\r\nв\rг\n")
                                << QByteArray::fromStdString(In("CP866", "а\r\nб\r\nв\rг\r\n")) << 0 << "";
    // The second \r\n in a row is an empty line and has to stay one. The \r at the very end has no
    // \n after it, so it must be written out, not lost while waiting for the next byte.
    QTest::newRow("--eol=lf") << QStringList{"-f", "cp866", "-t", "utf8", "--eol=lf"}
                              << QByteArray::fromStdString(In("CP866", "а\r\nб\r\n\r\nв\r"))
                              << QByteArray("а\nб\n\nв\r") << 0 << "";
    QTest::newRow("--eol of an unknown kind") << QStringList{"-f", "utf8", "-t", "utf8", "--eol=dos"} << QByteArray()
                                              << QByteArray() << 2 << "у --eol есть lf, crlf и keep, а не «dos»";
    // A suffix that is not known is not cut off and ignored: the whole name, suffix included, is
    // refused and quoted.
    QTest::newRow("an unknown suffix") << QStringList{"-f", "utf8", "-t", "koi8r//FAST"} << QByteArray("x")
                                       << QByteArray() << 2 << "неизвестная кодировка «koi8r//FAST»";
}

void TestConventions::convertOptions() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QFETCH(int, status);
    QFETCH(QString, message);
    std::vector<std::string> words{"convert"};
    for (const std::string& word : Words(args))
        words.push_back(word);
    const fixture::ProcessResult run = Talver(words, input.toStdString());
    // The message is checked before status and output, so a failing row shows what the program
    // said and not just two unequal numbers.
    QVERIFY2(Has(run.err, message.toStdString()), run.err.c_str());
    // The check above accepts anything when no message is expected, so this one demands real
    // silence.
    if (message.isEmpty())
        QVERIFY2(run.err.empty(), run.err.c_str());
    QCOMPARE(run.status, status);
    QCOMPARE(QByteArray::fromStdString(run.out), output);
}

// Each row pairs a spelling with iconv's main name for the same encoding. The spellings vary in
// letter case, dashes and underscores, and some are aliases with no likeness to the main name, so
// lookup has to both normalise names and know aliases.
void TestConventions::everyNameIconvKnows_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("iconv");
    for (const char* name : {"ISO_8859-5", "iso88595", "CYRILLIC", "csisolatincyrillic", "ISO-IR-144",
                             "ISO_8859-5:1988", "ISO8859-5"})
        QTest::newRow(name) << name << QByteArray("ISO-8859-5");
    for (const char* name : {"CSKOI8R", "koi8-r", "KOI8R"})
        QTest::newRow(name) << name << QByteArray("KOI8-R");
    for (const char* name : {"CSIBM866", "IBM866", "866", "cp866"})
        QTest::newRow(name) << name << QByteArray("CP866");
    for (const char* name : {"MS-CYRL", "WINDOWS-1251", "cp1251", "Windows-1251"})
        QTest::newRow(name) << name << QByteArray("CP1251");
    for (const char* name : {"UTF8", "utf-8", "ISO-10646/UTF-8"})
        QTest::newRow(name) << name << QByteArray("UTF-8");
}

// Both ways, as -f and -t, against iconv with the same name.
void TestConventions::everyNameIconvKnows() {
    QFETCH(QString, name);
    QFETCH(QByteArray, iconv);
    const std::string text = "Съешь же ещё этих мягких булок\n";
    // The alias is tried as a target against iconv under its main name, then as a source on the
    // bytes just produced. An alias tied to the wrong encoding in both directions would survive
    // the round trip, but not the comparison with iconv.
    const fixture::ProcessResult to = Talver({"convert", "-f", "utf8", "-t", name.toStdString()}, text);
    QCOMPARE(to.status, 0);
    QCOMPARE(to.out, In(iconv.constData(), text));
    const fixture::ProcessResult from = Talver({"convert", "-f", name.toStdString(), "-t", "utf8"}, to.out);
    QCOMPARE(from.out, text);
    // This asks iconv itself to take the alias, which proves that the row is a name iconv knows.
    QCOMPARE(oracle::Convert(name.toUtf8().constData(), "UTF-8", to.out).bytes, text);
}

void TestConventions::listNamesEveryAlias() {
    const fixture::ProcessResult list = Talver({"convert", "-l"});
    QCOMPARE(list.status, 0);
    QVERIFY2(Has(list.out, "ISO-8859-5: ") && Has(list.out, "CYRILLIC") && Has(list.out, "MS-CYRL") &&
                 Has(list.out, "CSKOI8R") && Has(list.out, "CSIBM866"),
             list.out.c_str());
    // Every listed name is taken, and an unknown one lists them.
    std::size_t names = 0;
    // A line reads as a main name, a colon and aliases parted by commas; only the part after the
    // colon is tried.
    for (std::size_t line = 0; line < list.out.size();) {
        const std::size_t end = list.out.find('\n', line);
        const std::string text = list.out.substr(line, end - line);
        line = end + 1;
        std::size_t at = text.find(": ") + 2;
        while (at < text.size()) {
            // The last alias has no comma after it, so the search result is capped at the line's
            // length. For "X: AB, CD", at goes from 3 to 7, then the cap is 9 and at becomes 11,
            // which ends the loop.
            const std::size_t comma = std::min(text.find(", ", at), text.size());
            const std::string name = text.substr(at, comma - at);
            // A single ASCII letter is valid in each of the encodings, so the status depends on
            // the name alone.
            QVERIFY2(Talver({"convert", "-f", name, "-t", "utf8"}, "x").status == 0, name.c_str());
            ++names;
            at = comma + 2;
        }
    }
    // Guards against a list that parsed to little or nothing, where the loop would have had hardly
    // a name to refuse.
    QVERIFY(names > 20);
    const fixture::ProcessResult unknown = Talver({"convert", "-f", "latin1", "-t", "utf8"});
    QCOMPARE(unknown.status, 2);
    QVERIFY2(Has(unknown.err, "неизвестная кодировка «latin1»; есть Windows-1251 (CP1251, MS-CYRL") &&
                 Has(unknown.err, "KOI8-R (CSKOI8R"),
             unknown.err.c_str());
}

// -o: the file gets the whole conversion of every input, or stays as it
// was: a conversion that stops leaves it byte for byte, a new one is not
// created.
void TestConventions::outputIsWrittenSafely_data() {
    // $A, $B and $OUT stand for paths that exist only once the test has made its folder; the test
    // puts them in.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");   // standard input
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("written");  // empty: the file stays as it was
    QTest::addColumn<QString>("message");

    QTest::newRow("two files") << QStringList{"-f", "cp1251", "-t", "utf8", "$A", "$B"} << QByteArray() << 0
                               << QByteArray("первый\nвторой\n") << "";
    QTest::newRow("standard input") << QStringList{"-f", "cp1251", "-t", "utf8", "-"}
                                    << QByteArray::fromStdString(In("CP1251", "ввод\n")) << 0 << QByteArray("ввод\n")
                                    << "";
    // The output is also the second input, so its old content has to be read in full before the
    // new content replaces it. Opening it for writing at the start would lose the second line.
    QTest::newRow("a file and the output itself")
        << QStringList{"-f", "cp1251", "-t", "utf8", "$A", "$OUT"} << QByteArray() << 0
        << QByteArray("первый\nпрежний\n") << "";
    // a.txt holds Windows-1251 bytes, which are not valid UTF-8, so reading them as UTF-8 stops
    // with status 1.
    QTest::newRow("a stop leaves it as it was")
        << QStringList{"-f", "utf8", "-t", "koi8r", "$A"} << QByteArray() << 1 << QByteArray()
        << "не записан, файл остался прежним";
}

void TestConventions::outputIsWrittenSafely() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QByteArray, written);
    QFETCH(QString, message);
    // One folder for each row: the count of files at the end holds only if no other row has
    // written here.
    const fs::path folder = root() / (std::string("output-") + QTest::currentDataTag());
    fs::create_directories(folder);
    const fs::path a = folder / "a.txt", b = folder / "b.txt", out = folder / "out.txt";
    fixture::Write(a, In("CP1251", "первый\n"));
    fixture::Write(b, In("CP1251", "второй\n"));
    // The old content is Windows-1251, so it differs from any UTF-8 result, and an untouched file
    // cannot be mistaken for a rewritten one.
    const std::string old = In("CP1251", "прежний\n");
    fixture::Write(out, old);
    std::vector<std::string> words{"convert", "-o", out.native()};
    // Only a word that is exactly a placeholder is replaced; the others pass as they stand.
    for (std::string word : Words(args))
        words.push_back(word == "$A" ? a.native() : word == "$B" ? b.native() : word == "$OUT" ? out.native() : word);
    const fixture::ProcessResult run = Talver(words, input.toStdString());
    QCOMPARE(run.status, status);
    // With -o nothing goes to standard output, even when the conversion stops.
    QVERIFY(run.out.empty());
    QVERIFY2(Has(run.err, message.toStdString()), run.err.c_str());
    QCOMPARE(QByteArray::fromStdString(fixture::Read(out)), written.isEmpty() ? QByteArray::fromStdString(old) : written);
    // Nothing left beside it.
    QCOMPARE(fixture::Names(folder).size(), std::size_t(3));
}

// -o naming the one input: iconv would truncate it before reading it; here
// it goes through the rewrite of recode, keeping its mode, and a stop
// leaves it byte for byte.
void TestConventions::outputOntoItsOwnInput_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");  // empty: as it was
    QTest::addColumn<int>("status");
    // Lines are added until the UTF-8 text reaches 3 MiB. A line is 81 bytes in UTF-8 but 45 in
    // CP866, where a Cyrillic letter takes one byte, so the file on disk is about 1.7 MiB.
    const std::string big = [] {
        std::string text;
        while (text.size() < (3u << 20))
            text += "Длинная строка, больше одного куска чтения.\r\n";
        return text;
    }();
    // The expected text has \n where the input has \r\n because the test passes --eol=lf for each
    // row.
    QTest::newRow("small") << "cp866" << QByteArray::fromStdString(In("CP866", "Досовский файл\r\n"))
                           << QByteArray("Досовский файл\n") << 0;
    QTest::newRow("several pieces, detected") << "auto" << QByteArray::fromStdString(In("CP866", big))
                                              << QByteArray::fromStdString(big).replace("\r\n", "\n") << 0;
    // The first line is good and the bad byte comes after it, so the program has already converted
    // something by the time it stops; none of that may reach the file.
    QTest::newRow("a stop") << "utf8" << QByteArray("ok\n\x98 bad\n") << QByteArray() << 1;
}

void TestConventions::outputOntoItsOwnInput() {
    QFETCH(QString, from);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(int, status);
    const fs::path folder = root() / (std::string("self-") + QTest::currentDataTag());
    fs::create_directories(folder);
    const fs::path file = folder / "self.txt";
    fixture::Write(file, before.toStdString());
    // The mode is set explicitly because the one a new file gets depends on the umask. 0640
    // differs from the usual 0644, so a replacement file made with default rights would be
    // noticed.
    QCOMPARE(::chmod(file.c_str(), 0640), 0);
    const fixture::ProcessResult run =
        Talver({"convert", "-f", from.toStdString(), "-t", "utf8", "--eol=lf", "-o", file.native(), file.native()});
    QCOMPARE(run.status, status);
    QCOMPARE(QByteArray::fromStdString(fixture::Read(file)), after.isEmpty() ? before : after);
    struct stat info {};
    QCOMPARE(::stat(file.c_str(), &info), 0);
    // The mask strips the file type from st_mode and keeps the permission, set-id and sticky bits.
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
    // The one name is the file itself: neither a temporary file nor a backup may stay in the
    // folder, after a stop as well.
    QCOMPARE(fixture::Names(folder).size(), std::size_t(1));
}

// recode's --eol and --bom go with the encoding, and undo takes them back;
// several masks take files, --exclude leaves them out.
void TestConventions::recodeLayoutAndMasks() {
    const fs::path tree = root() / "tree";
    fs::create_directories(tree / "sub");
    const std::string dos = In("CP866", "Строка\r\nещё\r\n");
    // Three of the five are to be taken. c.bak fits no mask; skip.txt fits *.txt but also the
    // exclusion, which wins; d.TXT shows that masks ignore letter case. The patterns are held
    // against the file's name, not its path, or "skip*" would miss sub/skip.txt.
    for (const char* name : {"a.txt", "b.srt", "c.bak", "sub/d.TXT", "sub/skip.txt"})
        fixture::Write(tree / name, dos);
    // The same environment goes to recode and to undo; with another state folder undo would not
    // find the run it has to take back.
    const std::vector<std::string> environment = StateEnvironment();
    // No shell stands in between, so the stars reach the program unexpanded. --mask is given once
    // with a space and once with "=", and both must count.
    const fixture::ProcessResult run =
        fixture::RunProcess(TALVER_PROGRAM,
                            {"recode", "-f", "cp866", "-t", "utf8", "--eol=lf", "--bom=add", "-r", "--mask", "*.txt",
                             "--mask=*.srt", "--exclude", "skip*", tree.native()},
                            {}, environment);
    QVERIFY2(run.err.empty(), run.err.c_str());
    QCOMPARE(run.status, 0);
    QVERIFY2(Has(run.out, "Перекодировано: 3."), run.out.c_str());
    for (const char* name : {"a.txt", "b.srt", "sub/d.TXT"})
        QCOMPARE(fixture::Read(tree / name), std::string("\xef\xbb\xbfСтрока\nещё\n"));
    for (const char* name : {"c.bak", "sub/skip.txt"})
        QCOMPARE(fixture::Read(tree / name), dos);
    // Undo has to restore the exact bytes: the CP866 letters, the \r\n line ends and the absence
    // of a mark, all three of which the run had changed.
    const fixture::ProcessResult undo = fixture::RunProcess(TALVER_PROGRAM, {"undo"}, {}, environment);
    QCOMPARE(undo.status, 0);
    QCOMPARE(fixture::Read(tree / "a.txt"), dos);
    // A UTF-8 file's mark taken off.
    fixture::Write(tree / "a.txt", "\xef\xbb\xbfтекст\n");
    // Source and target are the same encoding, so the mark is the only thing that can change.
    QCOMPARE(fixture::RunProcess(TALVER_PROGRAM, {"recode", "-f", "utf8", "-t", "utf8", "--bom=remove", "--force",
                                                  (tree / "a.txt").native()},
                                 {}, environment)
                 .status,
             0);
    QCOMPARE(fixture::Read(tree / "a.txt"), std::string("текст\n"));
}

void TestConventions::recodeQuietAndVerbose() {
    const fs::path tree = root() / "q";
    fs::create_directories(tree);
    fixture::Write(tree / "good.txt", In("CP1251", "хорошо\n"));
    fixture::Write(tree / "koi8.txt", In("KOI8-R", "Съешь же ещё этих мягких французских булок\n"));
    fixture::Write(tree / "old.bak", In("CP1251", "старое\n"));
    const std::vector<std::string> environment = StateEnvironment();
    // Of three files only koi8.txt is reported, since -q leaves out those that would go through.
    // The whole output is compared, so one extra line fails the test, and the file that would be
    // skipped makes the status 1.
    const fixture::ProcessResult quiet = fixture::RunProcess(
        TALVER_PROGRAM, {"recode", "-q", "-n", "-f", "cp1251", "-t", "utf8", "-r", tree.native()}, {}, environment);
    QCOMPARE(quiet.status, 1);
    QCOMPARE(quiet.out, tree.native() + "/koi8.txt: будет пропущен: похоже на KOI8-R (уверенность 100 %), а не на "
                                        "Windows-1251\n");
    // The pattern is in capitals and the file is old.bak, so exclusions ignore letter case as
    // masks do. With -v a file left out is named together with the pattern that caught it.
    const fixture::ProcessResult verbose =
        fixture::RunProcess(TALVER_PROGRAM,
                            {"recode", "-v", "-n", "-f", "cp1251", "-t", "utf8", "-r", "--exclude=*.BAK", tree.native()},
                            {}, environment);
    QVERIFY2(Has(verbose.out, tree.native() + "/old.bak: не взят: подходит под --exclude «*.BAK»\n") &&
                 Has(verbose.out, "/good.txt: будет перекодирован"),
             verbose.out.c_str());
    QCOMPARE(fixture::RunProcess(TALVER_PROGRAM, {"recode", "-q", "-v", "-f", "cp1251", "-t", "utf8", tree.native()},
                                 {}, environment)
                 .status,
             2);
}

void TestConventions::detectFormats() {
    const fs::path tree = root() / "d";
    fs::create_directories(tree / "sub");
    fixture::Write(tree / "koi8.txt", In("KOI8-R", "Съешь же ещё этих мягких французских булок, да выпей чаю\n"));
    fixture::Write(tree / "sub" / "utf8.txt", "Привет, мир\n");
    fixture::Write(tree / "sub" / "plain.txt", "plain\n");
    // The length is given because a string built from a plain literal ends at its first zero byte,
    // which would make this an empty file and not a binary one.
    fixture::Write(tree / "sub" / "skip.bin", std::string("\0\0", 2));
    // The quotation mark in the name is there for the JSON output, which has to escape it.
    fixture::Write(tree / "quote\".txt", std::string("\0", 1));

    // For detect, -f chooses the output format, not a source encoding as it does for convert and
    // recode.
    const fixture::ProcessResult name = Talver({"detect", "-f", "name", (tree / "koi8.txt").native()});
    QCOMPARE(name.status, 0);
    QCOMPARE(name.out, std::string("KOI8-R\n"));
    const fixture::ProcessResult json = Talver({"detect", "--format=json", (tree / "koi8.txt").native(),
                                                (tree / "sub" / "plain.txt").native(), (tree / "quote\".txt").native()});
    QCOMPARE(json.status, 0);
    const std::string d = tree.native();
    // rfind from position 0 tests for a prefix, which pins the order of the fields but leaves the
    // confidence value open, so tuning the detector does not break this test.
    QVERIFY2(json.out.rfind("{\"path\": \"" + d + "/koi8.txt\", \"kind\": \"text\", \"encoding\": \"KOI8-R\", "
                                                  "\"confidence\": ",
                            0) == 0,
             json.out.c_str());
    // ASCII text singles out no encoding, so both fields are null, not an empty string or a zero.
    // Each file gets an object on a line of its own, with no array around them.
    QVERIFY(Has(json.out, "{\"path\": \"" + d + "/sub/plain.txt\", \"kind\": \"ascii\", \"encoding\": null, "
                                                "\"confidence\": null}\n"));
    QVERIFY(Has(json.out, "{\"path\": \"" + d + "/quote\\\".txt\", \"kind\": \"binary\""));
    // FF FE is the little-endian mark, followed by 1F 04 and 40 04, which are U+041F and U+0440.
    // The file lies beside the tree and not in it, so the recursive run below does not meet it.
    fixture::Write(root() / "utf16.txt", std::string("\xff\xfe\x1f\x04\x40\x04", 6));
    QCOMPARE(Talver({"detect", "-f", "json", (root() / "utf16.txt").native()}).out,
             "{\"path\": \"" + (root() / "utf16.txt").native() +
                 "\", \"kind\": \"utf16\", \"encoding\": \"UTF-16LE\", \"confidence\": null}\n");

    // -r with masks, paths as given.
    const std::string script = "cd \"$0\" && exec \"$1\" detect -f name -r --mask '*.txt' --exclude 'p*' .";
    // With sh -c the first word after the script is $0, here the folder, and the second is $1, the
    // program. exec puts the program in the shell's place, so the status is its own. skip.bin fits
    // no mask and plain.txt is excluded by "p*", which leaves three files.
    const fixture::ProcessResult tree_ = fixture::RunProcess("/bin/sh", {"-c", script, d, TALVER_PROGRAM}, {}, kRussian);
    QCOMPARE(tree_.status, 0);
    // koi8.txt, quote".txt, then the subfolder's utf8.txt.
    QCOMPARE(QString::fromStdString(tree_.out), QString("KOI8-R\nbinary\nUTF-8\n"));
    // The folder is given as "sub", so the paths printed have to start with "sub/" and not with
    // the absolute path.
    const fixture::ProcessResult text =
        fixture::RunProcess("/bin/sh", {"-c", "cd \"$0\" && exec \"$1\" detect -r sub", d, TALVER_PROGRAM}, {}, kRussian);
    QVERIFY2(Has(text.out, "sub/utf8.txt: Уже в UTF-8\n") && Has(text.out, "sub/skip.bin: Двоичный файл\n"),
             text.out.c_str());
    QCOMPARE(Talver({"detect", "--format=xml", "x"}).status, 2);
}

// Each run gets № on standard input, which KOI8-R lacks. The output therefore shows which option
// the prefix reached: "?" comes from --replace and "No" from --translit.
void TestConventions::longOptionsByUniquePrefix_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");  // on standard output, or standard error for status 2
    QTest::newRow("--rep for --replace") << QStringList{"convert", "--fr=utf8", "--to", "koi8r", "--rep"} << 0 << "?";
    QTest::newRow("--tr for --translit") << QStringList{"convert", "-f", "utf8", "-t", "koi8r", "--tr"} << 0 << "No";
    // --f begins both --from and --force, so it is refused with both named; picking either one
    // could force a rewrite that nobody asked for.
    QTest::newRow("ambiguous") << QStringList{"recode", "--f", "cp1251", "-t", "utf8", "x"} << 2
                               << "параметр «--f» неоднозначен: --from, --force";
    QTest::newRow("--vers") << QStringList{"--vers"} << 0 << "talver ";
    // The file named "-named" is read, and its № stops the strict stream.
    QTest::newRow("-- before a name that starts with a dash")
        << QStringList{"convert", "-f", "utf8", "-t", "koi8r", "--", "-named"} << 1 << "-named: символ «№»";
}

void TestConventions::longOptionsByUniquePrefix() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, said);
    // The file's name has to reach the program with its leading dash. An absolute path would hide
    // the dash, so the shell below first changes into this folder and the bare name is passed.
    fixture::Write(root() / "-named", "№");
    // The folder becomes $0, and "$@" expands to the program and its arguments, each kept as one
    // word.
    std::vector<std::string> words{"-c", "cd \"$0\" && exec \"$@\"", root().native(), TALVER_PROGRAM};
    for (const std::string& word : Words(args))
        words.push_back(word);
    const fixture::ProcessResult run = fixture::RunProcess("/bin/sh", words, "№", kRussian);
    QCOMPARE(run.status, status);
    // Any status but 0 looks at standard error, so the row with status 1 is checked there as well
    // as the one with status 2.
    QVERIFY2(Has(status == 0 ? run.out : run.err, said.toStdString()), (run.out + run.err).c_str());
}

// The program's own language is Russian; LANGUAGE's first entry, else
// LC_ALL, else LC_MESSAGES, else LANG, choose English, as gettext reads them.
void TestConventions::englishUnderAnEnglishOrCLocale_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("english");
    // All four locale variables are cleared first, so that nothing set on the machine decides a
    // row; the settings a row adds come after the bare names and have to win over them.
    const QStringList none{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    QTest::newRow("C") << (none + QStringList{"LC_ALL=C"}) << true;
    QTest::newRow("C.UTF-8") << (none + QStringList{"LANG=C.UTF-8"}) << true;
    QTest::newRow("no locale at all") << none << true;
    QTest::newRow("en_US") << (none + QStringList{"LANG=en_US.UTF-8"}) << true;
    QTest::newRow("ru_RU") << (none + QStringList{"LANG=ru_RU.UTF-8"}) << false;
    QTest::newRow("LC_MESSAGES before LANG") << (none + QStringList{"LANG=ru_RU.UTF-8", "LC_MESSAGES=en_GB.UTF-8"})
                                             << true;
    // LC_MESSAGES alone would choose English, so Russian here proves that LC_ALL is asked first.
    QTest::newRow("LC_ALL before LC_MESSAGES") << (none + QStringList{"LC_MESSAGES=en_GB", "LC_ALL=ru_RU.UTF-8"})
                                               << false;
    // The list "ru:en" also contains English, but its first entry decides, and it outranks even
    // LC_ALL=C.
    QTest::newRow("LANGUAGE first") << (none + QStringList{"LC_ALL=C", "LANGUAGE=ru:en"}) << false;
}

void TestConventions::englishUnderAnEnglishOrCLocale() {
    QFETCH(QStringList, environment);
    QFETCH(bool, english);
    // kRussian cannot be used here: its LANGUAGE=ru would settle the language before the row's
    // variables were looked at. Only its display names are repeated.
    std::vector<std::string> variables{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    for (const QString& variable : environment)
        variables.push_back(variable.toStdString());
    const fixture::ProcessResult help = Talver({"--help"}, {}, variables);
    QCOMPARE(help.status, 0);
    QVERIFY2(help.out.rfind(english ? "Talver: Russian text in five encodings" : "Тальвер: русский текст", 0) == 0,
             help.out.c_str());
    const fixture::ProcessResult wrong = Talver({"convert", "-f", "latin1", "-t", "utf8"}, {}, variables);
    QCOMPARE(wrong.status, 2);
    // The quotation marks belong to the translated message: straight ones in English, guillemets
    // in Russian.
    QVERIFY2(Has(wrong.err, english ? "talver: unknown encoding \"latin1\"; there are Windows-1251 (CP1251"
                                    : "talver: неизвестная кодировка «latin1»; есть Windows-1251 (CP1251"),
             wrong.err.c_str());
    // The byte 0x98 is invalid in UTF-8 and forces an error about the data, which names its
    // source. The name for standard input has to be translated too, not just the usage messages.
    const fixture::ProcessResult stop = Talver({"convert", "-f", "utf8", "-t", "koi8r"}, "ab\x98", variables);
    QVERIFY2(Has(stop.err, english ? "standard input: " : "стандартный ввод: "), stop.err.c_str());
}

// This main creates a QCoreApplication and not a GUI one, so the tests need no display. The moc
// output is included below because the Q_OBJECT class is defined in a .cpp file, not in a header.
QTEST_GUILESS_MAIN(TestConventions)
#include "test_conventions.moc"
