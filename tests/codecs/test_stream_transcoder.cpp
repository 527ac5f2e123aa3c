// The streaming transcoder against Transcode of the whole input, against
// glibc's iconv, and against an expectation worked out plainly from the
// reference UTF-8 reader and the tables: input cut at random places, at
// every place, and fed a byte at a time, under both policies.

#include "encoding/stream_transcoder.h"
#include "codec_fixture.h"
#include "support/iconv_oracle.h"
#include "support/utf8_reference.h"

#include <QTest>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace talver;
using namespace codec_fixture;

namespace {

// What one streamed run produced. The output gathers every piece handed back, including what came
// out of the call that failed, and the error is read from the transcoder once the run is over.
struct Streamed {
    bool ok = true;
    std::string output;
    StreamError error;
};

// Feeds the input cut at `cuts` (sorted offsets; repeats make empty pieces).
Streamed Stream(const Codec& from, const Codec& to, ErrorPolicy policy, std::string_view input,
                const std::vector<std::size_t>& cuts) {
    // The cuts must be in ascending order and no larger than the input: an offset below the
    // previous one would make `end - at` wrap around and feed the wrong bytes. With input "abc"
    // and cuts {1}, the ends become {1, 3} and the pieces are "a" and "bc".
    StreamTranscoder transcoder(from, to, policy);
    Streamed result;
    QByteArray piece;
    std::size_t at = 0;
    std::vector<std::size_t> ends = cuts;
    // The end of the input is the last cut, so the tail is fed too. With no cuts this is a single
    // Feed of everything, and for an empty input a single Feed of nothing.
    ends.push_back(input.size());
    for (std::size_t end : ends) {
        result.ok = transcoder.Feed(input.substr(at, end - at), piece);
        // Appended before the result is looked at, because a Feed that fails still delivers what
        // it converted ahead of the bad unit. Each call replaces what `piece` held, so nothing is
        // added twice.
        result.output.append(piece.constData(), std::size_t(piece.size()));
        at = end;
        if (!result.ok)
            break;
    }
    // Feed cannot know whether more bytes will come, so a sequence left incomplete at the end of
    // the input can only be judged by Finish. After a failed Feed the run is already over and
    // Finish is not called.
    if (result.ok) {
        result.ok = transcoder.Finish(piece);
        result.output.append(piece.constData(), std::size_t(piece.size()));
    }
    result.error = transcoder.error();
    // The two flags are opposites, so being equal is the disagreement. qFail only records the
    // failure; the QFAIL macro would also do a bare return, which a function returning a value
    // cannot have. The calling test finds out through currentTestFailed().
    if (result.ok == transcoder.failed())
        QTest::qFail("failed() disagrees with what Feed and Finish returned", __FILE__, __LINE__);
    return result;
}

// Cuts at 0 to n - 1; Stream adds n itself. For n = 3 the pieces are an empty one and then three
// of one byte, so an empty Feed at the very start is covered as well.
std::vector<std::size_t> EveryByte(std::size_t n) {
    std::vector<std::size_t> cuts;
    for (std::size_t k = 0; k < n; ++k)
        cuts.push_back(k);
    return cuts;
}

// Tells whether the encoding can represent the character. ASCII is taken as common to all of them,
// so only the upper half, indexed by byte minus 0x80, is searched; `high` is not touched for
// UTF-8.
bool Has(const Codec& codec, char32_t cp) {
    if (codec.isUtf8() || cp < 0x80)
        return true;
    return std::find(codec.high->begin(), codec.high->end(), cp) != codec.high->end();
}

// Where a strict stream must stop, read plainly: the first unit, in order,
// that is ill-formed or that the target lacks, with its line and column as
// a text box counts them.
StreamError Expected(const Codec& from, const Codec& to, std::string_view input) {
    std::vector<reference::RefUnit> units;
    if (from.isUtf8()) {
        units = reference::RefDecode(input);
    } else {
        for (std::size_t i = 0; i < input.size(); ++i) {
            const unsigned char b = static_cast<unsigned char>(input[i]);
            // In a single-byte source each byte is one unit and none is marked malformed, so such
            // a stream can only stop on a character the target lacks. Byte 0xE0 is looked up at
            // index 0x60.
            units.push_back({b < 0x80 ? char32_t(b) : char32_t((*from.high)[b - 0x80]), i, false});
        }
    }
    StreamError e;
    // Line and column start at 1 and point at the unit about to be examined. For "ab" followed by
    // an unmappable character the column has moved to 3 when the loop stops there.
    bool afterCr = false;
    for (const reference::RefUnit& unit : units) {
        // Malformed is tested first, since such a unit carries no character worth looking up in
        // the target.
        if (unit.malformed || !Has(to, unit.cp)) {
            e.status = unit.malformed ? ConversionStatus::Malformed : ConversionStatus::Unmappable;
            e.offset = unit.offset;
            // The first byte of the unit, filled in for unmappable characters too: for U+00AB in
            // UTF-8 the byte is 0xC2 and the character 0xAB.
            e.byte = static_cast<unsigned char>(input[unit.offset]);
            e.character = unit.malformed ? 0 : unit.cp;
            return e;
        }
        // The \r has already moved to the next line, so this \n changes nothing. The flag is then
        // cleared below, which makes \r\n\n two line ends and \r\n\r two as well.
        if (unit.cp == '\n' && afterCr) {
            // the second half of \r\n
        } else if (unit.cp == '\n' || unit.cp == '\r') {
            ++e.line;
            e.column = 1;
        } else {
            ++e.column;
        }
        afterCr = unit.cp == '\r';
    }
    // A fresh value rather than `e`, whose line and column have moved along with the text.
    return StreamError{};
}

// The stream against Transcode and the plain expectation.
void CheckStream(const Codec& from, const Codec& to, ErrorPolicy policy, std::string_view input,
                 const std::vector<std::size_t>& cuts) {
    // The QVERIFY and QCOMPARE macros below return from this helper only, not from the test that
    // called it. Callers therefore have to ask currentTestFailed() afterwards, or they would go on
    // to the next input.
    const Streamed got = Stream(from, to, policy, input, cuts);
    // Replacing never stops the stream, so there is no place to check: the joined pieces must
    // equal the conversion of the whole input.
    if (policy == ErrorPolicy::Replace) {
        QByteArray whole;
        QVERIFY(Transcode(from, to, input, whole, policy).ok());
        QVERIFY(got.ok);
        QCOMPARE(Bytes(got.output), whole);
        return;
    }
    const StreamError want = Expected(from, to, input);
    QCOMPARE(int(got.error.status), int(want.status));
    QCOMPARE(got.ok, want.status == ConversionStatus::Ok);
    // Length of the part ahead of the stopping unit. It ends on a unit boundary and holds only
    // units the target has, so the strict Transcode of it must succeed, and the stream must have
    // delivered exactly that much before stopping.
    const std::size_t good = got.ok ? input.size() : std::size_t(want.offset);
    QByteArray before;
    QVERIFY(Transcode(from, to, input.substr(0, good), before, policy).ok());
    QCOMPARE(Bytes(got.output), before);
    // The place of the error has a meaning only after a stop.
    if (got.ok)
        return;
    QCOMPARE(got.error.offset, want.offset);
    QCOMPARE(got.error.line, want.line);
    QCOMPARE(got.error.column, want.column);
    QCOMPARE(uint(got.error.byte), uint(want.byte));
    QCOMPARE(uint(got.error.character), uint(want.character));
}

// Text of characters the source has, some the target lacks; UTF-8 with
// bytes overwritten, cut or doubled now and then.
std::string RandomInput(const Codec& from, std::mt19937& random) {
    // Built on the first call and shared by all later ones.
    static const std::vector<char32_t> alphabet = MixedAlphabet();
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 120), percent(0, 99);
    QString text;
    for (int k = length(random); k > 0; --k) {
        char32_t cp = alphabet[pick(random)];
        // Draws again until the source has the character, so the alphabet must hold at least one
        // for every source or this never ends. The target is not consulted, which is how
        // unmappable characters get into the input.
        while (!Has(from, cp))
            cp = alphabet[pick(random)];
        text.append(QStringView(QChar::fromUcs4(cp)));
    }
    QByteArray bytes;
    Encode(from, text, bytes, ErrorPolicy::Strict);
    // About two in five UTF-8 inputs are tampered with. The empty case must be kept out, because
    // the range 0 to size - 1 would be invalid.
    if (from.isUtf8() && !bytes.isEmpty() && percent(random) < 40) {
        const qsizetype at = std::uniform_int_distribution<qsizetype>(0, bytes.size() - 1)(random);
        // Overwriting puts in a byte from 0x80 to 0xE3, truncating keeps at least one byte, and
        // doubling repeats two bytes, or one at the very end. The result may still be well formed,
        // for instance when a whole two-byte letter is doubled, so callers must not count on an
        // error.
        switch (percent(random) % 3) {
        case 0: bytes[at] = char(percent(random) + 0x80); break;
        case 1: bytes.truncate(at + 1); break;
        default: bytes.insert(at, bytes.mid(at, 2)); break;
        }
    }
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Up to ten cuts, both ends of the input included, sorted as Stream needs them. Repeated offsets
// are kept on purpose of the empty pieces they make; for n = 0 all of them are 0.
std::vector<std::size_t> RandomCuts(std::size_t n, std::mt19937& random) {
    std::vector<std::size_t> cuts(std::uniform_int_distribution<std::size_t>(0, 10)(random));
    for (std::size_t& cut : cuts)
        cut = std::uniform_int_distribution<std::size_t>(0, n)(random);
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

// Every ordered pair of code pages, a page with itself included, under both policies. The column
// types must match the QFETCH types in the test that reads them.
void AddPairAndPolicyRows() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("strict");
    for (int from : kCodePages)
        for (int to : kCodePages)
            for (bool strict : {false, true})
                QTest::addRow("%s to %s, %s", oracle::IconvName(from), oracle::IconvName(to),
                              strict ? "strict" : "replace")
                    << from << to << strict;
}

}  // namespace

