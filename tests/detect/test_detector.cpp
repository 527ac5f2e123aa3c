// The detector: the kinds that are not a choice and their edges, the 64 KiB
// window, CP866 box drawing, CP866 text that is valid UTF-8, and the ranking
// on real text that the model was not built from (fortunes-ru in Russian,
// Debian's French, German and Spanish manual pages in cp1252 and Latin-1),
// written by glibc's iconv.

#include "encoding/detector.h"
#include "support/iconv_oracle.h"
#include "support/temp_files.h"
#include "support/utf8_reference.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <random>
#include <string>

using namespace talver;

Q_DECLARE_METATYPE(TextKind)

namespace {

constexpr int kWindows1251 = 0, kCp866 = 1, kKoi8R = 2, kUtf8 = 4;

// The text in encoding `index` of the table, by iconv; "" when it cannot carry it.
std::string In(int index, const std::string& utf8) {
    const oracle::IconvResult r = oracle::Convert("UTF-8", oracle::IconvName(kEncodings[std::size_t(index)]), utf8);
    return r.ok ? r.bytes : std::string();
}

QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }
std::string Std(const QByteArray& b) { return std::string(b.constData(), std::size_t(b.size())); }

// Russian text of at least `size` bytes in UTF-8, line after line.
std::string LongUtf8(std::size_t size) {
    const std::string line = "Съешь же ещё этих мягких французских булок, да выпей чаю.\n";
    std::string text;
    while (text.size() < size)
        text += line;
    return text;
}

// The quotations of fortunes-ru, whitespace as written.
QStringList Quotations() {
    QStringList quotations;
    const QDir dir(QStringLiteral("/usr/share/games/fortunes/ru"));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name.endsWith(QStringLiteral(".dat")))
            continue;
        const QString text = QString::fromStdString(fixture::Read(dir.filePath(name).toStdString()));
        for (const QString& q : text.split(QStringLiteral("\n%\n"), Qt::SkipEmptyParts))
            quotations << q.trimmed();
        if (quotations.size() > 3000)
            break;
    }
    return quotations;
}

// The running text of the manual pages of one language (fr, de, es) that
// hold letters above ASCII, their roff requests and escapes taken out.
QStringList ManualPages(const QString& language, int pages) {
    QStringList texts;
    const QDir dir(QStringLiteral("/usr/share/man/%1/man1").arg(language));
    static const QRegularExpression request(QStringLiteral("^[.'][A-Za-z]*[ \t]*"),
                                            QRegularExpression::MultilineOption);
    static const QRegularExpression escape(QStringLiteral(R"(\\f[BIRP]|\\f\(..|\\\(..|\\[&e|^-])"));
    for (const QString& name : dir.entryList({QStringLiteral("*.gz")}, QDir::Files, QDir::Name)) {
        QProcess unzip;
        unzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), dir.filePath(name)});
        unzip.waitForFinished();
        QString text = QString::fromUtf8(unzip.readAllStandardOutput());
        // groff's accented letters, as most French and Spanish pages write
        // theirs: \('e, \(`a, \(^e, \(:u, \(,c, \(~n, \(ss.
        static const QRegularExpression accent(QStringLiteral(R"(\\\((['`^:,~])([A-Za-z]))"));
        static const QString marks = QStringLiteral("'`^:,~");
        static const char16_t combining[] = {0x301, 0x300, 0x302, 0x308, 0x327, 0x303};
        for (auto m = accent.match(text); m.hasMatch(); m = accent.match(text, m.capturedStart()))
            text.replace(m.capturedStart(), m.capturedLength(),
                         (m.captured(2) + QChar(combining[marks.indexOf(m.captured(1))]))
                             .normalized(QString::NormalizationForm_C));
        text.replace(QStringLiteral("\\(ss"), QStringLiteral("ß"));
        text.remove(request).remove(escape);
        if (text.contains(QRegularExpression(QStringLiteral("[\\x{C0}-\\x{FF}]"))))
            texts << text;
        if (texts.size() >= pages)
            break;
    }
    return texts;
}

}  // namespace

