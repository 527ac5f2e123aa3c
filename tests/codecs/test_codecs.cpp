// The five codecs checked against glibc's iconv, the plain UTF-8 reader of
// tests/support, the WHATWG Encoding Standard's windows-1251 byte 0x98, and
// the Unicode Standard's rule of one U+FFFD per maximal ill-formed subpart.
// CTest runs the suite once per code path (TALVER_CODE_PATH); run by hand
// without it, it goes through every path the machine offers.

#include "encoding/code_path.h"
#include "encoding/codec.h"
#include "codec_fixture.h"
#include "kernels.h"
#include "support/iconv_oracle.h"
#include "support/utf8_reference.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace talver;
using namespace codec_fixture;

Q_DECLARE_METATYPE(const Codec*)

namespace {

// Where iconv leaves a byte undefined the WHATWG index still maps it.
const std::map<std::pair<int, int>, char32_t> kWhatwgOnly = {{{1251, 0x98}, 0x0098}};

// The first character of `bytes` in `codePage`, as iconv reads it.
char32_t IconvFirstCharacter(int codePage, std::string_view bytes) {
    // A UTF-8 character takes up to four bytes, so prefixes of growing length are tried until one
    // converts to exactly one UTF-32 unit. For D0 96 the prefix D0 fails as incomplete, then D0 96
    // gives 16 04 00 00, which is U+0416. Empty input leaves nothing to try.
    const std::size_t take = std::min<std::size_t>(bytes.size(), codePage == 65001 ? 4 : 1);
    for (std::size_t n = 1; n <= take; ++n) {
        const oracle::IconvResult r = oracle::Convert(oracle::IconvName(codePage), "UTF-32LE", bytes.substr(0, n));
        if (r.ok && r.bytes.size() == 4) {
            const auto* u = reinterpret_cast<const unsigned char*>(r.bytes.data());
            // The bytes are read as unsigned so that one above 7F is not sign-extended into the
            // bits of the others.
            return char32_t(u[0] | (u[1] << 8) | (u[2] << 16) | (u[3] << 24));
        }
    }
    // This marks "no character" and lies above U+10FFFF, so it cannot be taken for a real result;
    // decodeEveryByte tests for it.
    return 0xFFFFFFFF;
}

// Rows "from to to" for every source in `sources` and every target.
void AddPairRows(const std::vector<int>& sources) {
    // The sources are themselves among the targets, so each one is also paired with itself, where
    // conversion must give back the same bytes.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    for (int from : sources)
        for (int to : kCodePages)
            QTest::newRow(qPrintable(QString("%1 to %2").arg(oracle::IconvName(from), oracle::IconvName(to))))
                << from << to;
}

QString AsciiRun(int n, char c) { return QString(n, QChar(c)); }

// Transcode must give what Decode followed by Encode gives: the same bytes,
// status and character, with the error offset counted in input bytes.
void CompareTranscodeWithDecodeEncode(const Codec& from, const Codec& to, std::string_view input, ErrorPolicy policy) {
    QString decoded;
    QByteArray expected;
    // Decoding has the first say. If it fails, its result is the expected one and Encode does not
    // run, so malformed input is reported even when an earlier character is one the target lacks.
    // In strict mode, UTF-8 E2 84 96 20 C0 into KOI8-R is malformed at offset 4, not unmappable at
    // 0.
    ConversionResult want = Decode(from, input, decoded, policy);
    if (want.ok()) {
        want = Encode(to, decoded, expected, policy);
        // Encode counts its offset in UTF-16 units, Transcode in input bytes. For UTF-8 "Ж№" into
        // KOI8-R, Encode stops at unit 1; the prefix "Ж" takes two bytes in the source encoding,
        // so offset 2 is expected.
        if (!want.ok())  // the input decoded cleanly, so its prefix re-encodes to the same bytes
            want.errorOffset = EncodedLength(from, QStringView(decoded).left(qsizetype(want.errorOffset)));
    }
    // The buffer starts out filled so that a failed Transcode which leaves it alone is caught: on
    // failure the output must be emptied.
    QByteArray got = "stale";
    const ConversionResult result = Transcode(from, to, input, got, policy);
    // A failing QCOMPARE returns from this helper only, not from the test that called it. The
    // callers therefore ask QTest::currentTestFailed() afterwards and stop with a message saying
    // which input it was; a new caller must do the same or it runs on after the failure.
    QCOMPARE(int(result.status), int(want.status));
    QCOMPARE(result.errorOffset, want.errorOffset);
    QCOMPARE(uint(result.character), uint(want.character));
    if (want.ok())
        QCOMPARE(got, expected);
    else
        QVERIFY(got.isEmpty());
}

// Transcode in strict mode must give what iconv gives: the same bytes, or
// the same refusal at the same offset and character.
void CompareWithIconv(int from, int to, std::string_view input) {
    // The callers pass input that is well-formed in `from`, so a refusal can only mean that the
    // target lacks a character. Windows-1251 byte 98 must not come here: iconv refuses it while
    // the codec decodes it.
    const oracle::IconvResult ref = oracle::Convert(oracle::IconvName(from), oracle::IconvName(to), input);
    QByteArray out;
    const ConversionResult result =
        Transcode(*CodecForCodePage(from), *CodecForCodePage(to), input, out, ErrorPolicy::Strict);
    QCOMPARE(result.ok(), ref.ok);
    if (ref.ok) {
        QCOMPARE(out, Bytes(ref.bytes));
        return;
    }
    QCOMPARE(result.errorOffset, ref.stop);
    // The oracle reports only where it stopped, so the character is found by reading the input
    // again from that offset.
    QCOMPARE(uint(result.character), uint(IconvFirstCharacter(from, input.substr(ref.stop))));
    QVERIFY(out.isEmpty());
}

}  // namespace

// The suite keeps nothing between its slots, and main makes a new instance for each code path.
// Random tests seed their own generators with fixed values, so every path meets the same inputs
// and a failure can be repeated.
class TestCodecs : public QObject {
    Q_OBJECT
private slots:
    void lookup_data();
    void lookup();

    void decodeEveryByte_data();
    void decodeEveryByte();
    void encodeEveryBmpCharacter_data();
    void encodeEveryBmpCharacter();
    void transcodeEveryByte_data();
    void transcodeEveryByte();

    void randomTexts_data();
    void randomTexts();

    void malformedUtf8_data();
    void malformedUtf8();
    void corruptedUtf8();
    void typographyAtEveryLane_data();
    void typographyAtEveryLane();
    void boxDrawing_data();
    void boxDrawing();
    void boxDrawingEveryCharacter();

    void encodeUnrepresentable_data();
    void encodeUnrepresentable();