// Qt Test calls each slot ending in _data before the test of the same name, then runs that test
// once per row; stopsForGood has no rows and runs once.
class TestStreamTranscoder : public QObject {
    Q_OBJECT
private slots:
    void randomCuts_data() { AddPairAndPolicyRows(); }
    void randomCuts();
    void everyCut_data();
    void everyCut();
    void againstIconv_data();
    void againstIconv();
    void lineAndColumn_data();
    void lineAndColumn();
    void stopsForGood();
    void longRuns_data();
    void longRuns();
};

void TestStreamTranscoder::randomCuts() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, strict);
    const Codec& source = *CodecForCodePage(from);
    const Codec& target = *CodecForCodePage(to);
    const ErrorPolicy policy = strict ? ErrorPolicy::Strict : ErrorPolicy::Replace;
    // The seed comes from the row alone, so a row gets the same inputs whether it is run by itself
    // or with the others.
    std::mt19937 random(unsigned(from * 7 + to * 3 + strict));
    for (int n = 0; n < 400; ++n) {
        const std::string input = RandomInput(source, random);
        CheckStream(source, target, policy, input, RandomCuts(input.size(), random));
        // Feeding byte by byte takes one call per byte, so only every eighth input gets it, 50 of
        // the 400.
        if (n % 8 == 0)
            CheckStream(source, target, policy, input, EveryByte(input.size()));
        // Stops at the first bad input and prints its bytes, which the comparison inside
        // CheckStream does not show in full.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QString("input %1: %2").arg(n).arg(Bytes(input).toHex(' '))));
    }
}

