#include "files/detect/detection_worker.h"

#include <QMetaObject>

namespace talver {

DetectionWorker::DetectionWorker(QObject* parent) : QObject(parent) {}

DetectionWorker::~DetectionWorker() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void DetectionWorker::Enqueue(std::uint64_t id, std::filesystem::path path) {
    bool held;
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back({id, std::move(path)});
        // Started on the first file: a window that lists nothing runs no thread.
        if (!thread_.joinable())
            thread_ = std::thread([this] { Run(); });
        held = holds_ != 0;
    }
    // A held worker would only wake to wait again, once for every file.
    if (!held)
        wake_.notify_one();
}

void DetectionWorker::Forget() {
    const std::lock_guard lock(mutex_);
    queue_.clear();
}

std::size_t DetectionWorker::Pending() const {
    const std::lock_guard lock(mutex_);
    return queue_.size() + reading_ + done_.size();
}

void DetectionWorker::Hold() {
    const std::lock_guard lock(mutex_);
    ++holds_;
}

void DetectionWorker::Release() {
    {
        const std::lock_guard lock(mutex_);
        --holds_;
    }
    wake_.notify_one();
}

void DetectionWorker::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || (!queue_.empty() && holds_ == 0); });
        if (stop_)
            return;
        Waiting next = std::move(queue_.front());
        queue_.pop_front();
        ++reading_;
        lock.unlock();
        DetectedFile result{next.id, DetectFile(next.path)};
        lock.lock();
        --reading_;
        done_.push_back(std::move(result));
        if (!posted_) {
            posted_ = true;
            // Queued to this object's thread; a call still queued when the
            // object goes is dropped with it.
            QMetaObject::invokeMethod(this, &DetectionWorker::Deliver, Qt::QueuedConnection);
        }
    }
}

void DetectionWorker::Deliver() {
    std::vector<DetectedFile> files;
    {
        const std::lock_guard lock(mutex_);
        files.swap(done_);
        posted_ = false;
    }
    if (!files.empty())
        emit detected(files);
}

}  // namespace talver