    void lengths_data();
    void lengths();

    void lineEnds();

    void unknownPathNamed();
};

void TestCodecs::lookup_data() {
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<bool>("known");
    QTest::newRow("1251") << 1251 << "Windows-1251" << true;
    QTest::newRow("866") << 866 << "CP866" << true;
    QTest::newRow("20866") << 20866 << "KOI8-R" << true;
    QTest::newRow("28595") << 28595 << "ISO-8859-5" << true;
    QTest::newRow("65001") << 65001 << "UTF-8" << true;
    // The name differs in case only, and the test still wants the very codec that page 20866
    // gives.
    QTest::newRow("charset names ignore case") << 20866 << "koi8-r" << true;
    QTest::newRow("437") << 437 << "IBM437" << false;
    QTest::newRow("1252") << 1252 << "Windows-1252" << false;
    QTest::newRow("zero") << 0 << "" << false;
    QTest::newRow("negative") << -1251 << "-Windows-1251" << false;
    QTest::newRow("65000 (UTF-7)") << 65000 << "UTF-7" << false;
    QTest::newRow("20867") << 20867 << "KOI8-U" << false;
}

void TestCodecs::lookup() {
    QFETCH(int, codePage);
    QFETCH(QString, charset);
    QFETCH(bool, known);
    const Codec* byPage = CodecForCodePage(codePage);
    const Codec* byName = CodecForCharset(charset);
    // An unknown page or name must give null, not some default codec. The other tests dereference
    // the result at once, which holds because their pages come from kEncodings or are among the
    // known rows here.
    QCOMPARE(byPage != nullptr, known);
    QCOMPARE(byName != nullptr, known);
    if (known) {
        // The pointers are compared, not the contents: both lookups must lead to the same Codec
        // object.
        QCOMPARE(byPage, byName);
        QCOMPARE(byPage->codePage, codePage);
    }
    QCOMPARE(HostAnsiCodec().codePage, 1251);
}

void TestCodecs::decodeEveryByte_data() {
    QTest::addColumn<int>("codePage");
    for (int page : kSingleBytePages)
        QTest::newRow(oracle::IconvName(page)) << page;
}

void TestCodecs::decodeEveryByte() {
    QFETCH(int, codePage);
    const Codec& codec = *CodecForCodePage(codePage);
    QString expectedAll;
    std::string all;
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, char(b));
        char32_t expected = IconvFirstCharacter(codePage, byte);
        if (expected == 0xFFFFFFFF) {
            const auto whatwg = kWhatwgOnly.find({codePage, b});
            // A byte iconv leaves undefined passes only if kWhatwgOnly lists it, so another gap in
            // iconv's table fails the test instead of going unchecked.
            QVERIFY2(whatwg != kWhatwgOnly.end(), qPrintable(QString("iconv leaves byte %1 undefined").arg(b, 2, 16)));
            expected = whatwg->second;
        }
        // One UTF-16 unit per byte is what the comparisons below rely on, when they build the
        // expected text from single QChars.
        QVERIFY(expected < 0x10000);
        // Every byte is defined in these encodings, so both policies must agree; Replace has
        // nothing to put U+FFFD for.
        for (ErrorPolicy policy : {ErrorPolicy::Strict, ErrorPolicy::Replace}) {
            QString text;
            QVERIFY(Decode(codec, byte, text, policy).ok());
            QCOMPARE(text, QString(QChar(char16_t(expected))));
        }
        expectedAll += QChar(char16_t(expected));
        all += char(b);
    }
    // The whole byte range at every alignment, through the bulk loops.
    for (int pad = 0; pad < 32; ++pad) {
        // With 32 paddings, each byte value visits every position modulo 32. The second copy lies
        // 256 bytes after the first, hence at the same position but further into the loop: with
        // pad 5, byte 00 stands at 5 and at 261.
        const std::string input = std::string(pad, 'x') + all + all;
        QString text;
        QVERIFY(Decode(codec, input, text, ErrorPolicy::Strict).ok());
        QCOMPARE(text, AsciiRun(pad, 'x') + expectedAll + expectedAll);
        QByteArray back;
        // Encoding the text must give back the input exactly, which also shows that no two bytes
        // decode to the same character.
        QVERIFY(Encode(codec, text, back, ErrorPolicy::Strict).ok());
        QCOMPARE(View(back), std::string_view(input));
    }
}

void TestCodecs::encodeEveryBmpCharacter_data() {
    QTest::addColumn<int>("codePage");
    for (int page : kCodePages)
        QTest::newRow(oracle::IconvName(page)) << page;
}

void TestCodecs::encodeEveryBmpCharacter() {
    QFETCH(int, codePage);
    const Codec& codec = *CodecForCodePage(codePage);
    // The exceptions for this page, turned round to lead from character to byte. For Windows-1251
    // it holds U+0098 with byte 98; for the other pages it stays empty, and iconv alone decides.
    std::map<char32_t, int> whatwg;
    for (const auto& [key, cp] : kWhatwgOnly)
        if (key.first == codePage)
            whatwg[cp] = key.second;
    for (char32_t cp = 0; cp < 0x10000; ++cp) {
        // A single QChar is one UTF-16 unit, so the values D800 to DFFF arrive here as lone
        // surrogates, which must be refused even by UTF-8.
        const QString text = QChar(char16_t(cp));
        QByteArray out;
        const ConversionResult result = Encode(codec, text, out, ErrorPolicy::Strict);
        const oracle::IconvResult ref = oracle::Convert("UTF-32LE", oracle::IconvName(codePage), Utf32(cp));
        const auto extra = whatwg.find(cp);
        if (ref.ok || extra != whatwg.end()) {
            // This guards the oracle rather than the codec: were iconv to accept a surrogate, the
            // comparison would demand the wrong result.
            QVERIFY2(cp < 0xD800 || cp > 0xDFFF, "iconv accepted a lone surrogate");
            QVERIFY2(result.ok(), qPrintable(QString("U+%1 should encode").arg(uint(cp), 4, 16, QChar('0'))));
            QCOMPARE(out, ref.ok ? Bytes(ref.bytes) : QByteArray(1, char(extra->second)));
        } else {
            QVERIFY2(!result.ok(), qPrintable(QString("U+%1 has no byte in iconv").arg(uint(cp), 4, 16, QChar('0'))));
            QCOMPARE(int(result.status), int(ConversionStatus::Unmappable));
            // The text holds one character, so the failure can only be at unit 0.
            QCOMPARE(result.errorOffset, std::size_t(0));
            QCOMPARE(uint(result.character), uint(cp));
            QVERIFY(out.isEmpty());
            QVERIFY(Encode(codec, text, out, ErrorPolicy::Replace).ok());
            // Replace writes a question mark in UTF-8 too, where a lone surrogate might be
            // expected to become EF BF BD.
            QCOMPARE(out, QByteArray("?"));
        }
    }
    // Beyond the BMP: four bytes of UTF-8, nothing in a single-byte encoding.
    for (char32_t cp : {char32_t(0x10000), char32_t(0x1F600), char32_t(0x10FFFF)}) {
        // The text is two UTF-16 units here, but a refusal must name the whole code point, such as
        // 1F600, and not its first surrogate D83D.
        const QString text = QString::fromUcs4(&cp, 1);
        QByteArray out;
        const ConversionResult result = Encode(codec, text, out, ErrorPolicy::Strict);
        const oracle::IconvResult ref = oracle::Convert("UTF-32LE", oracle::IconvName(codePage), Utf32(cp));
        QCOMPARE(result.ok(), ref.ok);
        if (ref.ok)
            QCOMPARE(out, Bytes(ref.bytes));
        else
            QCOMPARE(uint(result.character), uint(cp));
    }
}

