// The streams of convert's choices, cut into pieces anywhere: substitutions
// (--translit, -c, --replace with either) and line ends give what the whole
// input gives, and a stop is reported at the same place of the whole input.

#include "encoding/line_ends.h"
#include "encoding/substituting_transcoder.h"

#include <QTest>

#include <string>
#include <vector>

namespace {

using talver::Codec;
using talver::kEncodings;

// Gives a reference into the encodings' table. A code page that is not there gives the first
// entry, so a mistyped number in a row tests another codec instead of failing here.
const Codec& CodecOf(int codePage) {
    for (const Codec& codec : kEncodings)
        if (codec.codePage == codePage)
            return codec;
    return kEncodings[0];
}

struct Result {
    std::string out;
    bool ok = true;
    talver::StreamError error;
};

// The input in pieces cut at `cuts` (ascending offsets).
Result Substituted(const Codec& from, const Codec& to, talver::Substitutions choices, const std::string& input,
                   const std::vector<std::size_t>& cuts) {
    // One transcoder takes all the pieces, since a character cut between two of them can only be
    // completed from what the stream kept.
    talver::SubstitutingTranscoder stream(from, to, choices);
    Result result;
    QByteArray out;
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        // Feed stands left of && so that it runs even after an earlier failure, and a failure once
        // seen stays. The whole of out is added after each call, so a call must leave there only
        // what it produced itself.
        result.ok = stream.Feed(std::string_view(input).substr(at, cut - at), out) && result.ok;
        result.out += out.toStdString();
        at = cut;
    }
    result.ok = stream.Feed(std::string_view(input).substr(at), out) && result.ok;
    result.out += out.toStdString();
    // Only now is it certain that a sequence left open at the end, like the last \xd0 of the omit
    // row, will not be completed; so the error is read after this call.
    result.ok = stream.Finish(out) && result.ok;
    result.out += out.toStdString();
    result.error = stream.error();
    return result;
}

// Unlike Substituted, this reads out once, at the end, so Write and Finish must append to it.
std::string LaidOut(talver::LineEnd mode, const std::string& input, const std::vector<std::size_t>& cuts) {
    talver::LineEndWriter writer(mode);
    QByteArray out;
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        writer.Write(std::string_view(input).substr(at, cut - at), out);
        at = cut;
    }
    writer.Write(std::string_view(input).substr(at), out);
    writer.Finish(out);
    return out.toStdString();
}

}  // namespace

class TestTextLayout : public QObject {
    Q_OBJECT
private slots:
    void substitutionsInAnyPieces_data();
    void substitutionsInAnyPieces();
    void lineEndsInAnyPieces_data();
    void lineEndsInAnyPieces();
};

void TestTextLayout::substitutionsInAnyPieces_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("translit");
    QTest::addColumn<bool>("omit");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("line");    // of the stop
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("offset");

    const QByteArray typography("«Ёж» — №1…\r\nвторая ‰ строка ∞");
    QTest::newRow("translit, UTF-8 to KOI8-R")
        << 65001 << 20866 << typography << true << false << false
        << QByteArray("<<\xb3\xd6>> -- No1...\r\n\xd7\xd4\xcf\xd2\xc1\xd1 %o \xd3\xd4\xd2\xcf\xcb\xc1 ?") << true << 0 << 0 << 0;
    // \xe2\x80 is a sequence broken off by the quote, \x98 a stray continuation byte, \xd0 a lead
    // byte with nothing after it. The valid quotes go too, as KOI8-R has none.
    QTest::newRow("omit, UTF-8 to KOI8-R, invalid bytes too")
        << 65001 << 20866 << QByteArray("a\xe2\x80«b\x98»\xd0") << false << true << false << QByteArray("ab") << true
        << 0 << 0 << 0;
    // The first line takes 7 bytes, two for each quote. On the second, the quotes, bb and the
    // space take 7 more, so \xff is at offset 14 but in column 6: offsets count bytes, columns
    // count characters.
    QTest::newRow("translit then a stop, counted over the whole input")
        << 65001 << 20866 << QByteArray("«a»\r\n«bb» \xff") << true << false << false
        << QByteArray("<<a>>\r\n<<bb>> ") << false << 2 << 6 << 14;
    QTest::newRow("translit and replace: invalid bytes replaced")
        << 65001 << 20866 << QByteArray("«\xc0\x80»") << true << false << true << QByteArray("<<?" "?>>") << true << 0
        << 0 << 0;
    // CP866 has № itself, at \xfc, so it stays one character and is not spelled "No".
    QTest::newRow("translit, Windows-1251 to CP866")
        << 1251 << 866 << QByteArray("\xab\xb9\xbb \x85") << true << false << false << QByteArray("<<\xfc>> ...") << true
        << 0 << 0 << 0;
}

