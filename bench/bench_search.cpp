// The folder search over a large generated tree against find(1) on the same
// tree, in the same run.  The tree comes from bench/make_search_tree.py;
// bench/search.bench.sh makes it, points TALVER_SEARCH_TREE at it and
// removes it afterwards.  The same search also runs through the real window
// on the offscreen platform, as the "Найти" button starts it.
#include "window/file_list_box.h"
#include "files/folder_search.h"
#include "window/form1.h"
#include "offscreen_main.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* TreeOrSkip(benchmark::State& state) {
    const char* tree = std::getenv("TALVER_SEARCH_TREE");
    if (!tree || !*tree)
        state.SkipWithError("TALVER_SEARCH_TREE is not set; run bench/search.bench.sh");
    return tree;
}

void BM_SearchFiles(benchmark::State& state) {
    const char* tree = TreeOrSkip(state);
    if (!tree)
        return;
    std::vector<std::filesystem::path> found;
    talver::RunFlags flags;
    for (auto _ : state) {
        found.clear();
        talver::SearchFiles(
            tree, QStringLiteral("*.txt"), [&](const std::filesystem::path& path) { found.push_back(path); }, [] {}, flags);
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["matches"] = static_cast<double>(found.size());
    // The list of the last run, for the script to compare with find's.
    if (const char* list = std::getenv("TALVER_SEARCH_LIST")) {
        std::ofstream out(list, std::ios::binary);
        for (const auto& path : found)
            out << path.native() << '\n';
    }
}
BENCHMARK(BM_SearchFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchThroughWindow(benchmark::State& state) {
    const char* tree = TreeOrSkip(state);
    if (!tree)
        return;
    talver::Form1 form;
    form.show();
    form.Text3->setText(QString::fromLocal8Bit(tree));
    form.Text4->setText(QStringLiteral("*.txt"));
    for (auto _ : state)
        QTest::mouseClick(form.Command3, Qt::LeftButton);
    state.counters["matches"] = form.List1->count();
    // The list as the window shows it, for the script to compare in order.
    if (const char* list = std::getenv("TALVER_SEARCH_WINDOW_LIST")) {
        std::ofstream out(list, std::ios::binary);
        for (int i = 0; i < form.List1->count(); ++i)
            out << form.EntryPath(i).native() << '\n';
    }
}
BENCHMARK(BM_SearchThroughWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindIname(benchmark::State& state) {
    const char* tree = TreeOrSkip(state);
    if (!tree)
        return;
    const std::string command = std::string("find '") + tree + "' -iname '*.txt' >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("find failed");
            return;
        }
    }
}
BENCHMARK(BM_FindIname)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

TALVER_OFFSCREEN_BENCHMARK_MAIN()
