// The file list's walks and the batch through the real window, on the
// offscreen platform: the Delete and Ctrl+A walks over a full list of 32,767
// entries; a batch of 10,000 small files against the same RecodeFile calls
// without the window, and the same batch with the undo journal against one
// without it; and the detection of 10,000 dropped files against a plain
// loop that reads them; and how long the window takes to answer a key press
// while a batch of 10,000 files, and one holding a file of 300 MB, runs
// through it (bench/window_list.bench.sh prints the figures against their
// targets).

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
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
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

// Key presses posted to the window from a thread of their own every 10 ms
// while it works; each one's wait, from its posting until the window takes
// it, in ms.  Posted from outside the window's thread, so that a window
// whose event loop is held up shows it as a long wait.
class KeyLatency : public QObject {
public:
    explicit KeyLatency(QWidget* target) : target_(target) {
        target->installEventFilter(this);
        thread_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                auto* press = new QKeyEvent(QEvent::KeyPress, Qt::Key_F24, Qt::NoModifier);
                press->setTimestamp(ulong(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count()));
                QCoreApplication::postEvent(target_, press);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~KeyLatency() override {
        thread_.request_stop();
        thread_.join();
        QCoreApplication::removePostedEvents(target_, QEvent::KeyPress);
        target_->removeEventFilter(this);
    }

    std::vector<double> waits;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F24)
            return false;
        const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
        waits.push_back(double(now - qint64(static_cast<QKeyEvent*>(event)->timestamp())) / 1000);
        return true;
    }

private:
    QWidget* target_;
    std::jthread thread_;
};

double Quantile(std::vector<double> values, double q) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(q * double(values.size())))];
}

void LatencyCounters(benchmark::State& state, const std::vector<double>& waits) {
    state.counters["presses"] = double(waits.size());
    state.counters["p50_ms"] = Quantile(waits, 0.5);
    state.counters["p90_ms"] = Quantile(waits, 0.9);
    state.counters["p99_ms"] = Quantile(waits, 0.99);
    state.counters["max_ms"] = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
}

// How long the window waits to take a key press while a 10,000-file batch
// runs through it.
void BM_KeyLatencyDuringBatch(benchmark::State& state) {
    const Fixture& fixture = Files(10000);
    BatchWindow batchWindow;
    talver::Form1& form = batchWindow.form;
    std::vector<double> waits;
    int source = 0, target = 2;
    for (auto _ : state) {
        Fill(form, fixture);
        form.Combo3->setCurrentIndex(source);
        form.Combo4->setCurrentIndex(target);
        std::swap(source, target);
        const auto start = bench::Clock::now();
        {
            KeyLatency latency(form.Text1);
            QTest::mouseClick(form.Command4, Qt::LeftButton);
            if (!WorkDone(form)) {
                state.SkipWithError("the window's work did not end");
                return;
            }
            waits.insert(waits.end(), latency.waits.begin(), latency.waits.end());
        }
        state.SetIterationTime(bench::MillisecondsSince(start) / 1000);
    }
    LatencyCounters(state, waits);
}

// The same while a batch holds a file of 300 MB among small ones, with the
// progress bar's moves inside it counted.
void BM_KeyLatencyDuringLargeFile(benchmark::State& state) {
    static QTemporaryDir dir;
    static std::vector<fs::path> files;
    if (files.empty()) {
        for (int i = 0; i < 20; ++i) {
            files.push_back(fs::path(dir.path().toStdString()) / ("small" + std::to_string(i) + ".txt"));
            std::ofstream(files.back(), std::ios::binary) << kText;
        }
        files.insert(files.begin() + 10, fs::path(dir.path().toStdString()) / "large.txt");
        std::ofstream large(files[10], std::ios::binary);
        std::string block;
        while (block.size() < (1 << 20))
            block += kText;
        for (int mib = 0; mib < 300; ++mib)
            large << block;
    }
    BatchWindow batchWindow;
    talver::Form1& form = batchWindow.form;
    std::vector<double> waits;
    int moves = 0;
    QObject::connect(form.Progress, &QProgressBar::valueChanged, [&](int value) { moves += value % 100 != 0; });
    int source = 0, target = 2;
    for (auto _ : state) {
        form.ClearFileList();
        for (const fs::path& file : files)
            form.AddFileToList(file);
        form.UpdateRecodeButton();
        form.Combo3->setCurrentIndex(source);
        form.Combo4->setCurrentIndex(target);
        std::swap(source, target);
        const auto start = bench::Clock::now();
        {
            KeyLatency latency(form.Text1);
            QTest::mouseClick(form.Command4, Qt::LeftButton);
            if (!WorkDone(form)) {
                state.SkipWithError("the window's work did not end");
                return;
            }
            waits.insert(waits.end(), latency.waits.begin(), latency.waits.end());
        }
        state.SetIterationTime(bench::MillisecondsSince(start) / 1000);
    }
    LatencyCounters(state, waits);
    state.counters["moves_inside"] = double(moves);
}

BENCHMARK(BM_DeleteWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CtrlAWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BatchWindowAgainstBare)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();
BENCHMARK(BM_BatchJournalOnAgainstOff)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();
BENCHMARK(BM_DetectDroppedFiles)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();
BENCHMARK(BM_KeyLatencyDuringBatch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_KeyLatencyDuringLargeFile)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

}  // namespace

TALVER_OFFSCREEN_BENCHMARK_MAIN()
