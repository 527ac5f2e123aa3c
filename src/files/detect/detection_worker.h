#pragma once

#include "files/detect/file_detection.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace talver {

struct DetectedFile {
    std::uint64_t id = 0;  // the caller's name for the file
    FileDetection file;
};

// Detects listed files on a thread of its own, so that a drop, the search
// and the walks keep their speed: each file's first 64 KiB are read and
// ranked (DetectFile) in the order they were enqueued, and the results are
// handed back on the thread this object lives on, through `detected`.
// Results that come while that thread is busy are gathered and handed over
// together, so ten thousand files cost it a few calls, not ten thousand.
// While held, the worker queues files without reading them.
class DetectionWorker : public QObject {
    Q_OBJECT
public:
    explicit DetectionWorker(QObject* parent = nullptr);
    ~DetectionWorker() override;

    // Cheap: the path is queued and the thread woken.
    void Enqueue(std::uint64_t id, std::filesystem::path path);
    // Drops the files still waiting; a file being read is still handed back.
    void Forget();
    // The number of files enqueued whose results have not been handed back.
    std::size_t Pending() const;
    // Hold and Release pair up; the worker reads again once every hold is
    // released.  A file being read when the hold comes is finished.
    void Hold();
    void Release();

signals:
    void detected(const std::vector<talver::DetectedFile>& files);

private:
    void Run();
    void Deliver();

    struct Waiting {
        std::uint64_t id;
        std::filesystem::path path;
    };
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Waiting> queue_;
    std::vector<DetectedFile> done_;
    std::size_t reading_ = 0;
    int holds_ = 0;
    bool posted_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// Holds the worker for as long as it lives.
class DetectionHold {
public:
    explicit DetectionHold(DetectionWorker& worker) : worker_(worker) { worker_.Hold(); }
    ~DetectionHold() { worker_.Release(); }
    DetectionHold(const DetectionHold&) = delete;
    DetectionHold& operator=(const DetectionHold&) = delete;

private:
    DetectionWorker& worker_;
};

}  // namespace talver
