#include "files/names/name_reading.h"

#include "encoding/codec.h"
#include "encoding/russian_model.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace talver {
namespace {

constexpr int kUtf8 = 4;
constexpr int kSingleByteCount = 4;  // kEncodings before UTF-8

// A character no name is made of (a replaced byte, a control) costs as much
// as the model's least likely pair: the reading that yields it is wrong.
constexpr std::uint64_t kForeignCost = 255;

// The share of belief a name keeps for encodings its folder does not read
// as: about 10 bits of the name's own evidence overrule a folder that is
// sure of the other one, so a single name copied in from elsewhere is read
// as itself.
constexpr double kOwnShare = 0.002;

bool HasHighByte(std::string_view bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

const Codec& Utf8Codec() { return kEncodings[kUtf8]; }

bool DecodeUtf8(std::string_view bytes, QString& text) {
    return Decode(Utf8Codec(), bytes, text, ErrorPolicy::Strict).ok();
}

std::uint64_t NameCost(const QString& text) {
    std::uint64_t cost = russian_model::TextCost(text);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0xfffd)
            cost += kForeignCost;
    }
    return cost;
}

bool IsCyrillic(char16_t u) { return u >= 0x0400 && u <= 0x04ff; }

// What text undone from a wrong reading may hold besides ASCII: Russian
// letters and the punctuation Russian names carry (« » № — …).
bool MayBeInRussianName(char16_t u) {
    return u < 0x80 || IsCyrillic(u) || (u >= 0xa0 && u <= 0xbf) || (u >= 0x2010 && u <= 0x2026) || u == 0x2116;
}

// A character that valid UTF-8 holds by chance when legacy bytes line up
// as its sequences: CP866's small letters from р on are the leads of
// three-byte sequences, and its others their continuations, which makes
// symbols, CJK, Hangul and the letters of scripts far from Russian.  A name
// of such characters and no Russian letter is judged as a legacy name too
// (and stays UTF-8 unless a reading of it is Russian enough).
bool IsChanceCharacter(char16_t u) { return u >= 0x0800 && !(u >= 0x2000 && u <= 0x215f); }

bool ReadsAsChance(const QString& text) {
    bool chance = false;
    for (const QChar c : text) {
        if (IsCyrillic(c.unicode()))
            return false;
        chance = chance || IsChanceCharacter(c.unicode());
    }
    return chance;
}

// A legacy reading good enough to prefer over valid UTF-8: about as
// Russian as ordinary text (RussianScore -4), with room for short names.
constexpr double kRussianEnough = -5.5;

double PerCharacter(std::uint64_t cost, const QString& text) {
    return text.isEmpty() ? 0.0 : double(cost) / double(text.size());
}

// UTF-8 text that was UTF-8 bytes read as `wrong`: the text those bytes
// held, when encoding back gives valid UTF-8 that reads better.
bool UndoMisreading(const QString& text, int wrong, QString& undone) {
    QByteArray bytes;
    if (!Encode(kEncodings[std::size_t(wrong)], text, bytes, ErrorPolicy::Strict).ok())
        return false;
    const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
    if (!HasHighByte(view) || !DecodeUtf8(view, undone) || undone == text)
        return false;
    if (!std::any_of(undone.begin(), undone.end(), [](QChar c) { return IsCyrillic(c.unicode()); }) ||
        !std::all_of(undone.begin(), undone.end(), [](QChar c) { return MayBeInRussianName(c.unicode()); }))
        return false;
    return PerCharacter(NameCost(undone), undone) < PerCharacter(NameCost(text), text);
}

// Valid UTF-8 with non-ASCII text: undoes wrong readings while one reads
// better, at most three deep (a name copied wrongly more than that is a
// puzzle, not a name).
NameReading ReadUtf8(const QString& text, int source) {
    NameReading reading;
    reading.kind = NameKind::Utf8;
    reading.text = text;
    if (source == kUtf8)
        return reading;
    const std::vector<int> wrong = source >= 0 ? std::vector<int>{source} : std::vector<int>{0, 1};
    for (int layer = 0; layer < 3; ++layer) {
        QString undone;
        int found = -1;
        for (const int e : wrong)
            if (UndoMisreading(reading.text, e, undone)) {
                found = e;
                break;
            }
        if (found < 0)
            break;
        reading.kind = NameKind::DoubleEncoded;
        reading.source = found;
        reading.layers = layer + 1;
        reading.text = undone;
    }
    return reading;
}

using Costs = std::array<std::uint64_t, kSingleByteCount>;

}  // namespace