// Whole, in two pieces at every place, and a byte at a time.
void TestTextLayout::substitutionsInAnyPieces() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QByteArray, input);
    QFETCH(bool, translit);
    QFETCH(bool, omit);
    QFETCH(bool, replace);
    QFETCH(QByteArray, output);
    QFETCH(bool, ok);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, offset);
    const talver::Substitutions choices{translit, omit, replace};
    const std::string text = input.toStdString();
    // Starts with one element, the empty cutting. An input of 6 bytes gets seven runs: whole, five
    // with one cut, and one with cuts 1 to 5. No piece is empty.
    std::vector<std::vector<std::size_t>> cuttings{{}};
    for (std::size_t cut = 1; cut < text.size(); ++cut)
        cuttings.push_back({cut});
    std::vector<std::size_t> bytes;
    for (std::size_t cut = 1; cut < text.size(); ++cut)
        bytes.push_back(cut);
    cuttings.push_back(bytes);
    for (const std::vector<std::size_t>& cuts : cuttings) {
        const Result result = Substituted(CodecOf(from), CodecOf(to), choices, text, cuts);
        const QByteArray where = cuts.empty() ? "whole" : QByteArray::number(qulonglong(cuts.size())) + " cuts from " +
                                                              QByteArray::number(qulonglong(cuts.front()));
        QVERIFY2(result.out == output.toStdString(), where.constData());
        QVERIFY2(result.ok == ok, where.constData());
        // The zeros in the rows that succeed are only fillers and are not compared.
        if (!ok) {
            QCOMPARE(int(result.error.line), line);
            QCOMPARE(int(result.error.column), column);
            QCOMPARE(int(result.error.offset), offset);
        }
    }
}

void TestTextLayout::lineEndsInAnyPieces_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    const QByteArray mixed("a\r\nb\nc\rd\r\r\n\n\re\r");
    // Only a CR directly before an LF goes: \r\r\n becomes \r\n, and lone CRs stay.
    QTest::newRow("to LF") << int(talver::LineEnd::Lf) << mixed << QByteArray("a\nb\nc\rd\r\n\n\re\r");
    QTest::newRow("to CR LF") << int(talver::LineEnd::CrLf) << mixed
                              << QByteArray("a\r\nb\r\nc\rd\r\r\n\r\n\re\r");
    QTest::newRow("kept") << int(talver::LineEnd::Keep) << mixed << mixed;
    // Nothing precedes the first LF, so the writer has no earlier byte to judge it by.
    QTest::newRow("to CR LF from the first byte") << int(talver::LineEnd::CrLf) << QByteArray("\n\nx")
                                                  << QByteArray("\r\n\r\nx");
}

void TestTextLayout::lineEndsInAnyPieces() {
    QFETCH(int, mode);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    const std::string text = input.toStdString();
    QCOMPARE(QByteArray::fromStdString(LaidOut(talver::LineEnd(mode), text, {})), output);
    std::vector<std::size_t> bytes;
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
        QCOMPARE(QByteArray::fromStdString(LaidOut(talver::LineEnd(mode), text, {cut})), output);
        bytes.push_back(cut);
    }
    QCOMPARE(QByteArray::fromStdString(LaidOut(talver::LineEnd(mode), text, bytes)), output);
}

QTEST_GUILESS_MAIN(TestTextLayout)
#include "test_text_layout.moc"