// These inputs are written as plain C strings, so a zero byte in one would end it early. In
// "\x80z" the z ends the escape; a letter from a to f there would be read as another hex digit.
void TestStreamTranscoder::everyCut_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("two-byte letter") << QByteArray("\xD0\x96\xD0\xB6");
    QTest::newRow("three-byte euro sign") << QByteArray("a\xE2\x82\xAC");
    QTest::newRow("four-byte emoji") << QByteArray("\xF0\x9F\x98\x80z");
    QTest::newRow("three bytes cut short before ASCII") << QByteArray("\xE2\x82z");
    QTest::newRow("four bytes cut short before a letter") << QByteArray("\xF0\x9F\x98\xD0\x96");
    // Here, and in the surrogate and past U+10FFFF rows, the second byte alone rules the sequence
    // out, although it looks like a continuation. When a cut falls after the lead byte, that
    // decision has to be made in a later piece.
    QTest::newRow("overlong second byte") << QByteArray("\xE0\x80\x80");
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80");
    QTest::newRow("lead after lead") << QByteArray("\xC2\xC2\xA0");
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
    QTest::newRow("stray continuations") << QByteArray("\x80\xBF\xD0\x96\x80");
    QTest::newRow("cut at the very end") << QByteArray("\xD0\x96\xF0\x9F\x98");
    QTest::newRow("line ends around a typographic quote") << QByteArray("\r\n\xC2\xAB\r\r\n\xE2\x84\x96\n");
}