std::vector<NameReading> ReadNames(const std::vector<std::string>& names, int source) {
    std::vector<NameReading> readings(names.size());
    std::vector<std::size_t> legacy, chance;
    std::vector<Costs> costs;
    std::vector<std::array<QString, kSingleByteCount>> texts;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        NameReading& reading = readings[i];
        QString text;
        if (!HasHighByte(name)) {
            reading.kind = NameKind::Ascii;
            reading.text = QString::fromLatin1(name.data(), qsizetype(name.size()));
            continue;
        }
        const bool utf8 = DecodeUtf8(name, text);
        if (utf8) {
            reading = ReadUtf8(text, source);
            if (source == kUtf8 || reading.kind == NameKind::DoubleEncoded || !ReadsAsChance(text))
                continue;
        }
        // Not UTF-8, or valid UTF-8 only by chance, it seems: then a legacy
        // name when its reading is Russian enough, else the UTF-8 it is.
        if (source == kUtf8) {
            reading.kind = NameKind::NotInSource;
            Decode(Utf8Codec(), name, reading.text, ErrorPolicy::Replace);
            continue;
        }
        if (source >= 0) {
            QString taken;
            Decode(kEncodings[std::size_t(source)], name, taken, ErrorPolicy::Replace);
            if (utf8 && RussianScore(taken) < kRussianEnough) {
                reading = ReadUtf8(text, source);
                continue;
            }
            reading.kind = NameKind::Legacy;
            reading.source = source;
            reading.confidence = 100;
            reading.text = taken;
            continue;
        }
        reading.kind = NameKind::Legacy;
        if (utf8) {
            reading.kind = NameKind::Utf8;
            reading.text = text;
            chance.push_back(i);
        }
        legacy.push_back(i);
        Costs& cost = costs.emplace_back();
        auto& text4 = texts.emplace_back();
        for (int e = 0; e < kSingleByteCount; ++e) {
            Decode(kEncodings[std::size_t(e)], name, text4[std::size_t(e)], ErrorPolicy::Replace);
            cost[std::size_t(e)] = NameCost(text4[std::size_t(e)]);
        }
    }
    if (legacy.empty())
        return readings;

    Costs total{};
    for (const Costs& cost : costs)
        for (int e = 0; e < kSingleByteCount; ++e)
            total[std::size_t(e)] += cost[std::size_t(e)];
    // Costs are quarter bits: a reading's likelihood is 2^(-cost / 4).
    const double quarterBit = std::log(2.0) / 4.0;
    for (std::size_t k = 0; k < legacy.size(); ++k) {
        const Costs& own = costs[k];
        std::array<double, kSingleByteCount> folder{}, belief{};
        double best = -INFINITY;
        for (int e = 0; e < kSingleByteCount; ++e) {
            folder[std::size_t(e)] = -double(total[std::size_t(e)] - own[std::size_t(e)]) * quarterBit;
            best = std::max(best, folder[std::size_t(e)]);
        }
        double sum = 0;
        for (double& f : folder)
            sum += f = std::exp(f - best);
        double ownBest = -INFINITY;
        for (int e = 0; e < kSingleByteCount; ++e) {
            const double prior = (1.0 - kOwnShare) * folder[std::size_t(e)] / sum + kOwnShare / kSingleByteCount;
            belief[std::size_t(e)] = std::log(prior) - double(own[std::size_t(e)]) * quarterBit;
            ownBest = std::max(ownBest, belief[std::size_t(e)]);
        }
        double beliefSum = 0;
        int chosen = 0;
        for (int e = 0; e < kSingleByteCount; ++e) {
            beliefSum += belief[std::size_t(e)] = std::exp(belief[std::size_t(e)] - ownBest);
            if (belief[std::size_t(e)] > belief[std::size_t(chosen)])
                chosen = e;
        }
        NameReading& reading = readings[legacy[k]];
        if (std::binary_search(chance.begin(), chance.end(), legacy[k])) {
            if (RussianScore(texts[k][std::size_t(chosen)]) < kRussianEnough)
                continue;  // stays the UTF-8 it is
            reading.kind = NameKind::Legacy;
        }
        reading.source = chosen;
        reading.detected = true;
        reading.confidence = int(std::lround(100.0 * belief[std::size_t(chosen)] / beliefSum));
        reading.text = texts[k][std::size_t(chosen)];
    }
    return readings;
}

QString NameBytesText(const std::string& name) {
    QString text;
    if (DecodeUtf8(name, text))
        return text;
    // Each name between the slashes on its own, as the file list shows
    // paths.  A name not UTF-8 as a whole is no text, not even a run of its
    // bytes that happens to be valid UTF-8: every byte above ASCII is shown
    // as it is.
    static const char kDigits[] = "0123456789ABCDEF";
    text.clear();
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        const std::string_view part = std::string_view(name).substr(start, slash - start);
        QString piece;
        if (DecodeUtf8(part, piece)) {
            text += piece;
        } else {
            for (const char c : part) {
                const unsigned char byte = static_cast<unsigned char>(c);
                if (byte < 0x80)
                    text += QChar(byte);
                else
                    text += QStringLiteral("\\x") + QChar(kDigits[byte >> 4]) + QChar(kDigits[byte & 15]);
            }
        }
        if (slash < name.size())
            text += u'/';
        start = slash + 1;
    }
    return text;
}

}  // namespace talver
