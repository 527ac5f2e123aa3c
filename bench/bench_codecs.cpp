// Transcoding speed on 64 MiB of generated Russian text: our codecs on each
// code path, glibc's iconv on the same bytes, and memcpy as the ceiling.
// Two texts: plain (letters, spaces, ASCII punctuation, numbers) and one
// with the typography of printed Russian (« » — – … № “ ”) at the density of
// ordinary prose.  Figures are input bytes per second.  The ratio/ rows
// hold the targets: each runs two conversions in turn and gives the speed of
// the first over the second ("ratio"), with the target and whether it is met.
// Two more texts, the pseudographics of DOS (BoxText), hold the vector
// paths to the scalar one and to iconv on runs of three-byte characters.

#include "encoding/code_path.h"
#include "encoding/codec.h"
#include "encoding/stream_transcoder.h"
#include "support/iconv_oracle.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace talver;

namespace {

constexpr std::size_t kTextBytes = std::size_t(64) << 20;

enum class Corpus { Plain, Typography, BoxLines, BoxTable };

const char* CorpusName(Corpus corpus) {
    switch (corpus) {
    case Corpus::Plain: return "plain";
    case Corpus::Typography: return "typography";
    case Corpus::BoxLines: return "box_lines";
    case Corpus::BoxTable: return "box_table";
    }
    return "?";
}

// The pseudographics of DOS text in CP866: lines of '─' (box_lines: rules
// under headings, 70 wide, a short heading now and then) and tables framed
// in ┌─┬─┐ │ ├─┼─┤ └─┴─┘ and ╔═╦═╗ ║ ╚═╩═╝, with words and numbers in
// their cells and a ░ shadow at the right (box_table).  Almost every
// character is of three bytes in UTF-8.
QString BoxText(Corpus corpus) {
    static const char16_t* const kWords[] = {u"Иванов", u"Петров", u"Москва", u"Тверь", u"итого", u"счёт",
                                             u"остаток", u"приход", u"расход", u"дата", u"Сумма", u"код"};
    std::mt19937 random(866);
    std::uniform_int_distribution<int> word(0, int(std::size(kWords)) - 1), percent(0, 99);
    QString text;
    text.reserve(qsizetype(kTextBytes + 1024));
    const auto rule = [&](char16_t left, char16_t middle, char16_t right, char16_t line, const int* widths,
                          int columns) {
        text += left;
        for (int c = 0; c < columns; ++c) {
            text += QString(widths[c], line);
            text += c + 1 < columns ? middle : right;
        }
    };
    while (std::size_t(text.size()) < kTextBytes) {
        if (corpus == Corpus::BoxLines) {
            if (percent(random) < 20)
                text += QString::fromUtf16(kWords[word(random)]) + QStringLiteral("\r\n");
            text += QString(70, u'─') + QStringLiteral("\r\n");
            continue;
        }
        const bool dbl = percent(random) < 30;
        const int columns = 2 + percent(random) % 4;
        int widths[5];
        for (int c = 0; c < columns; ++c)
            widths[c] = 8 + percent(random) % 9;
        const char16_t h = dbl ? u'═' : u'─', v = dbl ? u'║' : u'│';
        rule(dbl ? u'╔' : u'┌', dbl ? u'╦' : u'┬', dbl ? u'╗' : u'┐', h, widths, columns);
        text += u"\r\n";
        for (int row = 0, rows = 2 + percent(random) % 6; row < rows; ++row) {
            text += v;
            for (int c = 0; c < columns; ++c) {
                QString cell = u' ' + (percent(random) < 40 ? QString::number(percent(random) * 113)
                                                            : QString::fromUtf16(kWords[word(random)]));
                text += cell.leftJustified(widths[c], u' ', true) + v;
            }
            text += u"░\r\n";
            if (row + 1 < rows && percent(random) < 50) {
                rule(dbl ? u'╠' : u'├', dbl ? u'╬' : u'┼', dbl ? u'╣' : u'┤', h, widths, columns);
                text += u"░\r\n";
            }
        }
        rule(dbl ? u'╚' : u'└', dbl ? u'╩' : u'┴', dbl ? u'╝' : u'┘', h, widths, columns);
        text += u"░\r\n\r\n";
    }
    return text;
}

// Words, spaces, ASCII punctuation, line breaks, numbers and a few Latin
// words: characters every one of the five encodings has, so that strict
// conversions run to the end.  The typography text adds what a Russian
// book or newspaper sets: quotes in « » (inner “ ”), a spaced em dash
// between clauses (a third of them after a no-break space), an en dash in
// ranges, the ellipsis and № before numbers: about one such character in 90,
// as in ordinary prose.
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
        if (typography && quoteLeft == 0 && permille(random) < 15) {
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
        if (typography && permille(random) < 25)
            text += permille(random) < 333 ? u"\u00A0—" : u" —";
        else if (typography && permille(random) < 5)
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
    const QString text =
        corpus == Corpus::Plain || corpus == Corpus::Typography ? RussianText(corpus) : BoxText(corpus);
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

// Seconds of one strict conversion.
double Seconds(const Codec& from, const Codec& to, const std::string& input, CodePath path, QByteArray& out) {
    SetCodePath(path);
    const auto start = std::chrono::steady_clock::now();
    const ConversionResult result = Transcode(from, to, input, out, ErrorPolicy::Strict);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!result.ok())
        std::abort();
    benchmark::DoNotOptimize(out.data());
    return took.count();
}

// Two conversions run in turn, round after round, so that a machine whose
// speed drifts (other work on it) moves both alike; the counter is the
// speed of the first over the speed of the second, from the best round of
// each.
struct Side {
    Corpus corpus;
    CodePath path;
    bool iconv = false;  // glibc's iconv instead of ours (path unused)
};

// Seconds of one iconv conversion of the whole input.
double IconvSeconds(int from, int to, const std::string& input) {
    static std::string out;
    out.resize(input.size() * 3);
    const iconv_t cd = oracle::Descriptor(oracle::IconvName(from), oracle::IconvName(to));
    const auto start = std::chrono::steady_clock::now();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) != 0)
        std::abort();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(out.data());
    return took.count();
}