// Every cut into two and into three pieces, and a byte at a time, from
// UTF-8 to each encoding under both policies.
void TestStreamTranscoder::everyCut() {
    QFETCH(QByteArray, input);
    const Codec& utf8 = *CodecForCodePage(65001);
    const std::size_t n = std::size_t(input.size());
    for (const Codec& to : kEncodings) {
        for (ErrorPolicy policy : {ErrorPolicy::Replace, ErrorPolicy::Strict}) {
            CheckStream(utf8, to, policy, View(input), EveryByte(n));
            // With a equal to b the middle piece is empty, and with a = 0 and b = n the whole
            // input lies between two empty pieces. The number of pairs grows with the square of
            // the length: 78 for the longest row, 11 bytes, so the inputs are best kept short.
            for (std::size_t a = 0; a <= n; ++a)
                for (std::size_t b = a; b <= n; ++b)
                    CheckStream(utf8, to, policy, View(input), {a, b});
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QString("to %1").arg(to.name)));
        }
    }
}

void TestStreamTranscoder::againstIconv_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    for (int from : kCodePages)
        for (int to : kCodePages)
            QTest::addRow("%s to %s", oracle::IconvName(from), oracle::IconvName(to)) << from << to;
}

// iconv converts in order too and stops at the first unit it refuses.
void TestStreamTranscoder::againstIconv() {
    QFETCH(int, from);
    QFETCH(int, to);
    const Codec& source = *CodecForCodePage(from);
    const Codec& target = *CodecForCodePage(to);
    std::mt19937 random(unsigned(from + to));
    for (int n = 0; n < 300; ++n) {
        const std::string input = RandomInput(source, random);
        const oracle::IconvResult ref = oracle::Convert(oracle::IconvName(from), oracle::IconvName(to), input);
        const Streamed got = Stream(source, target, ErrorPolicy::Strict, input, RandomCuts(input.size(), random));
        // Both must agree on whether the input converts at all; then either the full output or the
        // offset of the stop is compared.
        QCOMPARE(got.ok, ref.ok);
        if (ref.ok)
            QCOMPARE(Bytes(got.output), Bytes(ref.bytes));
        else
            QCOMPARE(got.error.offset, std::uint64_t(ref.stop));
        // A QCOMPARE above leaves the test by itself, so what is caught here is a failure recorded
        // inside Stream.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QString("input %1: %2").arg(n).arg(Bytes(input).toHex(' '))));
    }
}

