// The five codecs under both error policies, on every code path the machine
// offers, against the plain UTF-8 reference of tests/support.
//
// Input: byte 0 picks the source encoding, byte 1 the target, byte 2 the
// policy and whether the rest is read as bytes or as UTF-16 text.

#include "require.h"
#include "encoding/code_path.h"
#include "encoding/codec.h"
#include "encoding/stream_transcoder.h"
#include "support/utf8_reference.h"

#include <QString>

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

using namespace talver;
using namespace reference;

namespace {

// Taking the pick modulo the table size gives every byte value a codec, so no input is thrown away
// for its encoding; with five encodings, byte 7 picks entry 2.
const Codec& CodecAt(std::uint8_t pick) { return kEncodings[pick % kEncodingCount]; }

// Borrows the array's memory, so the view holds only while the array lives and is not changed.
std::string_view View(const QByteArray& bytes) { return {bytes.constData(), std::size_t(bytes.size())}; }

// Characters of a single-byte encoding: what each of the 256 bytes reads as.
std::vector<bool> Repertoire(const Codec& codec) {
    // One flag for each code point from 0 to 0x10FFFF, so that any value Characters yields can
    // index it without a bounds check.
    std::vector<bool> has(0x110000, false);
    if (codec.isUtf8()) {
        has.assign(0x110000, true);
        // UTF-8 has no form for surrogates, so a lone one must count as missing, to be refused or
        // replaced by '?'.
        for (char32_t c = 0xD800; c <= 0xDFFF; ++c)
            has[c] = false;
        return has;
    }
    std::string all(256, '\0');
    for (int b = 0; b < 256; ++b)
        all[std::size_t(b)] = char(b);
    QString text;
    // The table comes from the decoder itself, on whichever code path is set at the first request;
    // CheckDecode holds that decoder to one character a byte and a lossless way back.
    Decode(codec, all, text, ErrorPolicy::Strict);
    for (QChar c : text)
        has[c.unicode()] = true;
    return has;
}

// The slot is the codec's position in kEncodings, so the argument must be a reference into that
// table, as CodecAt returns, and not a copy. An empty slot means not yet computed, since
// Repertoire returns a full-length vector; the work is done once per encoding and kept across
// inputs.
const std::vector<bool>& RepertoireOf(const Codec& codec) {
    static std::vector<std::vector<bool>> cache(kEncodingCount);
    std::vector<bool>& has = cache[std::size_t(&codec - kEncodings.data())];
    if (has.empty())
        has = Repertoire(codec);
    return has;
}

// Pairs a code point with its place because Encode reports errors in UTF-16 units, not characters:
// 'a', a surrogate pair and 'b' get the offsets 0, 1 and 3.
struct Character {
    char32_t cp;
    qsizetype offset;  // in UTF-16 units
};

// Code points of the text; a lone surrogate stands for itself.
std::vector<Character> Characters(const QString& text) {
    std::vector<Character> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // The bounds test comes before the look at the next unit; a high surrogate at the very end
        // falls through to the lone case.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.push_back({QChar::surrogateToUcs4(u, text[i + 1].unicode()), i});
            ++i;
        } else {
            out.push_back({u, i});
        }
    }
    return out;
}

// ---- The properties. ----

void CheckDecode(const Codec& from, std::string_view bytes, ErrorPolicy policy) {
    QString out;
    const ConversionResult r = Decode(from, bytes, out, policy);
    if (!from.isUtf8()) {
        Require(r.ok(), "single-byte decoding failed");
        Require(std::size_t(out.size()) == bytes.size(), "single-byte decoding is not one character a byte");
        QByteArray back;
        // Encoding back strictly shows that no two of the input's bytes read as the same
        // character, which the length check alone would miss.
        Require(Encode(from, out, back, ErrorPolicy::Strict).ok(), "single-byte text does not encode back");
        Require(View(back) == bytes, "single-byte decode then encode changed the bytes");
        return;
    }
    const std::vector<RefUnit> units = RefDecode(bytes);
    const bool valid = RefValid(bytes);
    if (policy == ErrorPolicy::Strict) {
        Require(r.ok() == valid, "strict UTF-8 decoding disagrees with the reference validator");
        if (!valid) {
            // The expected offset is that of the first malformed unit in the reference's reading,
            // counted in source bytes.
            std::size_t first = 0;
            for (const RefUnit& u : units)
                if (u.malformed) {
                    first = u.offset;
                    break;
                }
            Require(r.status == ConversionStatus::Malformed, "invalid UTF-8 not reported as malformed");
            Require(r.errorOffset == first, "malformed UTF-8 reported at the wrong offset");
            Require(out.isEmpty(), "failed strict decoding left output");
            return;
        }
    } else {
        Require(r.ok(), "replace-policy UTF-8 decoding failed");
    }
    // Reached by valid input under either policy and by malformed input under Replace, so the
    // number and place of replacement characters are compared too.
    Require(out == RefText(units, nullptr), "UTF-8 decoding differs from the reference");
    Require(DecodedLength(from, bytes) == std::size_t(out.size()), "DecodedLength differs from the decoded text");
    // Malformed bytes were replaced in the text and cannot come back, so the round trip is asked
    // of valid input alone.
    if (valid) {
        QByteArray back;
        Require(Encode(from, out, back, ErrorPolicy::Strict).ok(), "valid UTF-8 does not encode back");
        Require(View(back) == bytes, "valid UTF-8 did not round-trip");
    }
}