class TestDetector : public QObject {
    Q_OBJECT
private slots:
    void kinds_data();
    void kinds();
    void textControlsStayText_data();
    void textControlsStayText();
    void utf8CutAtTheWindow_data();
    void utf8CutAtTheWindow();
    void onlyTheFirst64KiB();
    void boxDrawing_data();
    void boxDrawing();
    void ranking();
    void kindsAgreeWithAPlainReading();
    void realText();
    void cp866ValidAsUtf8_data();
    void cp866ValidAsUtf8();
    void notRussian_data();
    void notRussian();
    void europeanText();
};

void TestDetector::kinds_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextKind>("kind");
    QTest::addColumn<bool>("byteOrderMark");
    QTest::newRow("empty input: nothing to choose") << QByteArray() << TextKind::AsciiOnly << false;
    QTest::newRow("ASCII with a line break") << QByteArray("readme\r\n") << TextKind::AsciiOnly << false;
    QTest::newRow("byte order mark alone is certain") << QByteArray("\xEF\xBB\xBF") << TextKind::Utf8 << true;
    QTest::newRow("byte order mark before ASCII") << QByteArray("\xEF\xBB\xBF" "abc") << TextKind::Utf8 << true;
    QTest::newRow("byte order mark before bytes UTF-8 refuses")
        << QByteArray("\xEF\xBB\xBF\xCF\xF0\xE8") << TextKind::Utf8 << true;
    QTest::newRow("valid UTF-8 holding Cyrillic") << Bytes(In(kUtf8, "Привет, мир")) << TextKind::Utf8 << false;
    QTest::newRow("UTF-8 of one letter") << Bytes(In(kUtf8, "ж")) << TextKind::Utf8 << false;
    QTest::newRow("Windows-1251 Cyrillic is a choice") << Bytes(In(kWindows1251, "Привет, мир")) << TextKind::Ranked
                                                     << false;
    QTest::newRow("one NUL in text") << QByteArray("text\0more", 9) << TextKind::Binary << false;
    QTest::newRow("NUL alone") << QByteArray(1, '\0') << TextKind::Binary << false;
    QTest::newRow("UTF-16 with its byte order mark") << QByteArray("\xFF\xFE\x1F\x04\x40\x04", 6) << TextKind::Utf16
                                                     << true;
    const auto wide = [](const char* name, const std::string& text) {
        const oracle::IconvResult r = oracle::Convert("UTF-8", name, text);
        return QByteArray(r.bytes.data(), qsizetype(r.bytes.size()));
    };
    const std::string russian = "Съешь же ещё этих мягких французских булок, да выпей чаю.\n";
    QTest::newRow("UTF-16 BE with its byte order mark")
        << QByteArray("\xFE\xFF", 2) + wide("UTF-16BE", russian) << TextKind::Utf16 << true;
    QTest::newRow("UTF-16 LE without a mark, by its zero bytes")
        << wide("UTF-16LE", russian) << TextKind::Utf16 << false;
    QTest::newRow("UTF-16 BE without a mark, by its zero bytes")
        << wide("UTF-16BE", russian) << TextKind::Utf16 << false;
    QTest::newRow("UTF-32 LE with its byte order mark")
        << QByteArray("\xFF\xFE\0\0", 4) + wide("UTF-32LE", russian) << TextKind::Utf32 << true;
    QTest::newRow("UTF-32 BE without a mark") << wide("UTF-32BE", russian) << TextKind::Utf32 << false;
    QTest::newRow("zero bytes of a table of numbers are not UTF-16")
        << QByteArray("\x01\x00\x02\x00\x00\x00\x10\x27\x00\x00\xFF\xFF", 12) << TextKind::Binary << false;
    QTest::newRow("PNG signature and header")
        << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) << TextKind::Binary << false;
    QTest::newRow("NUL behind a byte order mark") << QByteArray("\xEF\xBB\xBF\0", 4) << TextKind::Binary << true;
    QByteArray manyControls;
    for (int i = 0; i < 200; ++i)
        manyControls += i % 3 ? char(0xFB) : char(0x02);
    QTest::newRow("a control in every third byte") << manyControls << TextKind::Binary << false;
}

