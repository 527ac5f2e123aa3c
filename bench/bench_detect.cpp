// Detector speed on 64 KiB samples of real Russian text (fortunes-ru, which
// the model was not built from) in each of the five encodings, against the
// uchardet library on the same bytes and against the 500 MB/s the detector
// must keep.  Figures are input bytes per second; "of_500MBps" is the
// detector's speed over that limit (1 or more passes).  Then the repair
// ranker's time on texts of three sizes.

#include "encoding/codec.h"
#include "encoding/detector.h"
#include "encoding/encodings.h"
#include "encoding/repair.h"

#include <benchmark/benchmark.h>
#include <uchardet/uchardet.h>

#include <QDir>
#include <QFile>

#include <string>
#include <utility>
#include <vector>

using namespace talver;

namespace {

constexpr double kLimitBytesPerSecond = 500e6;

// The quotations of fortunes-ru, in file order, until there is enough.
QString RealText() {
    QString text;
    const QDir dir(QStringLiteral("/usr/share/games/fortunes/ru"));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name.endsWith(QStringLiteral(".dat")))
            continue;
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
        if (text.size() > qsizetype(kDetectSampleBytes) * 2)
            break;
    }
    return text;
}

// kDetectSampleBytes of the text in the encoding, whole characters the
// encoding lacks left out.
std::string Sample(int index) {
    static const QString text = RealText();
    const Codec& codec = kEncodings[std::size_t(index)];
    QString carried;
    for (const QChar c : text) {
        QByteArray probe;
        if (Encode(codec, QStringView(&c, 1), probe, ErrorPolicy::Strict).ok())
            carried += c;
    }
    QByteArray bytes;
    Encode(codec, carried, bytes, ErrorPolicy::Replace);
    return std::string(bytes.constData(), std::min<std::size_t>(std::size_t(bytes.size()), kDetectSampleBytes));
}

// A formatted man page in KOI8-R: every letter struck over itself with a
// backspace, a control byte in every third byte.
std::string Overstruck() {
    const std::string koi8 = Sample(2);
    std::string struck;
    for (const char c : koi8)
        struck += (c == '\n' || c == ' ') ? std::string(1, c) : std::string{c, '\b', c};
    return struck.substr(0, kDetectSampleBytes);
}

void Ours(benchmark::State& state, const std::string& input) {
    if (input.size() < kDetectSampleBytes) {
        state.SkipWithError("fortunes-ru is not installed (tools/deps.sh bench)");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Detect(input));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
    state.counters["of_500MBps"] = benchmark::Counter(double(input.size()) / kLimitBytesPerSecond,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

void Uchardet(benchmark::State& state, const std::string& input) {
    uchardet_t detector = uchardet_new();
    for (auto _ : state) {
        uchardet_reset(detector);
        uchardet_handle_data(detector, input.data(), input.size());
        uchardet_data_end(detector);
        benchmark::DoNotOptimize(uchardet_get_charset(detector));
    }
    uchardet_delete(detector);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
}

// The repair ranker on a text box's worth of KOI8-R read as Windows-1251:
// the time between a click on the button and its three suggestions.
void Repair(benchmark::State& state, int characters) {
    static const QString text = RealText();
    QByteArray bytes;
    Encode(kEncodings[2], text.left(characters), bytes, ErrorPolicy::Replace);
    QString shown;
    Decode(kEncodings[0], std::string_view(bytes.constData(), std::size_t(bytes.size())), shown, ErrorPolicy::Replace);
    for (auto _ : state)
        benchmark::DoNotOptimize(RankRepairs(shown));
    state.counters["characters"] = double(shown.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (int index = 0; index < kEncodingCount; ++index)
        inputs.emplace_back(kEncodings[std::size_t(index)].name.toString().toStdString(), Sample(index));
    inputs.emplace_back("KOI8-R_overstruck", Overstruck());
    for (const auto& [name, input] : inputs) {
        benchmark::RegisterBenchmark(("detect/talver/" + name).c_str(), Ours, input)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("detect/uchardet/" + name).c_str(), Uchardet, input)
            ->Unit(benchmark::kMicrosecond);
    }
    for (int characters : {200, 2000, 100000})
        benchmark::RegisterBenchmark(("repair/talver/" + std::to_string(characters)).c_str(), Repair, characters)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