// Only single-byte sources fit, since a lone byte from 80 up is no character in UTF-8. The targets
// include UTF-8.
void TestCodecs::transcodeEveryByte_data() { AddPairRows(kSingleBytePages); }

void TestCodecs::transcodeEveryByte() {
    QFETCH(int, from);
    QFETCH(int, to);
    const Codec& source = *CodecForCodePage(from);
    const Codec& target = *CodecForCodePage(to);
    for (int b = 0; b < 256; ++b) {
        // The byte after a run of ASCII, so that fast paths hand over to the
        // table at each alignment; before one ASCII byte or before a run,
        // so that it falls in either block of a 32-byte round as well.
        for (int pad : {0, 7, 15, 16, 31, 32, 33}) {
            for (int tail : {1, 40}) {
                // The two tails give short and long inputs for the same byte: pad 7 with tail 1
                // makes 9 bytes, less than one 16-byte block, while pad 7 with tail 40 makes 48,
                // with the byte inside the first 32.
                std::string input = std::string(pad, 'a') + char(b) + std::string(tail, 'z');
                CompareTranscodeWithDecodeEncode(source, target, input, ErrorPolicy::Strict);
                CompareTranscodeWithDecodeEncode(source, target, input, ErrorPolicy::Replace);
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(QString("byte %1 after %2 ASCII bytes, before %3").arg(b, 2, 16).arg(pad).arg(tail)));
            }
        }
        const std::string byte(1, char(b));
        const oracle::IconvResult ref = oracle::Convert(oracle::IconvName(from), oracle::IconvName(to), byte);
        QByteArray out;
        const ConversionResult result = Transcode(source, target, byte, out, ErrorPolicy::Strict);
        // Two ways lead to that byte: reading it from Windows-1251, or writing U+0098 to
        // Windows-1251, as ISO-8859-5 byte 98 asks for. Both were still held to Decode and Encode
        // in the loops above.
        if (kWhatwgOnly.count({from, b}) || (to == 1251 && IconvFirstCharacter(from, byte) == 0x98))
            continue;  // iconv has no windows-1251 0x98 to compare with
        QCOMPARE(result.ok(), ref.ok);
        if (ref.ok)
            QCOMPARE(out, Bytes(ref.bytes));
        else
            QCOMPARE(uint(result.character), uint(IconvFirstCharacter(from, byte)));
    }
}

void TestCodecs::randomTexts_data() { AddPairRows(kCodePages); }

void TestCodecs::randomTexts() {
    QFETCH(int, from);
    QFETCH(int, to);
    const Codec& source = *CodecForCodePage(from);
    const Codec& target = *CodecForCodePage(to);

    // Only characters the source has can appear in its bytes.
    std::vector<char32_t> alphabet;
    // Repeated entries are filtered one by one, so the alphabet keeps its weights: capitals and
    // small letters three times over, spaces twelve.
    for (char32_t cp : MixedAlphabet())
        if (oracle::Convert("UTF-32LE", oracle::IconvName(from), Utf32(cp)).ok)
            alphabet.push_back(cp);

    // The seed depends on both code pages, so each pair draws texts of its own and draws them
    // again on the next run.
    std::mt19937 random(20866u * 31u + unsigned(from) * 7u + unsigned(to));
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    // Length 0 is among the draws, so empty input is covered; texts of up to 90 characters run
    // through several vector blocks and end at varied places in the last.
    std::uniform_int_distribution<int> length(0, 90);
    int unmappable = 0;
    for (int n = 0; n < 3000; ++n) {
        std::string utf32;
        for (int k = length(random); k > 0; --k)
            utf32 += Utf32(alphabet[pick(random)]);
        const oracle::IconvResult sourceBytes = oracle::Convert("UTF-32LE", oracle::IconvName(from), utf32);
        // This must hold because the alphabet was filtered by the source; a failure would point at
        // the oracle or the filter, not at a codec.
        QVERIFY(sourceBytes.ok);
        const std::string& input = sourceBytes.bytes;
        const oracle::IconvResult ref = oracle::Convert(oracle::IconvName(from), oracle::IconvName(to), input);

        QByteArray out;
        const ConversionResult result = Transcode(source, target, input, out, ErrorPolicy::Strict);
        if (ref.ok) {
            QVERIFY(result.ok());
            QCOMPARE(out, Bytes(ref.bytes));
        } else {
            ++unmappable;
            // iconv itself made these bytes, so the input is well-formed and a target's missing
            // character is the only failure left.
            QCOMPARE(int(result.status), int(ConversionStatus::Unmappable));
            QCOMPARE(result.errorOffset, ref.stop);
            QCOMPARE(uint(result.character), uint(IconvFirstCharacter(from, std::string_view(input).substr(ref.stop))));
            QVERIFY(out.isEmpty());
        }
        CompareTranscodeWithDecodeEncode(source, target, input, ErrorPolicy::Strict);
        CompareTranscodeWithDecodeEncode(source, target, input, ErrorPolicy::Replace);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QString("text %1: %2").arg(n).arg(QByteArray(input.data(), qsizetype(input.size())).toHex(' '))));
    }
    // A pair whose target lacks some of the characters drawn must have met
    // them, or the unmappable branch went untested.
    bool lossy = false;
    for (char32_t cp : alphabet)
        lossy = lossy || !oracle::Convert("UTF-32LE", oracle::IconvName(to), Utf32(cp)).ok;
    // The check works both ways. With UTF-8 as the target, or the source itself, nothing can be
    // missing and the count must be 0; with a target that lacks characters it must be above 0.
    QCOMPARE(unmappable > 0, lossy);
}