void TestStreamTranscoder::lineAndColumn_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<uint>("what");  // the byte (malformed) or the character (unmappable)
    const int malformed = int(ConversionStatus::Malformed), unmappable = int(ConversionStatus::Unmappable);
    QTest::newRow("first line") << 65001 << 20866 << QByteArray("ab\xC2\xAB") << unmappable << 2 << 1 << 3 << 0xABu;
    QTest::newRow("after \\n") << 65001 << 20866 << QByteArray("a\n\xD0\xB1\xD0\xB2\xC2\xAB") << unmappable << 6 << 2
                               << 3 << 0xABu;
    QTest::newRow("\\r\\n is one line end") << 65001 << 20866 << QByteArray("a\r\n\xC2\xAB") << unmappable << 3 << 2
                                            << 1 << 0xABu;
    QTest::newRow("a lone \\r ends a line") << 65001 << 20866 << QByteArray("a\rb\xC2\xAB") << unmappable << 3 << 2
                                            << 2 << 0xABu;
    QTest::newRow("\\n\\r is two line ends") << 65001 << 866 << QByteArray("\n\r\xE2\x80\x94") << unmappable << 2
                                             << 3 << 1 << 0x2014u;
    QTest::newRow("\\r\\n\\r is two line ends") << 65001 << 866 << QByteArray("\r\n\r\xE2\x80\x94") << unmappable << 3
                                                << 3 << 1 << 0x2014u;
    // Two letters of two bytes each and an x make 5 bytes but 3 characters, hence offset 5 and
    // column 4.
    QTest::newRow("columns count characters, not bytes")
        << 65001 << 20866 << QByteArray("\xD0\xB6\xD0\xB6x\xE2\x84\x96") << unmappable << 5 << 1 << 4 << 0x2116u;
    QTest::newRow("malformed byte") << 65001 << 1251 << QByteArray("\xD0\x96\n\xC0x") << malformed << 3 << 2 << 1
                                    << 0xC0u;
    // Nothing is wrong with 0xD0 until the input ends, yet the place reported is that of the byte
    // itself, offset 3, and not the end of the input.
    QTest::newRow("cut short at the end") << 65001 << 1251 << QByteArray("abc\xD0") << malformed << 3 << 1 << 4
                                          << 0xD0u;
    // The order in the input decides, not the kind of error: the unmappable character at 0 wins
    // over the malformed byte at 2.
    QTest::newRow("unmappable before a later malformed byte")
        << 65001 << 20866 << QByteArray("\xC2\xAB\xC0") << unmappable << 0 << 1 << 1 << 0xABu;
    QTest::newRow("single-byte source counts bytes")
        << 1251 << 20866 << QByteArray("\xE0\xE1\r\n\xE2\xAB") << unmappable << 5 << 2 << 2 << 0xABu;
    QTest::newRow("UTF-8 to UTF-8") << 65001 << 65001 << QByteArray("\xD0\x96\r\r\xED\xA0\x80") << malformed << 4
                                    << 3 << 1 << 0xEDu;
}

// The same place whichever way the input is cut.
void TestStreamTranscoder::lineAndColumn() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(int, offset);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(uint, what);
    const Codec& source = *CodecForCodePage(from);
    const Codec& target = *CodecForCodePage(to);
    const std::size_t n = std::size_t(input.size());
    // The whole input at once and byte by byte; the loop below adds one cut at each offset, 0 and
    // n included, where one of the two pieces is empty.
    std::vector<std::vector<std::size_t>> cutsList = {{}, EveryByte(n)};
    for (std::size_t a = 0; a <= n; ++a)
        cutsList.push_back({a});
    for (const auto& cuts : cutsList) {
        const Streamed got = Stream(source, target, ErrorPolicy::Strict, View(input), cuts);
        QVERIFY(!got.ok);
        QCOMPARE(int(got.error.status), status);
        QCOMPARE(got.error.offset, std::uint64_t(offset));
        QCOMPARE(got.error.line, std::uint64_t(line));
        QCOMPARE(got.error.column, std::uint64_t(column));
        // The column `what` holds either kind of value, and the status tells which field of the
        // error to compare it with.
        QCOMPARE(status == int(ConversionStatus::Malformed) ? uint(got.error.byte) : uint(got.error.character), what);
        QByteArray before;
        QVERIFY(Transcode(source, target, View(input).substr(0, std::size_t(offset)), before, ErrorPolicy::Strict).ok());
        QCOMPARE(Bytes(got.output), before);
    }
}