void TestDetector::kinds() {
    QFETCH(QByteArray, bytes);
    QFETCH(TextKind, kind);
    QFETCH(bool, byteOrderMark);
    const Detection d = Detect(Std(bytes));
    QCOMPARE(d.kind, kind);
    QCOMPARE(d.byteOrderMark, byteOrderMark);
    if (kind == TextKind::Utf16 || kind == TextKind::Utf32)
        QCOMPARE(d.bigEndian, QString::fromUtf8(QTest::currentDataTag()).contains(QStringLiteral(" BE")));
    if (kind == TextKind::Utf8) {
        QCOMPARE(d.best(), kUtf8);
        QCOMPARE(d.ranking[0].confidence, 100);
    }
    if (kind != TextKind::Utf8 && kind != TextKind::Ranked)
        for (int i = 0; i < kEncodingCount; ++i)
            QCOMPARE(d.ranking[std::size_t(i)].confidence, 0);
}

// Controls that real text files hold keep them text, and the encoding is
// still found.
void TestDetector::textControlsStayText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    const std::string body = In(kCp866, "Отчёт о работе отдела за первый квартал, страница ");
    QTest::newRow("DOS printout: escape sequences and form feeds")
        << Bytes("\x1B@\x1B" "E" + body + "1\r\n\x0C\x1B" "F" + body + "2\r\n\x0C") << kCp866;
    const std::string koi = In(kKoi8R, "ИМЯ");
    std::string overstruck;
    for (char c : koi)
        overstruck += std::string{c, '\b', c};
    QTest::newRow("formatted man page: overstrike with backspaces")
        << Bytes(overstruck + "\n     " + In(kKoi8R, "ls - выводит список содержимого каталога\n")) << kKoi8R;
    QTest::newRow("DOS end-of-file mark") << Bytes(In(kCp866, "Старый текстовый файл из DOS\r\n") + "\x1A") << kCp866;
    std::string stray = In(kWindows1251, LongUtf8(4000));
    stray[1000] = '\x01';
    QTest::newRow("one stray control in a long text") << Bytes(stray) << kWindows1251;
}

void TestDetector::textControlsStayText() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    const Detection d = Detect(Std(bytes));
    QCOMPARE(d.kind, TextKind::Ranked);
    QCOMPARE(d.best(), encoding);
}

// A sequence cut by the window, or by a caller that read only the first
// 64 KiB, is not held against UTF-8; a text that ends in half a character
// by itself is damaged, and not certain.
void TestDetector::utf8CutAtTheWindow_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextKind>("kind");
    QTest::addColumn<int>("best");
    const std::string text = LongUtf8(kDetectSampleBytes + 100);
    std::string twoByte = text.substr(0, kDetectSampleBytes - 1);
    while ((static_cast<unsigned char>(twoByte.back()) & 0xE0) != 0xC0)  // end on a lead byte
        twoByte.pop_back();
    twoByte = std::string(kDetectSampleBytes - twoByte.size(), ' ') + twoByte;
    QVERIFY((static_cast<unsigned char>(twoByte[kDetectSampleBytes - 1]) & 0xE0) == 0xC0);
    QTest::newRow("two-byte letter cut by the window") << Bytes(twoByte + "\x90" + text) << TextKind::Utf8 << kUtf8;
    QTest::newRow("two-byte letter cut by the caller's read") << Bytes(twoByte) << TextKind::Utf8 << kUtf8;
    std::string dash = text.substr(0, kDetectSampleBytes - 2);
    dash = dash.substr(0, dash.rfind('\n') + 1);
    dash = std::string(kDetectSampleBytes - 2 - dash.size(), ' ') + dash + "\xE2\x80";  // — cut after two bytes
    QCOMPARE(dash.size(), kDetectSampleBytes);
    QTest::newRow("three-byte dash cut by the window") << Bytes(dash + "\x94 rest") << TextKind::Utf8 << kUtf8;
    std::string badLead = twoByte;
    badLead[kDetectSampleBytes - 1] = '\xFF';
    QTest::newRow("a byte that never starts a sequence at the cut")
        << Bytes(badLead + "more") << TextKind::Ranked << kUtf8;
    std::string badBeforeCut = twoByte;
    badBeforeCut[kDetectSampleBytes - 2] = 'a';  // the lead's continuation is missing before the cut
    badBeforeCut[kDetectSampleBytes - 3] = '\xD0';
    QTest::newRow("a cut sequence behind a malformed one")
        << Bytes(badBeforeCut + "\x90") << TextKind::Ranked << kUtf8;
    const std::string privet = In(kUtf8, "Привет, как дела у тебя сегодня");
    QTest::newRow("short text ending in half a letter: damaged UTF-8, ranked first")
        << Bytes(privet.substr(0, privet.size() - 1)) << TextKind::Ranked << kUtf8;
}