void TestCodecs::malformedUtf8_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("replaced");
    // The offset is counted from the start of the row's own bytes; the test adds the padding to
    // it.
    QTest::addColumn<int>("strictOffset");  // -1: well-formed
    const QString r(QChar(0xFFFD));
    // The bytes divide into 61, F1 80 80, E1 80, C2, 62, 80, 63, 80, BF, 64. A cut sequence gives
    // one U+FFFD for as far as it was valid, so F1 80 80 counts once, but each stray continuation
    // counts by itself.
    QTest::newRow("Unicode table 3-8") << QByteArray("\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64")
                                       << "a" + r + r + r + "b" + r + "c" + r + r + "d" << 1;
    QTest::newRow("overlong two bytes C0 80") << QByteArray("\xC0\x80") << r + r << 0;
    QTest::newRow("overlong two bytes C1 BF") << QByteArray("\xC1\xBF") << r + r << 0;
    // E0 must be followed by A0 to BF. The 80 does not fit, so E0 ends alone and both
    // continuations are strays: three replacements, not one.
    QTest::newRow("overlong three bytes E0 80 80") << QByteArray("\xE0\x80\x80") << r + r + r << 0;
    QTest::newRow("overlong three bytes E0 9F BF") << QByteArray("\xE0\x9F\xBF") << r + r + r << 0;
    QTest::newRow("overlong four bytes F0 80 80 80") << QByteArray("\xF0\x80\x80\x80") << r + r + r + r << 0;
    QTest::newRow("overlong four bytes F0 8F BF BF") << QByteArray("\xF0\x8F\xBF\xBF") << r + r + r + r << 0;
    // After ED only 80 to 9F may follow, which shuts out the surrogates; A0 therefore breaks the
    // sequence after its first byte.
    QTest::newRow("surrogate ED A0 80") << QByteArray("\xED\xA0\x80") << r + r + r << 0;
    QTest::newRow("surrogate ED BF BF") << QByteArray("\xED\xBF\xBF") << r + r + r << 0;
    QTest::newRow("surrogate pair as two sequences") << QByteArray("\xED\xA0\xBD\xED\xB8\x80") << QString(6, QChar(0xFFFD)) << 0;
    QTest::newRow("past U+10FFFF F4 90 80 80") << QByteArray("\xF4\x90\x80\x80") << r + r + r + r << 0;
    QTest::newRow("lead F5") << QByteArray("\xF5\x80\x80\x80") << r + r + r + r << 0;
    QTest::newRow("lead F8 (five bytes)") << QByteArray("\xF8\x88\x80\x80\x80") << QString(5, QChar(0xFFFD)) << 0;
    QTest::newRow("lead FF") << QByteArray("\xFF") << r << 0;
    QTest::newRow("lead FE") << QByteArray("\xFE") << r << 0;
    QTest::newRow("truncated two bytes at end") << QByteArray("\xD0") << r << 0;
    // The two whole letters take bytes 0 to 3, so the lone D0 is at 4. The space after it must
    // survive and not be swallowed as a second byte.
    QTest::newRow("truncated Cyrillic in a word") << QByteArray("\xD0\x9F\xD1\x80\xD0 ok") << "Пр" + r + " ok" << 4;
    QTest::newRow("truncated three bytes at end") << QByteArray("\xE2\x82") << r << 0;
    QTest::newRow("truncated three bytes before ASCII") << QByteArray("\xE2\x82z") << r + "z" << 0;
    QTest::newRow("truncated four bytes at end") << QByteArray("\xF0\x9F\x98") << r << 0;
    // F0 9F is a valid beginning and becomes one U+FFFD. D0 cannot continue it and has to be read
    // afresh as the lead of Ж.
    QTest::newRow("truncated four bytes before a lead") << QByteArray("\xF0\x9F\xD0\x96") << r + "Ж" << 0;
    QTest::newRow("stray continuation") << QByteArray("\x80") << r << 0;
    QTest::newRow("stray continuations after a letter") << QByteArray("\xD0\x96\x80\xBF") << "Ж" + r + r << 2;
    QTest::newRow("lead followed by lead") << QByteArray("\xC2\xC2\xA0") << r + QChar(0xA0) << 0;
    // These are the first and last characters of each length, and the neighbours of the surrogate
    // range: D7FF just below it, E000 just above.
    QTest::newRow("well-formed edges")
        << QByteArray("\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF")
        << QString::fromUcs4(U"\x7F\x80\x7FF\x800\xD7FF\xE000\xFFFF\x10000\x10FFFF", 9) << -1;
    // The numero sign comes first but strict conversion into KOI8-R must still report the
    // malformed C0 at 4, since decoding is judged before encoding.
    QTest::newRow("malformed after a character KOI8-R lacks") << QByteArray("\xE2\x84\x96 \xC0") << "№ " + r << 4;
    // Output that contains U+FFFD is not by itself a sign of failure: strict mode has to accept
    // the character when it is properly written.
    QTest::newRow("U+FFFD itself is well-formed") << QByteArray("\xEF\xBF\xBD") << r << -1;
    // The length is given because a constructor reading a C string would stop at the zero byte.
    QTest::newRow("NUL is a character") << QByteArray("a\0b", 3) << QString::fromUtf16(u"a\0b", 3) << -1;
}

void TestCodecs::malformedUtf8() {
    QFETCH(QByteArray, input);
    QFETCH(QString, replaced);
    QFETCH(int, strictOffset);
    const Codec& utf8 = *CodecForCodePage(65001);
    // ASCII before and after, so that each vector meets the fast paths at
    // every alignment and at their ends.
    for (int pad = 0; pad < 32; ++pad) {
        for (int tail : {0, 1, 16, 40}) {
            const QByteArray bytes = QByteArray(pad, 'x') + input + QByteArray(tail, 'y');
            // ASCII cannot continue a UTF-8 sequence, so the padding and the tail change nothing
            // in how the row's bytes are read, and one expected text serves for all lengths.
            const QString expected = AsciiRun(pad, 'x') + replaced + AsciiRun(tail, 'y');
            QString text;
            QVERIFY(Decode(utf8, View(bytes), text, ErrorPolicy::Replace).ok());
            QCOMPARE(text, expected);
            // The length is that of the text under Replace, counting its U+FFFD characters, and
            // holds for malformed input as well.
            QCOMPARE(DecodedLength(utf8, View(bytes)), std::size_t(expected.size()));

            text = "stale";
            const ConversionResult strict = Decode(utf8, View(bytes), text, ErrorPolicy::Strict);
            if (strictOffset < 0) {
                QVERIFY(strict.ok());
                QCOMPARE(text, expected);
            } else {
                QCOMPARE(int(strict.status), int(ConversionStatus::Malformed));
                // For the Unicode table row with 5 bytes of padding this is 6. The offset is that
                // of the first byte of the ill-formed sequence, not of the byte that broke it.
                QCOMPARE(strict.errorOffset, std::size_t(pad + strictOffset));
                // The padding before the fault decodes well, yet strict mode must not hand out
                // that beginning.
                QVERIFY(text.isEmpty());
                // iconv stops at the same byte.
                const oracle::IconvResult ref = oracle::Convert("UTF-8", "UTF-16LE", View(bytes));
                QVERIFY(!ref.ok);
                QCOMPARE(ref.stop, strict.errorOffset);
            }
            for (int to : kCodePages) {
                CompareTranscodeWithDecodeEncode(utf8, *CodecForCodePage(to), View(bytes), ErrorPolicy::Strict);
                CompareTranscodeWithDecodeEncode(utf8, *CodecForCodePage(to), View(bytes), ErrorPolicy::Replace);
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(QString("to %1 with %2 ASCII bytes before, %3 after").arg(to).arg(pad).arg(tail)));
            }
        }
    }
}