void Paired(benchmark::State& state, int from, int to, Side a, Side b, double target) {
    const std::string& inputA = TextIn(a.corpus, from);
    const std::string& inputB = TextIn(b.corpus, from);
    const Codec& source = *CodecForCodePage(from);
    const Codec& target_ = *CodecForCodePage(to);
    QByteArray out;
    double bestA = 1e9, bestB = 1e9;
    const auto seconds = [&](const Side& side, const std::string& input) {
        return side.iconv ? IconvSeconds(from, to, input) : Seconds(source, target_, input, side.path, out);
    };
    for (auto _ : state) {
        bestA = std::min(bestA, seconds(a, inputA));
        bestB = std::min(bestB, seconds(b, inputB));
    }
    const double ratio = (double(inputA.size()) / bestA) / (double(inputB.size()) / bestB);
    state.counters["ratio"] = ratio;
    state.counters["target"] = target;
    state.counters["met"] = ratio >= target ? 1 : 0;
}

// The streaming transcoder at 1 MiB pieces against Transcode of the whole,
// in turn as above.
void StreamOverWhole(benchmark::State& state, Corpus corpus, int from, int to) {
    const std::string& input = TextIn(corpus, from);
    const Codec& source = *CodecForCodePage(from);
    const Codec& target = *CodecForCodePage(to);
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    QByteArray piece, whole;
    double bestStream = 1e9, bestWhole = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        StreamTranscoder transcoder(source, target, ErrorPolicy::Strict);
        for (std::size_t at = 0; at < input.size(); at += kPiece) {
            transcoder.Feed(std::string_view(input).substr(at, kPiece), piece);
            benchmark::DoNotOptimize(piece.data());
        }
        if (!transcoder.Finish(piece))
            std::abort();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        bestStream = std::min(bestStream, took.count());
        bestWhole = std::min(bestWhole, Seconds(source, target, input, CurrentCodePath(), whole));
    }
    state.counters["ratio"] = bestWhole / bestStream;
}

std::string PairName(int from, int to) { return std::string(oracle::IconvName(from)) + "_to_" + oracle::IconvName(to); }