void TestDetector::utf8CutAtTheWindow() {
    QFETCH(QByteArray, bytes);
    QFETCH(TextKind, kind);
    QFETCH(int, best);
    const Detection d = Detect(Std(bytes));
    QCOMPARE(d.kind, kind);
    QCOMPARE(d.best(), best);
}

void TestDetector::onlyTheFirst64KiB() {
    const std::string ascii(kDetectSampleBytes, 'a');
    QCOMPARE(Detect(ascii + std::string(1, '\0')).kind, TextKind::AsciiOnly);
    QCOMPARE(Detect(ascii + In(kWindows1251, "Привет")).kind, TextKind::AsciiOnly);
    const std::string koi = In(kKoi8R, LongUtf8(2 * kDetectSampleBytes));
    QCOMPARE(Detect(koi + std::string(100, '\0')).best(), kKoi8R);
}

// CP866's pseudographics: frames and tables count for CP866, and text of
// another encoding that reads as box drawing in CP866 does not.
void TestDetector::boxDrawing_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    const std::string table = "╔══════════╦═══════╗\r\n"
                              "║ Фамилия  ║ Оклад ║\r\n"
                              "╠══════════╬═══════╣\r\n"
                              "║ Иванов   ║  1200 ║\r\n"
                              "╚══════════╩═══════╝\r\n";
    QTest::newRow("DOS table with a frame") << Bytes(In(kCp866, table)) << kCp866;
    QTest::newRow("single-line frame around a word") << Bytes(In(kCp866, "┌─────┐\r\n│Итого│\r\n└─────┘\r\n"))
                                                     << kCp866;
    QTest::newRow("a frame with no letters at all") << Bytes(In(kCp866, "╔════════════╗\r\n╚════════════╝\r\n"))
                                                    << kCp866;
    QTest::newRow("shading blocks and a heading") << Bytes(In(kCp866, "░░░▒▒▒▓▓▓ ОТЧЁТ ▓▓▓▒▒▒░░░")) << kCp866;
    // KOI8-R's lower-case letters are CP866's box drawing.
    QTest::newRow("KOI8-R lower-case text is not box drawing")
        << Bytes(In(kKoi8R, "все игры на диске надо проверить")) << kKoi8R;
    QTest::newRow("Windows-1251 capitals are not box drawing")
        << Bytes(In(kWindows1251, "ВНИМАНИЕ! ФАЙЛ НЕ НАЙДЕН")) << kWindows1251;
}

void TestDetector::boxDrawing() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    const Detection d = Detect(Std(bytes));
    QCOMPARE(d.kind, TextKind::Ranked);
    QCOMPARE(d.best(), encoding);
}

// All five ranked once each, best first, with confidences that add up to
// about 100; invalid UTF-8 last at 0.
void TestDetector::ranking() {
    const Detection d = Detect(In(kKoi8R, "Съешь же ещё этих мягких французских булок"));
    QCOMPARE(d.kind, TextKind::Ranked);
    QCOMPARE(d.best(), kKoi8R);
    QVERIFY(d.ranking[0].confidence >= 99);
    int sum = 0;
    QSet<int> seen;
    for (std::size_t r = 0; r < d.ranking.size(); ++r) {
        seen.insert(d.ranking[r].encoding);
        sum += d.ranking[r].confidence;
        if (r > 0)
            QVERIFY(d.ranking[r].confidence <= d.ranking[r - 1].confidence);
    }
    QCOMPARE(seen.size(), kEncodingCount);
    QVERIFY(sum >= 98 && sum <= 102);
    QCOMPARE(d.ranking[4].encoding, kUtf8);
    QCOMPARE(d.ranking[4].confidence, 0);

    // UTF-8 damaged in one place stays the best reading, below certainty.
    std::string damaged = In(kUtf8, LongUtf8(3000));
    damaged[1001] = '\xFF';
    const Detection u = Detect(damaged);
    QCOMPARE(u.kind, TextKind::Ranked);
    QCOMPARE(u.best(), kUtf8);
}

