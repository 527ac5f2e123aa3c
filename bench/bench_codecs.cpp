// Transcoding speed on 64 MiB of generated Russian text: our codecs on each
// code path, glibc's iconv on the same bytes, and memcpy as the ceiling.
// Two texts: plain (letters, spaces, ASCII punctuation, numbers) and one
// with the typography of printed Russian (« » — – … № “ ”) at the density of
// ordinary prose.  Figures are input bytes per second; the ratios at the end
// are of figures from this one run.

#include "encoding/code_path.h"
#include "encoding/codec.h"
#include "encoding/stream_transcoder.h"
#include "support/iconv_oracle.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace talver;

namespace {

constexpr std::size_t kTextBytes = std::size_t(64) << 20;

enum class Corpus { Plain, Typography };

const char* CorpusName(Corpus corpus) { return corpus == Corpus::Plain ? "plain" : "typography"; }

// Words, spaces, ASCII punctuation, line breaks, numbers and a few Latin
// words: characters every one of the five encodings has, so that strict
// conversions run to the end.  The typography text adds what a Russian
// book or newspaper sets: quotes in « » (inner “ ”), a spaced em dash
// between clauses, an en dash in ranges, the ellipsis, № before numbers and
// the no-break space before a dash: about one such character in 60.
QString RussianText(Corpus corpus) {
    static const char16_t* const kWords[] = {
        u"и", u"в", u"не", u"на", u"что", u"он", u"с", u"как", u"это", u"по", u"но", u"из", u"к", u"у",
        u"за", u"от", u"все", u"так", u"его", u"было", u"только", u"время", u"человек", u"жизнь", u"работа",
        u"Москва", u"Россия", u"государство", u"правительство", u"решение", u"вопрос", u"сегодня", u"который",
        u"говорил", u"сказала", u"программа", u"перекодировка", u"текст", u"файл", u"строка", u"ещё", u"Ёлка",
        u"объявление", u"счастье", u"подъезд", u"щука", u"Юрий", u"Эхо", u"цифра", u"Шёпот", u"Windows", u"UTF-8",
    };
    static const char16_t* const kPunctuation[] = {u",", u".", u"!", u"?", u":", u";", u" -", u"\""};
    const bool typography = corpus == Corpus::Typography;
    std::mt19937 random(1251);
    std::uniform_int_distribution<int> word(0, int(std::size(kWords)) - 1);
    std::uniform_int_distribution<int> percent(0, 99), permille(0, 999);
    QString text;
    text.reserve(qsizetype(kTextBytes + 1024));
    qsizetype lineStart = 0;
    int quoteLeft = 0;  // words until the open quote closes
    char16_t closing = u'»';
    while (std::size_t(text.size()) < kTextBytes) {
        if (typography && quoteLeft == 0 && permille(random) < 25) {
            const bool inner = permille(random) < 150;
            text += inner ? u'“' : u'«';
            closing = inner ? u'”' : u'»';
            quoteLeft = 1 + percent(random) % 4;
        }
        if (percent(random) < 4) {
            if (typography && percent(random) < 25)
                text += u"№ ";
            text += QString::number(percent(random) * 37 + 1);
            if (typography && percent(random) < 15)
                text += u'–' + QString::number(percent(random) * 41 + 2);
        } else {
            text += QString::fromUtf16(kWords[word(random)]);
        }
        if (quoteLeft > 0 && --quoteLeft == 0)
            text += closing;
        if (typography && permille(random) < 30)
            text += u"\u00A0—";
        else if (typography && permille(random) < 6)
            text += u'…';
        else if (percent(random) < 12)
            text += QString::fromUtf16(kPunctuation[percent(random) % std::size(kPunctuation)]);
        if (text.size() - lineStart > 70) {
            text += u"\r\n";
            lineStart = text.size();
        } else {
            text += u' ';
        }
    }
    return text;
}

const std::string& TextIn(Corpus corpus, int codePage) {
    static std::map<std::pair<Corpus, int>, std::string> cache;
    const auto key = std::make_pair(corpus, codePage);
    if (const auto found = cache.find(key); found != cache.end())
        return found->second;
    const QString text = RussianText(corpus);
    QByteArray bytes;
    if (!Encode(*CodecForCodePage(codePage), text, bytes, ErrorPolicy::Strict).ok()) {
        std::fprintf(stderr, "the %s text does not encode in %d\n", CorpusName(corpus), codePage);
        std::abort();
    }
    return cache.emplace(key, std::string(bytes.constData(), std::size_t(bytes.size()))).first->second;
}

void Ours(benchmark::State& state, Corpus corpus, int from, int to, CodePath path) {
    const std::string& input = TextIn(corpus, from);
    SetCodePath(path);
    QByteArray out;
    for (auto _ : state) {
        const ConversionResult result =
            Transcode(*CodecForCodePage(from), *CodecForCodePage(to), input, out, ErrorPolicy::Strict);
        if (!result.ok())
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
    state.counters["out_MiB"] = double(out.size()) / (1 << 20);
}

// The same conversion through the streaming transcoder, 1 MiB at a time,
// into a buffer reused for every piece, as a file conversion would run it.
void Streamed(benchmark::State& state, Corpus corpus, int from, int to) {
    const std::string& input = TextIn(corpus, from);
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    QByteArray piece;
    std::size_t total = 0;
    for (auto _ : state) {
        StreamTranscoder transcoder(*CodecForCodePage(from), *CodecForCodePage(to), ErrorPolicy::Strict);
        total = 0;
        for (std::size_t at = 0; at < input.size(); at += kPiece) {
            if (!transcoder.Feed(std::string_view(input).substr(at, kPiece), piece))
                state.SkipWithError("conversion failed");
            total += std::size_t(piece.size());
            benchmark::DoNotOptimize(piece.data());
        }
        if (!transcoder.Finish(piece))
            state.SkipWithError("conversion failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
    state.counters["out_MiB"] = double(total) / (1 << 20);
}

void Iconv(benchmark::State& state, Corpus corpus, int from, int to) {
    const std::string& input = TextIn(corpus, from);
    iconv_t cd = iconv_open(oracle::IconvName(to), oracle::IconvName(from));
    std::string out(input.size() * 3, '\0');
    for (auto _ : state) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char* dst = out.data();
        std::size_t outLeft = out.size();
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != 0)
            state.SkipWithError("iconv failed");
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
}

void Memcpy(benchmark::State& state) {
    const std::string& input = TextIn(Corpus::Plain, 1251);
    std::string out(input.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), input.data(), input.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
}

// Keeps each benchmark's bytes per second for the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (const auto rate = run.counters.find("bytes_per_second"); rate != run.counters.end())
                speed[run.benchmark_name()] = rate->second.value;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> speed;
};

std::string PairName(int from, int to) { return std::string(oracle::IconvName(from)) + "_to_" + oracle::IconvName(to); }

std::string OursName(Corpus corpus, int from, int to, CodePath path) {
    return std::string("talver/") + CorpusName(corpus) + "/" + PairName(from, to) + "/" + CodePathName(path);
}

void PrintRatio(const RecordingReporter& reporter, const std::string& name, const std::string& over,
                const std::string& under, double target) {
    const auto a = reporter.speed.find(over), b = reporter.speed.find(under);
    if (a == reporter.speed.end() || b == reporter.speed.end() || b->second == 0)
        return;
    const double ratio = a->second / b->second;
    std::printf("%-58s %6.3f  (target >= %.2f: %s)\n", name.c_str(), ratio, target, ratio >= target ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    const std::pair<int, int> plainPairs[] = {{1251, 20866}, {20866, 1251}, {866, 1251},
                                              {1251, 65001}, {65001, 1251}, {866, 65001}};
    // Only Windows-1251 and UTF-8 carry all of « » — № “ ”.
    const std::pair<int, int> typographyPairs[] = {{1251, 65001}, {65001, 1251}};
    const std::vector<CodePath> paths = AvailableCodePaths();
    benchmark::RegisterBenchmark("memcpy", Memcpy)->Unit(benchmark::kMillisecond);
    for (Corpus corpus : {Corpus::Plain, Corpus::Typography}) {
        const auto& pairs = corpus == Corpus::Plain ? std::vector(std::begin(plainPairs), std::end(plainPairs))
                                                    : std::vector(std::begin(typographyPairs), std::end(typographyPairs));
        for (const auto& [from, to] : pairs) {
            for (CodePath path : paths)
                benchmark::RegisterBenchmark(OursName(corpus, from, to, path).c_str(), Ours, corpus, from, to, path)
                    ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(
                (std::string("talver_stream_1MiB/") + CorpusName(corpus) + "/" + PairName(from, to)).c_str(),
                Streamed, corpus, from, to)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("iconv/") + CorpusName(corpus) + "/" + PairName(from, to)).c_str(),
                                         Iconv, corpus, from, to)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nRatios of speeds from this run:\n");
    const QString typography = RussianText(Corpus::Typography);
    qsizetype marks = 0;
    for (QChar c : typography)
        marks += QStringView(u"«»“”—–…№\u00A0").contains(c) ? 1 : 0;
    std::printf("typography text: one typographic character in %.0f\n", double(typography.size()) / double(marks));
    for (CodePath path : paths)
        for (const auto& [from, to] : typographyPairs)
            PrintRatio(reporter, "typography / plain, " + PairName(from, to) + ", " + CodePathName(path),
                       OursName(Corpus::Typography, from, to, path), OursName(Corpus::Plain, from, to, path), 0.85);
    for (const auto& [from, to] : plainPairs)
        PrintRatio(reporter, "ssse3 / avx2, " + PairName(from, to), OursName(Corpus::Plain, from, to, CodePath::Ssse3),
                   OursName(Corpus::Plain, from, to, CodePath::Avx2), 1 / 1.5);
    for (Corpus corpus : {Corpus::Plain, Corpus::Typography})
        for (const auto& [from, to] : corpus == Corpus::Plain ? std::vector(std::begin(plainPairs), std::end(plainPairs))
                                                              : std::vector(std::begin(typographyPairs), std::end(typographyPairs)))
            PrintRatio(reporter, std::string("stream 1 MiB / whole, ") + CorpusName(corpus) + ", " + PairName(from, to),
                       std::string("talver_stream_1MiB/") + CorpusName(corpus) + "/" + PairName(from, to),
                       OursName(corpus, from, to, paths.back()), 0.95);
    return 0;
}