// Russian UTF-8 with random bytes overwritten, cut or doubled, against the
// plain reference reader: one U+FFFD per maximal ill-formed subpart, the
// strict failure at the first one, every target as Decode then Encode.
void TestCodecs::corruptedUtf8() {
    const Codec& utf8 = *CodecForCodePage(65001);
    const std::vector<char32_t> alphabet = MixedAlphabet();
    std::mt19937 random(3629);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    // At least one character is drawn, and a cut keeps the byte it falls on, so the array is not
    // empty when the next fault picks its position.
    std::uniform_int_distribution<int> length(1, 80), byte(0, 255), faults(1, 3);
    for (int n = 0; n < 1500; ++n) {
        std::u32string characters;
        for (int k = length(random); k > 0; --k)
            characters += alphabet[pick(random)];
        QByteArray bytes = QString::fromUcs4(characters.data(), qsizetype(characters.size())).toUtf8();
        for (int k = faults(random); k > 0; --k) {
            // The distribution is made anew for each fault, as the one before may have shortened
            // or lengthened the array.
            const qsizetype at = std::uniform_int_distribution<qsizetype>(0, bytes.size() - 1)(random);
            switch (byte(random) % 3) {
            case 0: bytes[at] = char(byte(random)); break;        // overwritten
            case 1: bytes.truncate(at + 1); break;                // cut after it
            // mid() returns a copy, so the array can be inserted into itself. A doubled piece may
            // stay well-formed: D0 96 D0 90 doubled at 1 becomes D0 96 D0 96 D0 90. The checks
            // below therefore allow for texts without any fault.
            default: bytes.insert(at, bytes.mid(at, 2)); break;   // a piece doubled
            }
        }
        const std::vector<reference::RefUnit> units = reference::RefDecode(View(bytes));
        const QString expected = reference::RefText(units, nullptr);
        QString text;
        QVERIFY(Decode(utf8, View(bytes), text, ErrorPolicy::Replace).ok());
        QCOMPARE(text, expected);
        QCOMPARE(DecodedLength(utf8, View(bytes)), std::size_t(expected.size()));
        const auto firstBad = std::find_if(units.begin(), units.end(), [](const auto& u) { return u.malformed; });
        const ConversionResult strict = Decode(utf8, View(bytes), text, ErrorPolicy::Strict);
        // This holds in both directions: strict mode must accept a text that came through its
        // faults well-formed, and refuse any other. Once it has passed, a refusal also means that
        // firstBad points at a unit and may be dereferenced below.
        QCOMPARE(strict.ok(), firstBad == units.end());
        if (!strict.ok())
            QCOMPARE(strict.errorOffset, firstBad->offset);
        for (const Codec& to : kEncodings) {
            CompareTranscodeWithDecodeEncode(utf8, to, View(bytes), ErrorPolicy::Strict);
            CompareTranscodeWithDecodeEncode(utf8, to, View(bytes), ErrorPolicy::Replace);
        }
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QString("input %1: %2").arg(n).arg(bytes.toHex(' '))));
    }
}

void TestCodecs::typographyAtEveryLane_data() {
    QTest::addColumn<QByteArray>("odd");
    QTest::newRow("no-break space C2 A0") << QByteArray("\xC2\xA0");
    QTest::newRow("guillemets C2 AB, C2 BB") << QByteArray("\xC2\xAB\xC2\xBB");
    QTest::newRow("em dash E2 80 94") << QByteArray("\xE2\x80\x94");
    QTest::newRow("no-break space and em dash") << QByteArray("\xC2\xA0\xE2\x80\x94");
    QTest::newRow("numero sign E2 84 96") << QByteArray("\xE2\x84\x96");
    QTest::newRow("euro sign E2 82 AC") << QByteArray("\xE2\x82\xAC");
    QTest::newRow("box drawing E2 94 80") << QByteArray("\xE2\x94\x80");
    QTest::newRow("emoji F0 9F 98 80") << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("em dash cut short E2 80") << QByteArray("\xE2\x80");
    // E0 82 AB would spell U+00AB in three bytes instead of two. It must not pass for a guillemet;
    // the result is three replacements.
    QTest::newRow("overlong guillemet E0 82 AB") << QByteArray("\xE0\x82\xAB");
    // C2 is a lead like that of the guillemets, but D0 does not continue it: C2 alone is
    // malformed, and D0 96 must still be read as Ж.
    QTest::newRow("Latin-1 lead before a letter C2 D0 96") << QByteArray("\xC2\xD0\x96");
    // The edges of the vector loop's two tables: what lies just past them
    // is read on its own, what lies inside but the target lacks stops it.
    QTest::newRow("C1 control C2 98 (Windows-1251 98)") << QByteArray("\xC2\x98");
    QTest::newRow("inverted question mark C2 BF, last of its table") << QByteArray("\xC2\xBF");
    QTest::newRow("zero-width space E2 80 8B, before its table") << QByteArray("\xE2\x80\x8B");
    QTest::newRow("hyphen E2 80 90, first of its table, in no target") << QByteArray("\xE2\x80\x90");
    QTest::newRow("narrow no-break space E2 80 AF, last of its table") << QByteArray("\xE2\x80\xAF");
    QTest::newRow("per mille E2 80 B0, past its table") << QByteArray("\xE2\x80\xB0");
    QTest::newRow("quotes and ellipsis E2 80 9C, E2 80 A6, E2 80 9D") << QByteArray("\xE2\x80\x9C\xE2\x80\xA6\xE2\x80\x9D");
    QTest::newRow("yat D1 A3, past the letters' table") << QByteArray("\xD1\xA3");
    QTest::newRow("ghe with upturn D2 91 (Windows-1251 B4)") << QByteArray("\xD2\x91");
    // The first E2 is malformed by itself, and the second begins a real dash that must not be lost
    // with it.
    QTest::newRow("em dash lead before a dash E2 E2 80 94") << QByteArray("\xE2\xE2\x80\x94");
    QTest::newRow("em dash with a stray continuation E2 80 94 80") << QByteArray("\xE2\x80\x94\x80");
    // A run of three-byte characters is read on its own: what ends it must
    // still be read as what it is.
    QTest::newRow("box drawing before an overlong form E2 94 80 E0 81 81")
        << QByteArray("\xE2\x94\x80\xE2\x94\x80\xE0\x81\x81");
    QTest::newRow("box drawing before a surrogate E2 94 80 ED A0 80") << QByteArray("\xE2\x94\x80\xED\xA0\x80");
    QTest::newRow("box drawing before a letter and a quote E2 95 90 D0 96 E2 80 9C")
        << QByteArray("\xE2\x95\x90\xD0\x96\xE2\x80\x9C");
}

