// The repair ranker: every way the text tab's conversion can be run once or
// twice, scored by the Russian model on what it gives.

#include "encoding/repair.h"

#include "encoding/code_page_text.h"
#include "encoding/codec.h"
#include "encoding/encodings.h"
#include "encoding/russian_model.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace talver {

namespace {

// One run of the conversion.  A byte order mark that the source reading
// starts with is no character of the text: the '?' a single-byte target
// writes for it is counted in `marks`, not as a loss.
bool StandsFor0x98(QChar c) { return c == QChar(0xFFFD) || c == QChar(0x98); }

// The text's Windows-1251 bytes read in `codePage`, U+FFFD and U+0098 taken
// as the byte 0x98.
QString ReadAs(const QString& text, std::int32_t codePage) {
    if (std::none_of(text.begin(), text.end(), StandsFor0x98))
        return DecodeFromCodePage(text, codePage);
    QByteArray bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i)
        if (i == text.size() || StandsFor0x98(text[i])) {
            QByteArray part;
            Encode(HostAnsiCodec(), QStringView(text).mid(start, i - start), part, ErrorPolicy::Replace);
            bytes += part;
            if (i < text.size())
                bytes += char(0x98);
            start = i + 1;
        }
    const Codec* codec = CodecForCodePage(codePage);
    QString result;
    if (codec)
        Decode(*codec, std::string_view(bytes.constData(), std::size_t(bytes.size())), result, ErrorPolicy::Replace);
    return result;
}

QString Run(const QString& text, RepairStep step, qsizetype& marks) {
    const Codec& target = kEncodings[std::size_t(step.target)];
    const QString decoded = ReadAs(text, kEncodings[std::size_t(step.source)].codePage);
    if (decoded.startsWith(QChar(0xFEFF)) && !target.isUtf8())
        ++marks;
    return EncodeToCodePage(decoded, target.codePage);
}

QString Run(const QString& text, const std::vector<RepairStep>& steps, qsizetype& marks) {
    QString result = text;
    for (const RepairStep step : steps)
        result = Run(result, step, marks);
    return result;
}

// What the conversions put where they cannot carry a character.
qsizetype Replacements(QStringView text) {
    return std::count_if(text.begin(), text.end(), [](QChar c) { return c == u'?' || c == QChar(0xFFFD); });
}

// The start of a long text, cut where no character of any encoding spans
// the cut: at an ASCII space or line break.
QString Sample(const QString& text) {
    if (text.size() <= kRepairSampleLength)
        return text;
    for (qsizetype i = kRepairSampleLength; i > 0; --i) {
        const QChar c = text[i];
        if (c == u' ' || c == u'\n' || c == u'\r' || c == u'\t')
            return text.left(i);
    }
    qsizetype cut = kRepairSampleLength;
    if (text[cut].isLowSurrogate())
        --cut;
    return text.left(cut);
}

QString Preview(const QString& result) {
    qsizetype start = 0;
    while (start < result.size()) {
        qsizetype end = start;
        while (end < result.size() && result[end] != u'\n' && result[end] != u'\r')
            ++end;
        const QString line = result.mid(start, end - start).trimmed();
        if (!line.isEmpty())
            return line.left(kRepairPreviewLength);
        start = end + 1;
    }
    return {};
}

// Each step asks more of its result than the text reads already: half a
// bit a character, and 12 bits over the whole result.  A real mistake
// garbles every letter and its repair gains far more; a chain that swaps a
// few letters of a text that was fine gains a little, and in a word or two
// ("Да") some pair always turns up punctuation that reads as well.
constexpr double kStepBitsPerCharacter = 0.5;
constexpr double kStepBits = 12;

// Where prose ends and a word or two, or mojibake, begins.
constexpr double kProseScore = -6.0;

bool MostlyCyrillic(QStringView text) {
    qsizetype cyrillic = 0, other = 0;
    for (const QChar c : text)
        if (c.isLetter())
            ++((c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) ? cyrillic : other);
    return cyrillic > 0 && cyrillic >= other;
}

struct Entry {
    RepairCandidate candidate;
    double rank;  // the score less what the steps ask
};

Entry Ranked(RepairCandidate c, qsizetype length) {
    const double perStep = kStepBitsPerCharacter + kStepBits / double(std::max<qsizetype>(length, 1));
    const double rank = c.score - (c.identity ? 0.0 : perStep * double(c.steps.size()));
    return {std::move(c), rank};
}

bool Before(const Entry& a, const Entry& b) {
    if (a.candidate.lost != b.candidate.lost)
        return a.candidate.lost < b.candidate.lost;
    if (a.rank != b.rank)
        return a.rank > b.rank;
    return a.candidate.steps.size() < b.candidate.steps.size();
}

}  // namespace

QString ApplyRepair(const QString& text, const std::vector<RepairStep>& steps) {
    qsizetype marks = 0;
    return Run(text, steps, marks);
}

