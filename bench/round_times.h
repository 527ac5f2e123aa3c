#pragma once

// What the benchmarks that run several programs or paths in turns share:
// the times of each one's rounds, summed up as the median and the best
// round, and the wait for the window's detection worker.

#include "files/detect/detection_worker.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

inline double Best(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

// Until the window's detection worker has handed back the last file it was
// given; its results come through the event loop.
inline void WaitForDetections(talver::DetectionWorker& worker) {
    while (worker.Pending() != 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace bench