// Each piece of typography, or something that looks like it, at every lane
// of the vector blocks and across their ends: after 0 to 40 bytes of
// Cyrillic letters (and of ASCII), before more of them, and once more near
// the end of the input, where the vector loop hands over to the scalar one
// (or as the input's last bytes), from UTF-8 into every encoding, as Decode
// then Encode gives it.
void TestCodecs::typographyAtEveryLane() {
    QFETCH(QByteArray, odd);
    const Codec& utf8 = *CodecForCodePage(65001);
    const QByteArray letters = QString(24, QChar(0x0436)).toUtf8();  // ж, two bytes each
    for (int before = 0; before <= 40; ++before) {
        for (const char* fill : {"cyrillic", "ascii"}) {
            // The head is exactly `before` bytes long with either filling. An odd length starts
            // with one ASCII byte: 5 gives "a" and two letters of two bytes each.
            const QByteArray head = fill[0] == 'c'
                                        ? QByteArray(before % 2, 'a') + QString(before / 2, QChar(0x0416)).toUtf8()
                                        : QByteArray(before, 'a');
            for (const QByteArray& tail : {letters, QByteArray()}) {
                // The 48 bytes of letters between the two copies are a multiple of 16, so the
                // second copy is shifted within its block by the piece's own length: an em dash at
                // 5 comes again at 56, from place 5 to place 8. With no tail it ends the input.
                const QByteArray input = head + odd + letters + odd + tail;
                for (const Codec& to : kEncodings) {
                    CompareTranscodeWithDecodeEncode(utf8, to, View(input), ErrorPolicy::Strict);
                    CompareTranscodeWithDecodeEncode(utf8, to, View(input), ErrorPolicy::Replace);
                    if (QTest::currentTestFailed())
                        QFAIL(qPrintable(QString("to %1 after %2 bytes of %3, %4 bytes after")
                                             .arg(to.name)
                                             .arg(before)
                                             .arg(fill)
                                             .arg(tail.size())));
                }
            }
        }
    }
}

void TestCodecs::boxDrawing_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("a line of ─ under a heading") << QStringLiteral("Итого\r\n") + QString(70, u'─') + QStringLiteral("\r\n");
    QTest::newRow("a table in ┌─┬─┐ │ ├─┼─┤ └─┴─┘")
        << QStringLiteral("┌──────┬────┐\r\n│ Иванов│ 12 │\r\n├──────┼────┤\r\n│ Тверь │ 7  │\r\n└──────┴────┘\r\n");
    QTest::newRow("a double frame ╔═╦═╗ ║ ╠═╬═╣ ╚═╩═╝")
        << QStringLiteral("╔═══════╦══╗\n║ Сумма ║ 5║\n╠═══════╬══╣\n╚═══════╩══╝\n");
    QTest::newRow("mixed frames ╒═╤═╕ ╟─╫─╢ ╙─╨─╜") << QStringLiteral("╒══╤══╕╓──╥──╖╟──╫──╢╞══╪══╡╙──╨──╜╘══╧══╛");
    QTest::newRow("shades, blocks and ■ with a shadow") << QStringLiteral("░░▒▒▓▓██▄▄▌▌▐▐▀▀■ ┐░\n└──┘░\n ░░░░");
    // KOI8-R lacks № and CP866 lacks ≈, so UTF-8 is the only source for this row. As targets the
    // two must stop at different characters.
    QTest::newRow("box drawing beside signs ∙ √ ° · ≈ ≤ ≥ ⌠ ⌡ №")
        << QStringLiteral("│∙√°·│≈≤≥⌠⌡│№ 5│²÷│");
    // The guillemets and the dash are missing from the encodings with frames, and the frames from
    // those with guillemets, so this row too can start from UTF-8 only.
    QTest::newRow("box drawing beside typography « » — …") << QStringLiteral("│ «Тверь» — город… │");
}

// Pseudographics from and to every encoding against iconv, after 0 to 33
// ASCII bytes so that every character falls at every lane of the vector
// blocks and across their ends, three times over so that the blocks after
// the first are all box drawing.  A source that lacks a character of the
// text is left out of that row.
void TestCodecs::boxDrawing() {
    QFETCH(QString, text);
    for (int from : kCodePages) {
        const QByteArray utf8 = text.toUtf8();
        const oracle::IconvResult source = oracle::Convert("UTF-8", oracle::IconvName(from), View(utf8));
        // Windows-1251 and ISO-8859-5 have no box drawing and are passed over here as sources.
        // They still serve as targets, where the first frame character must be refused.
        if (!source.ok)
            continue;
        for (int to : kCodePages) {
            for (int pad = 0; pad <= 33; ++pad) {
                // Repeating the bytes is valid for every source, since each copy starts and ends
                // on a whole character.
                const std::string input = std::string(pad, 'a') + source.bytes + source.bytes + source.bytes;
                CompareWithIconv(from, to, input);
                // iconv is asked for strict results only, so the Replace policy is checked against
                // Decode followed by Encode.
                CompareTranscodeWithDecodeEncode(*CodecForCodePage(from), *CodecForCodePage(to), input,
                                                 ErrorPolicy::Replace);
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(QString("%1 to %2 after %3 ASCII bytes")
                                         .arg(oracle::IconvName(from), oracle::IconvName(to))
                                         .arg(pad)));
            }
        }
    }
}