QString RepairThroughBoxes(const QString& text, const std::vector<RepairStep>& steps) {
    if (steps.empty())
        return text;
    const QString before = ApplyRepair(text, {steps.begin(), steps.end() - 1});
    const RepairStep last = steps.back();
    return EncodeToCodePage(DecodeFromCodePage(before, kEncodings[std::size_t(last.source)].codePage),
                            kEncodings[std::size_t(last.target)].codePage);
}

std::vector<RepairCandidate> RankRepairs(const QString& text, int count) {
    const QString sample = Sample(text);
    const qsizetype replaced = Replacements(sample);
    std::vector<Entry> ranked;
    QHash<QString, std::size_t> seen;
    const auto offer = [&](std::vector<RepairStep> steps, const QString& result, qsizetype marks) {
        // A result that differs from the text in letter case alone repairs
        // nothing: no mistake of the five changes case and nothing else.
        if (seen.contains(result) || (result != sample && result.compare(sample, Qt::CaseInsensitive) == 0))
            return;
        seen.insert(result, ranked.size());
        RepairCandidate c;
        c.steps = std::move(steps);
        c.preview = Preview(result);
        c.score = RussianScore(result);
        c.identity = result == sample;
        c.lost = std::max<qsizetype>(0, Replacements(result) - marks - replaced);
        ranked.push_back(Ranked(std::move(c), result.size()));
    };

    // The identity first, so that the results equal to the text keep its
    // steps; then every pair, then every chain of two pairs that each change
    // something (a pair from an encoding to itself changes nothing or loses).
    qsizetype none = 0;
    offer({{0, 0}}, Run(sample, {0, 0}, none), none);
    struct First {
        RepairStep step;
        QString result;
        qsizetype marks;
    };
    std::vector<First> firsts;
    for (int source = 0; source < kEncodingCount; ++source)
        for (int target = 0; target < kEncodingCount; ++target) {
            const RepairStep step{source, target};
            qsizetype marks = 0;
            const QString result = Run(sample, step, marks);
            offer({step}, result, marks);
            if (source != target)
                firsts.push_back({step, result, marks});
        }
    for (const First& first : firsts)
        for (const First& next : firsts) {
            qsizetype marks = first.marks;
            const QString result = Run(first.result, next.step, marks);
            offer({first.step, next.step}, result, marks);
        }

    std::stable_sort(ranked.begin(), ranked.end(), Before);
    const std::size_t wanted = std::size_t(std::max(count, 0));
    if (sample.size() < text.size()) {
        // Down the ranking until enough candidates keep every character of
        // the whole text; the ones that lose some go after them.
        const qsizetype replacedInText = Replacements(text);
        std::vector<Entry> keeping, losing;
        for (Entry& e : ranked) {
            if (keeping.size() >= wanted)
                break;
            RepairCandidate& c = e.candidate;
            qsizetype marks = 0;
            const QString whole = Run(text, c.steps, marks);
            c.lost = std::max<qsizetype>(0, Replacements(whole) - marks - replacedInText);
            c.identity = whole == text;
            (c.lossy() ? losing : keeping).push_back(std::move(e));
        }
        std::stable_sort(losing.begin(), losing.end(), Before);
        keeping.insert(keeping.end(), std::make_move_iterator(losing.begin()), std::make_move_iterator(losing.end()));
        ranked = std::move(keeping);
    }
    // Among the readings that lose least, each bit by which another reads
    // better halves a reading's chance; bits over the whole sample, since
    // the rank is per character.  One that loses more has no chance against
    // them.
    qsizetype fewestLost = 0;
    double top = -1e300, total = 0;
    if (!ranked.empty())
        fewestLost = std::min_element(ranked.begin(), ranked.end(), [](const Entry& a, const Entry& b) {
                         return a.candidate.lost < b.candidate.lost;
                     })->candidate.lost;
    const double length = double(std::max<qsizetype>(sample.size(), 1));
    for (const Entry& e : ranked)
        if (e.candidate.lost == fewestLost)
            top = std::max(top, e.rank);
    const auto weight = [&](const Entry& e) {
        return e.candidate.lost == fewestLost ? std::exp2(std::max(-1000.0, (e.rank - top) * length)) : 0.0;
    };
    for (const Entry& e : ranked)
        total += weight(e);
    for (Entry& e : ranked)
        e.candidate.confidence = total > 0 ? weight(e) / total : 0.0;
    std::vector<RepairCandidate> best;
    for (std::size_t i = 0; i < std::min(ranked.size(), wanted); ++i) {
        RepairCandidate& c = ranked[i].candidate;
        c.reads = c.identity && MostlyCyrillic(sample) && (i == 0 || c.score >= kProseScore);
        best.push_back(std::move(c));
    }
    return best;
}

}  // namespace talver
