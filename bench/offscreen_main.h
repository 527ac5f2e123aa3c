#pragma once

// The main of a benchmark that drives the real window: a QApplication on
// the offscreen platform around Google Benchmark's own run.

#include <QApplication>

#include <benchmark/benchmark.h>

#define TALVER_OFFSCREEN_BENCHMARK_MAIN()                  \
    int main(int argc, char** argv) {                      \
        qputenv("QT_QPA_PLATFORM", "offscreen");           \
        QApplication app(argc, argv);                      \
        benchmark::Initialize(&argc, argv);                \
        benchmark::RunSpecifiedBenchmarks();               \
        benchmark::Shutdown();                             \
        return 0;                                          \
    }