// Builds the expected text from the repertoire, without the encoder, and compares it with the
// output decoded again. Under Strict the first missing character must instead be reported with its
// status, offset and code point, and no output may remain.
void CheckEncode(const Codec& to, const QString& text, ErrorPolicy policy) {
    QByteArray out;
    const ConversionResult r = Encode(to, text, out, policy);
    const std::vector<bool>& has = RepertoireOf(to);
    const std::vector<Character> chars = Characters(text);
    const Character* firstMissing = nullptr;
    QString expected;  // what the output reads back as under the replace policy
    for (const Character& c : chars) {
        if (!has[c.cp]) {
            if (!firstMissing)
                firstMissing = &c;
            // One '?' stands for a whole code point, so a missing character beyond the BMP gives
            // one mark and not two.
            expected.append(QLatin1Char('?'));
        } else {
            expected.append(QStringView(QChar::fromUcs4(c.cp)));
        }
    }
    if (policy == ErrorPolicy::Strict && firstMissing) {
        Require(r.status == ConversionStatus::Unmappable, "unrepresentable character not reported");
        Require(r.errorOffset == std::size_t(firstMissing->offset), "unrepresentable character at the wrong offset");
        Require(r.character == firstMissing->cp, "the wrong unrepresentable character reported");
        Require(out.isEmpty(), "failed strict encoding left output");
        return;
    }
    Require(r.ok(), "encoding failed where every character is representable or replaced");
    Require(EncodedLength(to, text) == std::size_t(out.size()), "EncodedLength differs from the output");
    if (to.isUtf8())
        Require(RefValid(View(out)), "UTF-8 output is not well formed");
    QString back;
    Require(Decode(to, View(out), back, ErrorPolicy::Strict).ok(), "encoded output does not decode strictly");
    // Finds the first differing unit for the message before failing; where one text has already
    // ended, its unit prints as 0000.
    if (back != expected) {
        qsizetype at = 0;
        while (at < back.size() && at < expected.size() && back[at] == expected[at])
            ++at;
        std::fprintf(stderr, "fuzz_codecs: to %s, unit %lld: read back U+%04X, expected U+%04X\n",
                     qPrintable(to.name.toString()), static_cast<long long>(at),
                     at < back.size() ? unsigned(back[at].unicode()) : 0u,
                     at < expected.size() ? unsigned(expected[at].unicode()) : 0u);
        Require(false, "encoded output reads back as other text");
    }
}

// The same conversion through the streaming transcoder, the input cut at
// places drawn from its own bytes: Replace gives Transcode's bytes; Strict
// stops at the first bad unit in order, at or before where Transcode
// reports one, having handed out the conversion of what came before it.
void CheckStream(const Codec& from, const Codec& to, std::string_view bytes, ErrorPolicy policy,
                 const ConversionResult& whole, const QByteArray& wholeBytes) {
    StreamTranscoder stream(from, to, policy);
    QByteArray piece, joined;
    bool ok = true;
    std::size_t at = 0;
    for (std::size_t k = 0; ok && at < bytes.size(); ++k) {
        // Every third piece, from the first on, is one byte long; the others run to 7 or 13 bytes
        // at most, so multi-byte sequences get split. With bytes[1] = 0xD0 (208, remainder 5), the
        // second piece is 1 + 5 * 1 = 6 bytes. As at grows by at least one a round, k stays within
        // the input.
        const std::size_t length = std::min<std::size_t>(bytes.size() - at, 1 + (std::uint8_t(bytes[k]) % 7) * (k % 3));
        ok = stream.Feed(bytes.substr(at, length), piece);
        // Added even when Feed has just failed, since what was converted before the bad unit
        // counts as output; this relies on Feed setting piece afresh on each call.
        joined += piece;
        at += length;
    }
    // The end of input can bring a failure of its own, so Finish also decides whether the stream
    // succeeded.
    if (ok) {
        ok = stream.Finish(piece);
        joined += piece;
    }
    Require(ok == whole.ok(), "the stream and Transcode disagree on whether the input converts");
    if (ok) {
        Require(joined == wholeBytes, "the stream gives other bytes than Transcode");
        return;
    }
    const StreamError& e = stream.error();
    // Earlier is allowed because Transcode must report malformed input ahead of an unmappable
    // character, as CheckTranscode demands. With an unmappable character at byte 2 and a malformed
    // byte at 9, Transcode names 9 while the stream may stop at 2.
    Require(e.offset <= whole.errorOffset, "the stream stopped after the unit Transcode refused");
    QByteArray before;
    // The bytes before the reported offset must convert by themselves; otherwise the stream would
    // have passed over a bad unit.
    Require(Transcode(from, to, bytes.substr(0, e.offset), before, policy).ok(), "the stream stopped late");
    Require(joined == before, "the stream handed out other bytes before the bad unit");
}