// Every character from U+2480 to U+25FF, around the tables the vector
// loop keeps for box drawing (U+2500 to U+25AF), from UTF-8 into every
// encoding against iconv: a run of it at several lanes, alone and after
// letters, and cut short before its last byte.
void TestCodecs::boxDrawingEveryCharacter() {
    const QByteArray letters = QString(5, QChar(0x0436)).toUtf8();
    for (char32_t cp = 0x2480; cp < 0x2600; ++cp) {
        const QByteArray one = QString::fromUcs4(&cp, 1).toUtf8();
        QByteArray run;
        // Twelve copies of a three-byte character make 36 bytes, more than a 32-byte round, and
        // since 3 does not divide 16 the characters begin at changing places in the blocks.
        for (int k = 0; k < 12; ++k)
            run += one;
        for (int to : kCodePages) {
            for (int pad : {0, 1, 2, 15}) {
                // iconv stops at a character the target lacks before it sees
                // the malformed end, where decoding fails first: the cut
                // run is held to Decode and Encode instead.
                const QByteArray whole = QByteArray(pad, 'a') + run + letters + run;
                // The two bytes left of the character are followed by a letter's lead, which
                // cannot complete them. The fault lies after 10 bytes of letters, the padding and
                // 36 bytes of the run, so at 47 when pad is 1.
                const QByteArray cut = letters + QByteArray(pad, 'a') + run + one.left(2) + letters;
                CompareWithIconv(65001, to, View(whole));
                for (ErrorPolicy policy : {ErrorPolicy::Strict, ErrorPolicy::Replace})
                    CompareTranscodeWithDecodeEncode(*CodecForCodePage(65001), *CodecForCodePage(to), View(cut),
                                                     policy);
                // Checked for each padding, so that the message names the first character, target
                // and padding that failed.
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(QString("U+%1 to %2 after %3 ASCII bytes")
                                         .arg(uint(cp), 4, 16, QChar('0'))
                                         .arg(oracle::IconvName(to))
                                         .arg(pad)));
            }
        }
    }
}

void TestCodecs::encodeUnrepresentable_data() {
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");       // UTF-16 units; -1: encodes
    QTest::addColumn<uint>("character");
    // For rows that encode, this is simply the expected output, and strict mode must give it too.
    QTest::addColumn<QByteArray>("replaced");
    const QString high(QChar(0xD83D)), low(QChar(0xDE00));
    const QString grin = high + low;  // U+1F600
    QTest::newRow("UTF-8 lone high surrogate") << 65001 << "a" + high + "b" << 1 << 0xD83Du << QByteArray("a?b");
    QTest::newRow("UTF-8 lone low surrogate") << 65001 << "ab" + low << 2 << 0xDE00u << QByteArray("ab?");
    QTest::newRow("UTF-8 high surrogate at the end") << 65001 << "Ж" + high << 1 << 0xD83Du << QByteArray("\xD0\x96?");
    // A low surrogate followed by a high one is no pair: there are two faults and two question
    // marks, and the low one is reported, as it comes first.
    QTest::newRow("UTF-8 pair in the wrong order") << 65001 << low + high << 0 << 0xDE00u << QByteArray("??");
    // The first high surrogate has no low one after it and is replaced alone; the second must
    // still join with its own low one into the four-byte character.
    QTest::newRow("UTF-8 two highs then a low") << 65001 << high + grin << 0 << 0xD83Du << QByteArray("?\xF0\x9F\x98\x80");
    QTest::newRow("UTF-8 surrogate pair") << 65001 << "a" + grin << -1 << 0u << QByteArray("a\xF0\x9F\x98\x80");
    QTest::newRow("UTF-8 U+0000") << 65001 << QString::fromUtf16(u"a\0b", 3) << -1 << 0u << QByteArray("a\0b", 3);
    QTest::newRow("1251 lone high surrogate") << 1251 << "Я" + high + "я" << 1 << 0xD83Du << QByteArray("\xDF?\xFF");
    QTest::newRow("1251 lone low surrogate") << 1251 << low << 0 << 0xDE00u << QByteArray("?");
    // A pair the target lacks counts as one character, so the two emoji give two question marks,
    // not four, and the reported character is the full code point.
    QTest::newRow("1251 surrogate pair is one ?") << 1251 << "a" + grin + grin + "b" << 1 << 0x1F600u << QByteArray("a??b");
    QTest::newRow("866 surrogate pair is one ?") << 866 << grin << 0 << 0x1F600u << QByteArray("?");
    QTest::newRow("KOI8-R numero sign") << 20866 << "№1" << 0 << 0x2116u << QByteArray("?1");
    // The offset 2 counts я and the space. Under Replace both guillemets become ?, while strict
    // mode reports the first alone.
    QTest::newRow("KOI8-R guillemet") << 20866 << "я «да»" << 2 << 0xABu << QByteArray("\xD1 ?\xC4\xC1?");
    QTest::newRow("KOI8-R euro sign") << 20866 << "5€" << 1 << 0x20ACu << QByteArray("5?");
    QTest::newRow("1251 numero sign") << 1251 << "№" << -1 << 0u << QByteArray("\xB9");
    QTest::newRow("866 guillemet") << 866 << "«" << 0 << 0xABu << QByteArray("?");
    QTest::newRow("ISO-8859-5 em dash") << 28595 << "а—б" << 1 << 0x2014u << QByteArray("\xD0?\xD1");
    // U+FFFD gets no special treatment: a single-byte encoding has no place for it, so it is
    // refused like any other character.
    QTest::newRow("single-byte U+FFFD") << 1251 << QString(QChar(0xFFFD)) << 0 << 0xFFFDu << QByteArray("?");
    QTest::newRow("single-byte U+0000") << 866 << QString::fromUtf16(u"\0\0", 2) << -1 << 0u << QByteArray("\0\0", 2);
    QTest::newRow("unmappable after a long ASCII run")
        << 20866 << QString(40, 'x') + "№" << 40 << 0x2116u << QByteArray(40, 'x') + "?";
    // 37 is no multiple of 8 or 16, so the bad character comes partway through a block, after full
    // ones of letters that do convert.
    QTest::newRow("unmappable after a long Cyrillic run")
        << 1251 << QString(37, QChar(0x0436)) + "日" << 37 << 0x65E5u << QByteArray(37, '\xE6') + "?";
}

