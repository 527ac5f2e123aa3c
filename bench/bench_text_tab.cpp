// The text tab on large texts, through the real window on the offscreen
// platform:
//   BM_Translate/N       "Перевести" on N characters of short lines; the time
//                        per character must stay flat from 10 M to 50 M
//                        (bench/text_tab.bench.sh prints the ratio).
//   BM_OpenLines/MiB     a Windows-1251 file of short lines read into Text1 the
//                        way a double-click on its entry does (LoadTextFile,
//                        then the box), at sizes around the text tab's limit,
//                        which is chosen from these: the largest size that
//                        opens in well under a second.
//   BM_OpenOneLine/MiB   the same for a file that is one long line, the worst
//                        case for the box's layout.
//   BM_OpenAtLimit       the double-click itself on a file of exactly the
//                        limit.

#include "files/text/charset_files.h"
#include "window/file_list_box.h"
#include "window/form1.h"
#include "window/text_tab_limit.h"
#include "window/toolkit.h"
#include "offscreen_main.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

// Russian words in Windows-1251 bytes, in lines of about 40 characters, or
// one line when `lineLength` is 0.
std::string RussianBytes(std::size_t size, std::size_t lineLength) {
    static const char* const kWords[] = {"\xcf\xf0\xe8\xe2\xe5\xf2", "\xec\xe8\xf0", "\xf2\xe5\xea\xf1\xf2",
                                         "\xf4\xe0\xe9\xeb", "\xea\xee\xe4\xe8\xf0\xee\xe2\xea\xe0", "\xe8",
                                         "\xe2", "\xed\xe5", "\xf7\xf2\xee", "2024,"};
    std::mt19937 random(1251);
    std::string bytes;
    bytes.reserve(size + 64);
    std::size_t line = 0;
    while (bytes.size() < size) {
        bytes += kWords[random() % std::size(kWords)];
        if (lineLength != 0 && bytes.size() - line >= lineLength) {
            bytes += "\r\n";
            line = bytes.size();
        } else {
            bytes += ' ';
        }
    }
    bytes.resize(size);
    return bytes;
}

QString RussianText(std::size_t characters) {
    const std::string bytes = RussianBytes(characters, 40);
    QString text(qsizetype(bytes.size()), Qt::Uninitialized);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        text[qsizetype(i)] = byte >= 0xC0 ? QChar(char16_t(0x0410 + byte - 0xC0)) : QChar(char16_t(byte));
    }
    return text;
}

fs::path WriteFile(const QTemporaryDir& dir, const std::string& name, const std::string& bytes) {
    const fs::path path = fs::path(dir.path().toStdString()) / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

talver::Form1& Window() {
    static talver::Form1* form = [] {
        auto* window = new talver::Form1;
        window->show();
        return window;
    }();
    return *form;
}

void BM_Translate(benchmark::State& state) {
    talver::Form1& form = Window();
    const QString text = RussianText(std::size_t(state.range(0)));
    talver::SetText(form.Text1, text);
    form.Combo1->setCurrentIndex(0);
    form.Combo2->setCurrentIndex(2);
    for (auto _ : state)
        form.Command1->click();
    state.counters["chars"] = double(text.size());
    talver::SetText(form.Text1, QString());
    talver::SetText(form.Text2, QString());
}
BENCHMARK(BM_Translate)->Arg(10'000'000)->Arg(50'000'000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void Open(benchmark::State& state, std::size_t lineLength) {
    talver::Form1& form = Window();
    QTemporaryDir dir;
    const fs::path path = WriteFile(dir, "text.txt", RussianBytes(std::size_t(state.range(0)) << 20, lineLength));
    for (auto _ : state) {
        talver::SetText(form.Text1, talver::LoadTextFile(path, QStringLiteral("Windows-1251")));
        benchmark::DoNotOptimize(form.Text1->document());
    }
    talver::SetText(form.Text1, QString());
}

void BM_OpenLines(benchmark::State& state) { Open(state, 40); }
BENCHMARK(BM_OpenLines)->RangeMultiplier(2)->Range(4, 64)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_OpenOneLine(benchmark::State& state) { Open(state, 0); }
BENCHMARK(BM_OpenOneLine)->RangeMultiplier(2)->Range(1, 16)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_OpenAtLimit(benchmark::State& state) {
    talver::Form1& form = Window();
    QTemporaryDir dir;
    const fs::path path = WriteFile(dir, "limit.txt", RussianBytes(std::size_t(talver::kTextTabMaxFileSize), 40));
    form.ClearFileList();
    form.onFindFile(path);
    for (auto _ : state)
        form.List1_DblClick();
    state.counters["MiB"] = double(talver::kTextTabMaxFileSize) / (1 << 20);
    talver::SetText(form.Text1, QString());
}
BENCHMARK(BM_OpenAtLimit)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

TALVER_OFFSCREEN_BENCHMARK_MAIN()