namespace {

// What the kind must be, read plainly byte by byte, with the independent
// RFC 3629 reader for UTF-8.
TextKind ExpectedKind(const std::string& input) {
    const std::string sample = input.substr(0, kDetectSampleBytes);
    const auto* s = reinterpret_cast<const unsigned char*>(sample.data());
    const std::size_t n = sample.size();
    std::size_t controls = 0, high = 0;
    bool nul = false;
    for (std::size_t i = 0; i < n; ++i) {
        nul |= s[i] == 0;
        controls += (s[i] >= 1 && s[i] <= 7) || (s[i] >= 0x0E && s[i] <= 0x19) || (s[i] >= 0x1C && s[i] <= 0x1F) ||
                    s[i] == 0x7F;
        high += s[i] >= 0x80;
    }
    if (nul || controls * 100 > n)
        return TextKind::Binary;
    if (sample.starts_with("\xEF\xBB\xBF"))
        return TextKind::Utf8;
    if (high == 0)
        return TextKind::AsciiOnly;
    std::vector<std::size_t> malformed;
    for (const reference::RefUnit& unit : reference::RefDecode(sample))
        if (unit.malformed)
            malformed.push_back(unit.offset);
    if (malformed.empty())
        return TextKind::Utf8;
    if (input.size() >= kDetectSampleBytes && malformed.size() == 1) {
        // One sequence cut by the window: a lead and the right bytes after
        // it, fewer than it needs, up to the end.
        const std::size_t at = malformed[0];
        const reference::Lead lead = reference::LeadOf(s[at]);
        bool prefix = lead.need > 0 && n - at - 1 < std::size_t(lead.need);
        for (std::size_t k = at + 1; prefix && k < n; ++k)
            prefix = k == at + 1 ? s[k] >= lead.low && s[k] <= lead.high : s[k] >= 0x80 && s[k] <= 0xBF;
        if (prefix)
            return TextKind::Utf8;
    }
    return TextKind::Ranked;
}

// A lead byte outside ASCII, Latin-1 (C2, C3), Cyrillic (D0, D1) and the
// punctuation, currency and box drawing of E2.
bool UnusualLead(const std::string& input) {
    for (std::size_t i = 0; i < std::min(input.size(), kDetectSampleBytes); ++i) {
        const auto b = static_cast<unsigned char>(input[i]);
        if (b >= 0xC4 && b != 0xD0 && b != 0xD1 && b != 0xE2 && b <= 0xF4)
            return true;
        if (b == 0xE2) {
            const auto next = i + 1 < input.size() ? static_cast<unsigned char>(input[i + 1]) : 0x80;
            if (!((next >= 0x80 && next <= 0x87) || (next >= 0x94 && next <= 0x97)))
                return true;
        }
    }
    return false;
}

}  // namespace