void TestStreamTranscoder::stopsForGood() {
    StreamTranscoder transcoder(*CodecForCodePage(65001), *CodecForCodePage(1251), ErrorPolicy::Strict);
    // Starts with contents, to show that Feed replaces the buffer rather than appending to it.
    QByteArray out = "stale";
    QVERIFY(!transcoder.Feed("ok\xFF", out));
    QCOMPARE(out, QByteArray("ok"));
    QVERIFY(transcoder.failed());
    // "more" would convert without trouble, so the refusal can only come from the earlier failure.
    // The buffer is emptied all the same, and a caller that appends it regardless adds nothing.
    QVERIFY(!transcoder.Feed("more", out));
    QVERIFY(out.isEmpty());
    QVERIFY(!transcoder.Finish(out));
    QVERIFY(out.isEmpty());
    // The calls made after the failure leave the first error in place.
    QCOMPARE(transcoder.error().offset, std::uint64_t(2));
}

void TestStreamTranscoder::longRuns_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<int>("badAt");  // permille of the input where a bad unit goes; -1: none
    const std::pair<int, int> pairs[] = {{1251, 20866}, {866, 65001}, {65001, 1251}, {65001, 866}, {20866, 28595}};
    // Five pairs, two policies and four places make 40 rows. The pointer from qPrintable belongs
    // to a temporary that lives until the end of the whole statement, so addRow can still read it.
    for (const auto& [from, to] : pairs)
        for (bool strict : {false, true})
            for (int badAt : {-1, 0, 250, 999})
                QTest::addRow("%s to %s, %s, %s", oracle::IconvName(from), oracle::IconvName(to),
                              strict ? "strict" : "replace",
                              badAt < 0 ? "all good" : qPrintable(QString("a bad unit at %1 ‰").arg(badAt)))
                    << from << to << strict << badAt;
}

// Runs long enough to be converted in pieces on several cores (a megabyte
// and a half: six pieces), with a unit the target lacks or, from UTF-8, a
// malformed one, at the start, a quarter in (past the first piece) or at
// the end, and UTF-8 sequences across every place a piece may be cut: the
// output joined, the stop and its line and column as from one piece.
void TestStreamTranscoder::longRuns() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, strict);
    QFETCH(int, badAt);
    const Codec& source = *CodecForCodePage(from);
    const Codec& target = *CodecForCodePage(to);
    // The policy is not part of the seed, so the strict and the replacing row of a pair build the
    // same text before the bad unit goes in.
    std::mt19937 random(unsigned(from * 5 + to + badAt));
    std::string input;
    // 3 << 19 is 1,572,864 bytes; the last input added may carry the text a little past that.
    while (input.size() < (std::size_t(3) << 19))
        input += RandomInput(source, random) + "\r\n";
    if (badAt >= 0) {
        // From UTF-8 a character no single-byte encoding has, then a
        // sequence cut short (strict: the first in order is the one to
        // report) or a stray continuation; from the others a byte the
        // target of the pair lacks (Windows-1251 98, KOI8-R 98 ≤).
        const std::string bad = !source.isUtf8() ? std::string(1, char(0x98))
                                : strict         ? std::string("\xF0\x9F\x98\x80\xE2\x82")
                                                 : std::string("\x80\xF0\x9F\x98\x80");
        // Multiplied before dividing, to keep the fraction. 999 lands about 1,570 bytes before the
        // end, not on the last byte, and from UTF-8 the place may fall inside a sequence.
        const std::size_t at = input.size() * std::size_t(badAt) / 1000;
        input = input.substr(0, at) + bad + input.substr(at);
    }
    CheckStream(source, target, strict ? ErrorPolicy::Strict : ErrorPolicy::Replace, input, {});
    // The second cut leaves a piece of a single byte between two long ones, so the state carried
    // between calls passes from a long run to a tiny one and back.
    CheckStream(source, target, strict ? ErrorPolicy::Strict : ErrorPolicy::Replace, input,
                {input.size() / 3, input.size() / 3 + 1});
}

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestStreamTranscoder)

#include "test_stream_transcoder.moc"