struct Outcome {
    ConversionResult result;
    QByteArray bytes;
};

void CheckTranscode(const Codec& from, const Codec& to, std::string_view bytes, ErrorPolicy policy,
                    Outcome& outcome) {
    QByteArray direct;
    const ConversionResult r = Transcode(from, to, bytes, direct, policy);
    // Stored before the early return below, so that refused inputs are compared between code paths
    // as well.
    outcome = {r, direct};
    CheckStream(from, to, bytes, policy, r, direct);

    QString text;
    const ConversionResult decoded = Decode(from, bytes, text, policy);
    if (!decoded.ok()) {
        Require(r.status == decoded.status && r.errorOffset == decoded.errorOffset,
                "Transcode and Decode disagree on malformed input");
        Require(direct.isEmpty(), "failed strict Transcode left output");
        return;
    }
    QByteArray twoStep;
    const ConversionResult encoded = Encode(to, text, twoStep, policy);
    Require(r.status == encoded.status, "Transcode and Decode+Encode disagree on the status");
    Require(direct == twoStep, "Transcode and Decode+Encode give other bytes");
    if (!encoded.ok()) {
        // Encode counts UTF-16 units while Transcode counts source bytes. For a single-byte source
        // the two are equal; for UTF-8 the reference's map translates, so a two-byte letter
        // followed by an unmappable character turns unit 1 into byte 2.
        std::size_t byteOffset = encoded.errorOffset;
        if (from.isUtf8()) {
            std::vector<std::size_t> byteOfUnit;
            RefText(RefDecode(bytes), &byteOfUnit);
            byteOffset = byteOfUnit.at(encoded.errorOffset);
        }
        Require(r.errorOffset == byteOffset, "Transcode reports the unrepresentable character at another offset");
        Require(r.character == encoded.character, "Transcode reports another unrepresentable character");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const Codec& from = CodecAt(data[0]);
    const Codec& to = CodecAt(data[1]);
    // Bit 0 of the third byte chooses the policy and bit 1 the mode, so the value 3 means strict
    // encoding of UTF-16 text.
    const ErrorPolicy policy = (data[2] & 1) ? ErrorPolicy::Strict : ErrorPolicy::Replace;
    const bool asText = data[2] & 2;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);

    const std::vector<CodePath> paths = AvailableCodePaths();
    Outcome first;
    // Every path runs all the checks by itself, and in byte mode its outcome must also equal that
    // of the first path. Text mode needs no such comparison, since CheckEncode has its own
    // expected result.
    for (std::size_t k = 0; k < paths.size(); ++k) {
        SetCodePath(paths[k]);
        if (asText) {
            QString text;
            // Units are read low byte first, so 0x16 0x04 gives U+0416; an odd last byte is
            // dropped. Any unit can arise, lone surrogates included.
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
                text.append(QChar(char16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8)));
            CheckEncode(to, text, policy);
            continue;
        }
        CheckDecode(from, bytes, policy);
        Outcome outcome;
        CheckTranscode(from, to, bytes, policy, outcome);
        if (k == 0) {
            first = outcome;
        } else {
            Require(outcome.bytes == first.bytes && outcome.result.status == first.result.status &&
                        outcome.result.errorOffset == first.result.errorOffset &&
                        outcome.result.character == first.result.character,
                    "code paths disagree");
        }
    }
    SetCodePath(paths.back());
    return 0;
}
