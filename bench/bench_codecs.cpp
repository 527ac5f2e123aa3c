// Transcoding speed on 64 MiB of generated Russian text: our codecs on each
// code path, glibc's iconv on the same bytes, and memcpy as the ceiling.
// Figures are input bytes per second.

#include "codec.h"
#include "codec_paths.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace talver;

namespace {

constexpr std::size_t kTextBytes = std::size_t(64) << 20;

// Words, spaces, ASCII punctuation, line breaks, numbers and a few Latin
// words: characters every one of the five encodings has, so that strict
// conversions run to the end.
QString RussianText() {
    static const char16_t* const kWords[] = {
        u"и", u"в", u"не", u"на", u"что", u"он", u"с", u"как", u"это", u"по", u"но", u"из", u"к", u"у",
        u"за", u"от", u"все", u"так", u"его", u"было", u"только", u"время", u"человек", u"жизнь", u"работа",
        u"Москва", u"Россия", u"государство", u"правительство", u"решение", u"вопрос", u"сегодня", u"который",
        u"говорил", u"сказала", u"программа", u"перекодировка", u"текст", u"файл", u"строка", u"ещё", u"Ёлка",
        u"объявление", u"счастье", u"подъезд", u"щука", u"Юрий", u"Эхо", u"цифра", u"Шёпот", u"Windows", u"UTF-8",
    };
    static const char16_t* const kPunctuation[] = {u",", u".", u"!", u"?", u":", u";", u" -", u"\""};
    std::mt19937 random(1251);
    std::uniform_int_distribution<int> word(0, int(std::size(kWords)) - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    QString text;
    text.reserve(qsizetype(kTextBytes + 1024));
    qsizetype lineStart = 0;
    while (std::size_t(text.size()) < kTextBytes) {
        if (percent(random) < 4)
            text += QString::number(percent(random) * 37 + 1);
        else
            text += QString::fromUtf16(kWords[word(random)]);
        if (percent(random) < 12)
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

const std::string& TextIn(int codePage) {
    static std::vector<std::pair<int, std::string>> cache;
    for (const auto& [page, bytes] : cache)
        if (page == codePage)
            return bytes;
    static const QString text = RussianText();
    QByteArray bytes;
    Encode(*CodecForCodePage(codePage), text, bytes, ErrorPolicy::Strict);
    cache.emplace_back(codePage, std::string(bytes.constData(), std::size_t(bytes.size())));
    return cache.back().second;
}

const char* IconvName(int codePage) {
    switch (codePage) {
    case 1251: return "CP1251";
    case 866: return "CP866";
    case 20866: return "KOI8-R";
    case 65001: return "UTF-8";
    }
    return "";
}

void Ours(benchmark::State& state, int from, int to, CodePath path) {
    const std::string& input = TextIn(from);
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

void Iconv(benchmark::State& state, int from, int to) {
    const std::string& input = TextIn(from);
    iconv_t cd = iconv_open(IconvName(to), IconvName(from));
    std::string out(input.size() * 3, '\0');
    for (auto _ : state) {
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
    const std::string& input = TextIn(1251);
    std::string out(input.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), input.data(), input.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
}

}  // namespace

int main(int argc, char** argv) {
    const std::pair<int, int> pairs[] = {{1251, 20866}, {1251, 65001}, {65001, 1251}, {866, 65001}};
    benchmark::RegisterBenchmark("memcpy", Memcpy)->Unit(benchmark::kMillisecond);
    for (const auto& [from, to] : pairs) {
        const std::string name = std::string(IconvName(from)) + "_to_" + IconvName(to);
        for (CodePath path : AvailableCodePaths())
            benchmark::RegisterBenchmark(("talver/" + name + "/" + CodePathName(path)).c_str(), Ours, from, to, path)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("iconv/" + name).c_str(), Iconv, from, to)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