void TestCodecs::encodeUnrepresentable() {
    QFETCH(int, codePage);
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(uint, character);
    QFETCH(QByteArray, replaced);
    const Codec& codec = *CodecForCodePage(codePage);
    // Filled beforehand so that a refusal which forgets to empty the output is noticed.
    QByteArray out = "stale";
    const ConversionResult strict = Encode(codec, text, out, ErrorPolicy::Strict);
    if (offset < 0) {
        QVERIFY(strict.ok());
        QCOMPARE(out, replaced);
    } else {
        QCOMPARE(int(strict.status), int(ConversionStatus::Unmappable));
        QCOMPARE(strict.errorOffset, std::size_t(offset));
        QCOMPARE(uint(strict.character), character);
        QVERIFY(out.isEmpty());
    }
    QVERIFY(Encode(codec, text, out, ErrorPolicy::Replace).ok());
    QCOMPARE(out, replaced);
    // EncodedLength must agree with the Replace output, question marks included. For a text that
    // encodes it is thus the exact size.
    QCOMPARE(EncodedLength(codec, text), std::size_t(replaced.size()));
}

void TestCodecs::lengths_data() {
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("units");
    QTest::newRow("empty UTF-8") << 65001 << QByteArray() << 0;
    QTest::newRow("empty single-byte") << 866 << QByteArray() << 0;
    QTest::newRow("UTF-8 Cyrillic: one unit per two bytes") << 65001 << QByteArray("\xD0\x96\xD0\x96") << 2;
    // Length is counted in UTF-16 units, not characters, so one emoji counts as two.
    QTest::newRow("UTF-8 beyond the BMP: two units") << 65001 << QByteArray("\xF0\x9F\x98\x80") << 2;
    QTest::newRow("single-byte: one unit per byte") << 20866 << QByteArray("\xC1\xC2z") << 3;
}

void TestCodecs::lengths() {
    QFETCH(int, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(int, units);
    const Codec& codec = *CodecForCodePage(codePage);
    QCOMPARE(DecodedLength(codec, View(bytes)), std::size_t(units));
    QString text;
    QVERIFY(Decode(codec, View(bytes), text, ErrorPolicy::Strict).ok());
    // The rows are well-formed, so decoding and then measuring must lead back to the input's size.
    // CompareTranscodeWithDecodeEncode depends on this when it turns a text offset into a byte
    // offset.
    QCOMPARE(EncodedLength(codec, text), std::size_t(bytes.size()));
}

// The line-end count behind the streaming transcoder's line numbers, on
// runs of \r, \n and letters of every length, so that pairs fall across
// the vector blocks and their tails, and now and then past the point where
// the vector forms' byte counters are summed.
void TestCodecs::lineEnds() {
    std::mt19937 random(1489);
    // D0 stands for the bytes above 7F, which are negative where char is signed and must not count
    // as line ends.
    const char pieces[] = {'\r', '\n', 'x', '\xD0'};
    for (int n = 0; n < 3000; ++n) {
        // Every hundredth text is long, so n = 100 gives 9100 bytes; the others have n % 300, so n
        // = 425 gives 125.
        std::string text(std::size_t(n % 100 == 0 ? 9000 + n : n % 300), ' ');
        for (char& c : text)
            c = pieces[random() % 4];
        kernels::LineEnds want;
        for (std::size_t i = 0; i < text.size(); ++i) {
            want.lf += text[i] == '\n';
            want.cr += text[i] == '\r';
            // A pair is counted when its \n is reached, by looking one byte back, and its halves
            // stay in the other two counts. "\r\n\n" has lf 2, cr 1 and crlf 1. The test i > 0
            // keeps the first byte from looking before the text.
            want.crlf += i > 0 && text[i - 1] == '\r' && text[i] == '\n';
        }
        const kernels::LineEnds got =
            kernels::CountLineEnds(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        QCOMPARE(got.lf, want.lf);
        QCOMPARE(got.cr, want.cr);
        QCOMPARE(got.crlf, want.crlf);
    }
}

// TALVER_CODE_PATH with a name that is no path: one line on stderr, and
// the best path.  This suite itself, started again with the name.
void TestCodecs::unknownPathNamed() {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the child's environment is changed. The code path is chosen at start-up, so the running
    // process could not show what an unknown name does.
    environment.insert("TALVER_CODE_PATH", "avx512");
    child.setProcessEnvironment(environment);
    // The child gets no further than main, which finds the name unknown and returns 1 before
    // running any test. Its exit status is therefore not checked here; only its stderr matters.
    child.start(QCoreApplication::applicationFilePath(), {"-functions"});
    QVERIFY(child.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(child.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    // main in the child writes a complaint of its own about the variable. Keeping the lines that
    // begin with "talver: " leaves that one out, so that the count below is of the start-up
    // message alone.
    const QStringList said = lines.filter(QRegularExpression("^talver: "));
    QCOMPARE(said.size(), 1);
    // The message must name the path used instead, the last in AvailableCodePaths(): the list runs
    // up to the best one, an order main relies on too.
    QVERIFY2(said[0].contains("TALVER_CODE_PATH=avx512") &&
                 said[0].endsWith(QString("работаю на ") + CodePathName(AvailableCodePaths().back())),
             qPrintable(said[0]));
}

int main(int argc, char** argv) {
    // The application object has to exist before the tests run: unknownPathNamed asks it for the
    // path of this executable and starts a process.
    QCoreApplication app(argc, argv);
    std::vector<CodePath> paths = AvailableCodePaths();
    // A variable set to an empty string counts as not set, and the suite then goes through all
    // paths.
    if (const char* wanted = std::getenv("TALVER_CODE_PATH"); wanted && *wanted) {
        // The path the variable chose at start-up, or the one it fell back to.
        const std::optional<CodePath> named = CodePathNamed(wanted);
        if (!named) {
            qCritical("TALVER_CODE_PATH=%s names no code path", wanted);
            return 1;
        }
        // The last available path that is not above the named one is expected. With available
        // paths ranked 0 and 1, naming 2 gives 1, and naming 0 gives 0. The loop keeps the last
        // match, so the list must be in ascending order.
        CodePath expected = paths.front();
        for (CodePath path : paths)
            if (path <= *named)
                expected = path;
        // This has to come before the first SetCodePath call, which would overwrite the choice
        // made at start-up and leave nothing to check.
        if (CurrentCodePath() != expected) {
            qCritical("TALVER_CODE_PATH=%s chose %s, not %s", wanted, CodePathName(CurrentCodePath()),
                      CodePathName(expected));
            return 1;
        }
        paths = {expected};
    }
    int failures = 0;
    for (CodePath path : paths) {
        // The path is set for the whole process, so the runs must follow one another; each has its
        // own TestCodecs but the same arguments.
        SetCodePath(path);
        qInfo("code path: %s", CodePathName(path));
        TestCodecs test;
        // qExec returns the number of failures in one run. The sum is carried on, so that a good
        // run on a later path does not hide a failure on an earlier one.
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures;
}

#include "test_codecs.moc"