// Random mixtures of Russian UTF-8, its pieces, single-byte letters, ASCII,
// controls and stray bytes, short and around the 64 KiB window: the kind is
// the plain reading's, and the ranking always holds each of the five once.
void TestDetector::kindsAgreeWithAPlainReading() {
    std::mt19937 random(866);
    const std::string utf8 = In(kUtf8, "Ёлки-палки, «щука» — ъ! ");
    const std::string pieces[] = {utf8, utf8.substr(0, 5), In(kKoi8R, "мороз"), In(kCp866, "░▒▓ ║"), "plain text ",
                                  "\r\n\t", "\x1B[1m", std::string(1, '\0'), "\x01", "\x7F", "\xC0\x80",
                                  "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xEF\xBB\xBF", "\xE2\x82"};
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> count(0, 40), byte(0, 255), percent(0, 99);
    for (int round = 0; round < 3000; ++round) {
        std::string input;
        if (round % 100 == 0) {
            // Valid UTF-8 up to around the window's end, then anything.
            input = LongUtf8(kDetectSampleBytes - 8 + std::size_t(count(random) % 12));
            input.resize(std::min(input.size(), kDetectSampleBytes - 4 + std::size_t(count(random) % 8)));
        }
        for (int k = count(random); k > 0; --k)
            input += percent(random) < 80 ? pieces[piece(random)] : std::string(1, char(byte(random)));
        const Detection d = Detect(input);
        // Whether 8-bit text reads as Russian is the model's to say, not a
        // plain reading's; so is a valid UTF-8 reading that is not text,
        // which needs a lead byte Russian UTF-8 text seldom has.
        const TextKind expected = ExpectedKind(input);
        const TextKind kind = d.kind == TextKind::NotRussian ? TextKind::Ranked : d.kind;
        QVERIFY2(kind == expected || (expected == TextKind::Utf8 && kind == TextKind::Ranked && UnusualLead(input)),
                 qPrintable(QByteArray::fromStdString(input.substr(0, 200)).toHex(' ')));
        QCOMPARE(d.byteOrderMark, input.starts_with("\xEF\xBB\xBF"));
        int seen = 0, sum = 0;
        for (const EncodingGuess& g : d.ranking) {
            QVERIFY(g.encoding >= 0 && g.encoding < kEncodingCount);
            QVERIFY(g.confidence >= 0 && g.confidence <= 100);
            seen |= 1 << g.encoding;
            sum += g.confidence;
        }
        QCOMPARE(seen, (1 << kEncodingCount) - 1);
        // What the ranking lacks of 100 is the chance that the text is in
        // none of the five.
        if (d.kind == TextKind::Ranked)
            QVERIFY(sum <= 103);
    }
}

// Quotations of fortunes-ru, whole and as 20-character pieces, each in every
// encoding that carries it.  The pieces that fail are mostly Latin letters
// standing in for Cyrillic ones ("кpышек" with a Latin p), which no reading
// makes Russian.
void TestDetector::realText() {
    const QStringList quotations = Quotations();
    QVERIFY2(quotations.size() > 1000, "fortunes-ru is not installed (tools/deps.sh test)");
    int wholeTried = 0, piecesTried = 0, piecesRight = 0;
    for (qsizetype q = 0; q < quotations.size(); q += 3) {
        const QString& quotation = quotations[q];
        for (int encoding = 0; encoding < kEncodingCount; ++encoding) {
            if (quotation.size() >= 60) {
                const std::string bytes = In(encoding, quotation.toStdString());
                if (!bytes.empty()) {
                    ++wholeTried;
                    const Detection d = Detect(bytes);
                    QVERIFY2(d.best() == encoding,
                             qPrintable(QStringLiteral("%1 read as %2").arg(quotation).arg(d.best())));
                }
            }
            const QString flat = quotation.simplified();
            for (qsizetype at = 0; at + 20 <= flat.size(); at += 40) {
                const std::string bytes = In(encoding, flat.mid(at, 20).toStdString());
                if (bytes.empty() || Detect(bytes).kind == TextKind::AsciiOnly)
                    continue;
                ++piecesTried;
                piecesRight += Detect(bytes).best() == encoding;
            }
        }
    }
    qInfo("%d whole quotations, %d of %d pieces right", wholeTried, piecesRight, piecesTried);
    QVERIFY(wholeTried > 1000);
    QVERIFY(piecesTried > 5000);
    QVERIFY2(piecesRight >= piecesTried * 0.995,
             qPrintable(QStringLiteral("%1 of %2 pieces right").arg(piecesRight).arg(piecesTried)));
}

