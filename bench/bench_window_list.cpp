// The file list's walks and the batch through the real window, on the
// offscreen platform: the Delete and Ctrl+A walks over a full list of 32,767
// entries; a batch of 10,000 small files against the same RecodeFile calls
// without the window, and the same batch with the undo journal against one
// without it; and the detection of 10,000 dropped files against a plain
// loop that reads them (bench/window_list.bench.sh prints the figures
// against their targets).

#include "support/form_fixture.h"
#include "files/text/charset_files.h"
#include "files/detect/detection_worker.h"
#include "window/file_entry.h"
#include "window/file_list_box.h"
#include "window/form1.h"
#include "offscreen_main.h"
#include "round_times.h"
#include "support/drops.h"
#include "support/message_boxes.h"
#include "support/russian_samples.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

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

// The window of a batch benchmark, its undo journal in a state folder of the
// run's own, never the real home's; it holds the batch's old bytes, as a
// user's would.  The folder is named before the window reads it.
struct OwnStateFolder {
    QTemporaryDir folder;
    OwnStateFolder() { qputenv("XDG_STATE_HOME", folder.path().toUtf8()); }
};
struct BatchWindow : OwnStateFolder {
    talver::Form1 form;
    // The batch's report, and the journal's question where asked, closed as
    // a user would, with their default answer.
    MessageBoxCloser closer;
    BatchWindow() { form.show(); }
};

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
    BatchWindow batchWindow;
    talver::Form1& form = batchWindow.form;
    double windowSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        Fill(form, fixture);
        form.Combo3->setCurrentIndex(0);
        form.Combo4->setCurrentIndex(2);
        const auto windowStart = std::chrono::steady_clock::now();
        QTest::mouseClick(form.Command4, Qt::LeftButton);
        if (!WorkDone(form)) {
            state.SkipWithError("the window's work did not end");
            return;
        }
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

// The same 10,000-file batch through the window with the undo journal and
// without it (the engine's own switch, as `talver recode --no-undo` runs),
// in turns, each taking the files back the other way; which goes first
// changes every round.
void BM_BatchJournalOnAgainstOff(benchmark::State& state) {
    const Fixture& fixture = Files(10000);
    BatchWindow batchWindow;
    talver::Form1& form = batchWindow.form;
    std::vector<double> on, off;
    int source = 0, target = 2;
    for (auto _ : state) {
        for (const bool journal : {on.size() % 2 == 0, on.size() % 2 != 0}) {
            Fill(form, fixture);
            form.Combo3->setCurrentIndex(source);
            form.Combo4->setCurrentIndex(target);
            form.KeepUndoJournal = journal;
            const auto start = bench::Clock::now();
            QTest::mouseClick(form.Command4, Qt::LeftButton);
            if (!WorkDone(form)) {
                state.SkipWithError("the window's work did not end");
                return;
            }
            (journal ? on : off).push_back(bench::MillisecondsSince(start));
            if (form.List1->count() != 0) {
                state.SkipWithError("the batch left files in the list");
                return;
            }
            std::swap(source, target);
        }
        state.SetIterationTime(on.back() / 1000);
    }
    state.counters["files"] = double(fixture.files.size());
    state.counters["on_median_ms"] = bench::Median(on);
    state.counters["off_median_ms"] = bench::Median(off);
    state.counters["on_best_ms"] = bench::Best(on);
    state.counters["off_best_ms"] = bench::Best(off);
}

// 10,000 files of a few KiB of Russian text, each of the five encodings in
// turn, in ten folders.
struct TextFiles {
    QTemporaryDir dir;
    std::vector<fs::path> files;

    TextFiles() {
        std::string sentences;
        while (sentences.size() < 3000)
            sentences += fixture::kRussianSentence;
        const int codePages[] = {1251, 866, 20866, 28595, 65001};
        std::string texts[5];
        for (int i = 0; i < 5; ++i)
            texts[i] = fixture::RussianIn(codePages[i], sentences);
        for (int folder = 0; folder < 10; ++folder)
            fs::create_directory(fs::path(dir.path().toStdString()) / std::to_string(folder));
        for (int i = 0; i < 10000; ++i) {
            files.push_back(fs::path(dir.path().toStdString()) / std::to_string(i % 10) /
                            std::string("f").append(std::to_string(i)).append(".txt"));
            std::ofstream(files.back(), std::ios::binary) << texts[i % 5];
        }
    }
};

// The first 64 KiB of each file, as the detector takes them, by plain POSIX
// calls.
std::size_t ReadPlainly(const std::vector<fs::path>& files) {
    std::vector<char> buffer(64 * 1024);
    std::size_t bytes = 0;
    for (const fs::path& file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        bytes += got > 0 ? std::size_t(got) : 0;
        ::close(fd);
    }
    return bytes;
}

// 10,000 files dropped on the list, from the drop until every entry carries
// what the detector found, against a plain loop reading the same files, in
// turns.
void BM_DetectDroppedFiles(benchmark::State& state) {
    static TextFiles fixture;
    QTemporaryDir stateFolder;
    qputenv("XDG_STATE_HOME", stateFolder.path().toUtf8());
    talver::Form1 form;
    form.show();
    auto* detector = form.findChild<talver::DetectionWorker*>();
    std::vector<double> drop, detected, plain;
    for (auto _ : state) {
        form.ClearFileList();
        auto start = bench::Clock::now();
        Drop(form.List1, UriList(fixture.files));
        drop.push_back(bench::MillisecondsSince(start));
        bench::WaitForDetections(*detector);
        detected.push_back(bench::MillisecondsSince(start));
        state.SetIterationTime(detected.back() / 1000);
        for (int row = 0; row < form.List1->count(); ++row)
            if (!form.List1->entry(row)->detection || !form.List1->entry(row)->detection->readable()) {
                state.SkipWithError("an entry was left without its detection");
                return;
            }
        if (form.List1->count() != int(fixture.files.size())) {
            state.SkipWithError("the drop did not list every file");
            return;
        }
        start = bench::Clock::now();
        benchmark::DoNotOptimize(ReadPlainly(fixture.files));
        plain.push_back(bench::MillisecondsSince(start));
    }
    state.counters["files"] = double(fixture.files.size());
    state.counters["drop_median_ms"] = bench::Median(drop);
    state.counters["detected_median_ms"] = bench::Median(detected);
    state.counters["plain_median_ms"] = bench::Median(plain);
    state.counters["detected_best_ms"] = bench::Best(detected);
    state.counters["plain_best_ms"] = bench::Best(plain);
}

BENCHMARK(BM_DeleteWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CtrlAWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BatchWindowAgainstBare)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();
BENCHMARK(BM_BatchJournalOnAgainstOff)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();
BENCHMARK(BM_DetectDroppedFiles)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

}  // namespace

TALVER_OFFSCREEN_BENCHMARK_MAIN()