std::string OursName(Corpus corpus, int from, int to, CodePath path) {
    return std::string("talver/") + CorpusName(corpus) + "/" + PairName(from, to) + "/" + CodePathName(path);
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
    // The targets, each a ratio of two speeds measured in turn: typography
    // at 0.85 of plain text or better, SSSE3 within 1.5 times AVX2 on the
    // single-byte pairs.
    for (CodePath path : paths)
        for (const auto& [from, to] : typographyPairs)
            benchmark::RegisterBenchmark(("ratio/typography_over_plain/" + PairName(from, to) + "/" + CodePathName(path)).c_str(),
                                         Paired, from, to, Side{Corpus::Typography, path}, Side{Corpus::Plain, path}, 0.85)
                ->Unit(benchmark::kMillisecond)->Iterations(12);
    // Each lower path against AVX2, plain and typography: SSSE3 within 1.5
    // times its time, SSE2 within 2 times.
    if (paths.back() == CodePath::Avx2)
        for (const auto& [lower, target] : {std::pair{CodePath::Ssse3, 1 / 1.5}, std::pair{CodePath::Sse2, 1 / 2.0}})
            for (Corpus corpus : {Corpus::Plain, Corpus::Typography})
                for (const auto& [from, to] : corpus == Corpus::Plain
                                                  ? std::vector(std::begin(plainPairs), std::end(plainPairs))
                                                  : std::vector(std::begin(typographyPairs), std::end(typographyPairs)))
                    benchmark::RegisterBenchmark((std::string("ratio/") + CodePathName(lower) + "_over_avx2/" +
                                                  CorpusName(corpus) + "/" + PairName(from, to))
                                                     .c_str(),
                                                 Paired, from, to, Side{corpus, lower}, Side{corpus, CodePath::Avx2},
                                                 target)
                        ->Unit(benchmark::kMillisecond)->Iterations(12);
    // Pseudographics, almost all of it three-byte characters in UTF-8: on
    // every path at least as fast as the scalar one, and three times iconv.
    const std::pair<int, int> boxPairs[] = {{866, 65001}, {65001, 866}};
    for (Corpus corpus : {Corpus::BoxLines, Corpus::BoxTable})
        for (const auto& [from, to] : boxPairs) {
            for (CodePath path : paths)
                benchmark::RegisterBenchmark(OursName(corpus, from, to, path).c_str(), Ours, corpus, from, to, path)
                    ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("iconv/") + CorpusName(corpus) + "/" + PairName(from, to)).c_str(),
                                         Iconv, corpus, from, to)
                ->Unit(benchmark::kMillisecond);
            const std::string name = std::string(CorpusName(corpus)) + "/" + PairName(from, to) + "/";
            for (CodePath path : paths) {
                if (path != CodePath::Scalar)
                    benchmark::RegisterBenchmark(("ratio/over_scalar/" + name + CodePathName(path)).c_str(), Paired,
                                                 from, to, Side{corpus, path}, Side{corpus, CodePath::Scalar}, 1.0)
                        ->Unit(benchmark::kMillisecond)->Iterations(8);
                benchmark::RegisterBenchmark(("ratio/over_iconv/" + name + CodePathName(path)).c_str(), Paired, from,
                                             to, Side{corpus, path}, Side{corpus, path, true}, 3.0)
                    ->Unit(benchmark::kMillisecond)->Iterations(8);
            }
        }
    for (Corpus corpus : {Corpus::Plain, Corpus::Typography})
        for (const auto& [from, to] : corpus == Corpus::Plain ? std::vector(std::begin(plainPairs), std::end(plainPairs))
                                                              : std::vector(std::begin(typographyPairs), std::end(typographyPairs)))
            benchmark::RegisterBenchmark((std::string("ratio/stream_1MiB_over_whole/") + CorpusName(corpus) + "/" + PairName(from, to)).c_str(),
                                         StreamOverWhole, corpus, from, to)
                ->Unit(benchmark::kMillisecond)->Iterations(12);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const QString typography = RussianText(Corpus::Typography);
    qsizetype marks = 0;
    for (QChar c : typography)
        marks += QStringView(u"«»“”—–…№\u00A0").contains(c) ? 1 : 0;
    std::printf("typography text: one typographic character in %.0f\n", double(typography.size()) / double(marks));
    return 0;
}