// In CP866 р–я are UTF-8's lead bytes and а–п its continuation bytes, so
// "только" (E2 AE AB EC AA AE) is valid UTF-8, of a symbol and a Hangul
// syllable: a reading that is not text loses to the CP866 one.
void TestDetector::cp866ValidAsUtf8_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("one word") << QStringLiteral("только");
    QTest::newRow("the words that are valid UTF-8, in a line")
        << QStringLiteral("только так список том уже тем раз чем");
    QTest::newRow("an eleven-letter text") << QStringLiteral("так уже тем");
    std::string english;
    for (int i = 0; i < 40; ++i)
        english += "The build farm sends its logs to the usual list every night. ";
    QTest::newRow("English with one Russian word: under 1 % Cyrillic")
        << QString::fromStdString(english + "список: только так.\n" + english);
}

void TestDetector::cp866ValidAsUtf8() {
    QFETCH(QString, text);
    const std::string bytes = In(kCp866, text.toStdString());
    QVERIFY(!bytes.empty());
    QVERIFY2(reference::RefValid(bytes), "the CP866 bytes are meant to be valid UTF-8");
    const Detection d = Detect(bytes);
    QCOMPARE(d.kind, TextKind::Ranked);
    QCOMPARE(d.best(), kCp866);
    // Russian UTF-8 with its usual marks stays UTF-8 at once.
    QCOMPARE(Detect(In(kUtf8, text.toStdString() + " — «№ 5»")).kind, TextKind::Utf8);
}

// 8-bit text that none of the five reads as Russian, and UTF-8 too broken
// to be named.
void TestDetector::notRussian_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Latin-1 French word") << QByteArray("r\xE9sum\xE9");
    QTest::newRow("a byte UTF-8 never has between letters") << QByteArray("a\x98" "b");
    QTest::newRow("cp1252 German sentence")
        << QByteArray("F\xFCr gro\xDF" "e Dateien w\xE4hlt man die \xDC" "bersicht.");
    QTest::newRow("only no-break spaces and quotes in French")
        << QByteArray("Il faut lancer \xAB\xA0preinst\xA0\xBB avant la mise a jour.");
    std::mt19937 random(1252);
    std::uniform_int_distribution<int> high(0x80, 0xFF);
    QByteArray noise;
    for (int i = 0; i < 400; ++i)
        noise += char(high(random));
    QTest::newRow("random bytes above 0x7F") << noise;
}

void TestDetector::notRussian() {
    QFETCH(QByteArray, bytes);
    const Detection d = Detect(Std(bytes));
    QCOMPARE(d.kind, TextKind::NotRussian);
    for (const EncodingGuess& g : d.ranking)
        QCOMPARE(g.confidence, 0);
}

// French, German and Spanish from Debian's manual pages, in cp1252 and
// Latin-1: never one of the five above 50 %.  A few Spanish pages are UTF-8
// read as Latin-1 by their translator ("Ã³rdenes"); written back they are
// UTF-8, and left out.
void TestDetector::europeanText() {
    int tried = 0;
    for (const QString& language : {QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("es")}) {
        const QStringList pages = ManualPages(language, 40);
        QVERIFY2(pages.size() >= 20, qPrintable(language + QStringLiteral(": manual pages are not installed "
                                                                           "(tools/deps.sh test)")));
        for (const QString& page : pages) {
            for (qsizetype at = 0; at + 400 <= page.size(); at += 997) {
                for (const int length : {20, 60, 400}) {
                    const QString piece = page.mid(at, length);
                    for (const char* codec : {"CP1252", "ISO-8859-1"}) {
                        const oracle::IconvResult r = oracle::Convert("UTF-8", codec, piece.toStdString());
                        if (!r.ok || reference::RefValid(r.bytes))
                            continue;
                        ++tried;
                        const Detection d = Detect(r.bytes);
                        QVERIFY2(d.kind != TextKind::Utf8 &&
                                     (d.kind != TextKind::Ranked || d.ranking[0].confidence <= 50),
                                 qPrintable(QStringLiteral("%1 in %2: %3 at %4 %").arg(piece, QLatin1String(codec))
                                                .arg(d.best())
                                                .arg(d.ranking[0].confidence)));
                    }
                }
            }
        }
    }
    qInfo("%d pieces of European text", tried);
    QVERIFY(tried > 1000);
}

QTEST_GUILESS_MAIN(TestDetector)
#include "test_detector.moc"
