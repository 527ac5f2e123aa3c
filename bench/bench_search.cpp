// The folder search over a large generated tree against find(1) on the same
// tree, in the same run.  The tree comes from bench/make_search_tree.py;
// bench/search.bench.sh makes it, points TALVER_SEARCH_TREE at it and
// removes it afterwards.  The search runs bare (SearchFiles) and through the
// real window on the offscreen platform, as the "Найти" button starts it,
// with the detection of the files found; the three run in turns, round after
// round, so that all meet the same load of a shared machine.
#include "support/form_fixture.h"
#include "files/detect/detection_worker.h"
#include "files/search/folder_search.h"
#include "window/file_entry.h"
#include "window/file_list_box.h"
#include "window/form1.h"
#include "offscreen_main.h"
#include "round_times.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace bench;

void WriteList(const char* variable, const std::vector<std::filesystem::path>& paths) {
    if (const char* list = std::getenv(variable)) {
        std::ofstream out(list, std::ios::binary);
        for (const auto& path : paths)
            out << path.native() << '\n';
    }
}

// Each iteration is one round: SearchFiles, the window's search, the
// detection of what it listed, and find.  The time reported is the window's;
// the counters give the median and the best round of each.
void BM_SearchInTurns(benchmark::State& state) {
    const char* tree = std::getenv("TALVER_SEARCH_TREE");
    if (!tree || !*tree) {
        state.SkipWithError("TALVER_SEARCH_TREE is not set; run bench/search.bench.sh");
        return;
    }
    // The window's state folder (its undo journal) is the run's own, never
    // the real home's.
    QTemporaryDir stateFolder;
    qputenv("XDG_STATE_HOME", stateFolder.path().toUtf8());
    talver::Form1 form;
    form.show();
    form.Text3->setText(QString::fromLocal8Bit(tree));
    form.Text4->setText(QStringLiteral("*.txt"));
    auto* detector = form.findChild<talver::DetectionWorker*>();
    const std::string find = std::string("find '") + tree + "' -iname '*.txt' >/dev/null";

    std::vector<std::filesystem::path> found;
    std::vector<double> bare, window, detection, finds;
    for (auto _ : state) {
        found.clear();
        auto start = Clock::now();
        talver::SearchFiles(tree, QStringLiteral("*.txt"),
                            [&](const std::filesystem::path& path) { found.push_back(path); });
        bare.push_back(MillisecondsSince(start));

        start = Clock::now();
        QTest::mouseClick(form.Command3, Qt::LeftButton);
        if (!WorkDone(form)) {
            state.SkipWithError("the window's work did not end");
            return;
        }
        window.push_back(MillisecondsSince(start));
        state.SetIterationTime(window.back() / 1000);
        start = Clock::now();
        WaitForDetections(*detector);
        detection.push_back(MillisecondsSince(start));

        start = Clock::now();
        if (std::system(find.c_str()) != 0) {
            state.SkipWithError("find failed");
            return;
        }
        finds.push_back(MillisecondsSince(start));
    }
    for (int row = 0; row < form.List1->count(); ++row)
        if (!form.List1->entry(row)->detection) {
            state.SkipWithError("an entry was left without its detection");
            return;
        }
    state.counters["matches"] = form.List1->count();
    const std::pair<const char*, const std::vector<double>*> runs[] = {
        {"search", &bare}, {"window", &window}, {"detection", &detection}, {"find", &finds}};
    for (const auto& [name, times] : runs) {
        state.counters[std::string(name) + "_median_ms"] = Median(*times);
        state.counters[std::string(name) + "_best_ms"] = Best(*times);
    }
    // The lists of the last round, for the script to compare with find's
    // and with each other, in order.
    WriteList("TALVER_SEARCH_LIST", found);
    std::vector<std::filesystem::path> listed;
    for (int row = 0; row < form.List1->count(); ++row)
        listed.push_back(form.EntryPath(row));
    WriteList("TALVER_SEARCH_WINDOW_LIST", listed);
}
BENCHMARK(BM_SearchInTurns)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

TALVER_OFFSCREEN_BENCHMARK_MAIN()
