// The file list's walks and the batch through the real window, on the
// offscreen platform: the Delete and Ctrl+A walks over a full list of 32,767
// entries, and a batch of 10,000 small files against the same RecodeFile
// calls without the window (bench/window_list.bench.sh prints the figures
// against their targets).

#include "files/charset_files.h"
#include "window/file_list_box.h"
#include "window/form1.h"
#include "offscreen_main.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const std::string kText = "\xcf\xf0\xe8\xe2\xe5\xf2 \xec\xe8\xf0\r\n";  // "Привет мир" in Windows-1251

struct Fixture {
    QTemporaryDir dir;
    std::vector<fs::path> files;

    explicit Fixture(int count) {
        for (int i = 0; i < count; ++i) {
            files.push_back(fs::path(dir.path().toStdString()) / std::string("f").append(std::to_string(i)).append(".txt"));
            std::ofstream(files.back(), std::ios::binary) << kText;
        }
    }
};

Fixture& Files(int count) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& fixture = fixtures[count];
    if (!fixture)
        fixture = std::make_unique<Fixture>(count);
    return *fixture;
}

void Fill(talver::Form1& form, const Fixture& fixture) {
    form.ClearFileList();
    for (const fs::path& file : fixture.files)
        form.AddFileToList(file);
    form.UpdateRecodeButton();
}

void BM_DeleteWalk(benchmark::State& state) {
    const Fixture& fixture = Files(talver::Form1::kMaxListEntries);
    talver::Form1 form;
    form.show();
    for (auto _ : state) {
        state.PauseTiming();
        Fill(form, fixture);
        for (int i = 0; i < form.List1->count(); i += 2)
            form.List1->item(i)->setSelected(true);
        state.ResumeTiming();
        QTest::keyClick(form.List1, Qt::Key_Delete);
    }
    state.counters["entries"] = double(fixture.files.size());
}

void BM_CtrlAWalk(benchmark::State& state) {
    const Fixture& fixture = Files(talver::Form1::kMaxListEntries);
    talver::Form1 form;
    form.show();
    Fill(form, fixture);
    for (auto _ : state) {
        state.PauseTiming();
        form.List1->clearSelection();
        state.ResumeTiming();
        QTest::keyClick(form.List1, Qt::Key_A, Qt::ControlModifier);
    }
    state.counters["entries"] = double(fixture.files.size());
}

// The batch through the window and the bare RecodeFile loop, in turns
// within each iteration, so that both meet the same load of the machine and
// its disk; each run re-encodes the files the other way, so they stay the
// same text.  The reported time is the window's; the counters give both and
// their ratio.
void BM_BatchWindowAgainstBare(benchmark::State& state) {
    const Fixture& fixture = Files(10000);
    // The window's undo journal goes into a state folder of the run's own,
    // never the real home's; it holds the batch's old bytes, as a user's would.
    QTemporaryDir stateFolder;
    qputenv("XDG_STATE_HOME", stateFolder.path().toUtf8());
    talver::Form1 form;
    form.show();
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                box->accept();
    });
    closer.start(1);
    double windowSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        Fill(form, fixture);
        form.Combo3->setCurrentIndex(0);
        form.Combo4->setCurrentIndex(2);
        const auto windowStart = std::chrono::steady_clock::now();
        QTest::mouseClick(form.Command4, Qt::LeftButton);
        const std::chrono::duration<double> window = std::chrono::steady_clock::now() - windowStart;
        const auto bareStart = std::chrono::steady_clock::now();
        for (const fs::path& file : fixture.files)
            talver::RecodeFile(file, QStringLiteral("KOI8-R"), QStringLiteral("Windows-1251"));
        const std::chrono::duration<double> bare = std::chrono::steady_clock::now() - bareStart;
        state.SetIterationTime(window.count());
        windowSeconds += window.count();
        bareSeconds += bare.count();
    }
    state.counters["files"] = double(fixture.files.size());
    state.counters["window_ms"] = windowSeconds * 1000 / double(state.iterations());
    state.counters["bare_ms"] = bareSeconds * 1000 / double(state.iterations());
    state.counters["ratio"] = windowSeconds / bareSeconds;
}

BENCHMARK(BM_DeleteWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CtrlAWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BatchWindowAgainstBare)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();

}  // namespace

TALVER_OFFSCREEN_BENCHMARK_MAIN()
