#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace talver {

// Runs the window's long work (the search, the batch, the undo) on a thread
// of its own, one piece of work at a time, as Qt's Mandelbrot example
// renders off the window's thread: the work tells what it does through
// Post, and each report runs on the thread this object lives on, in the
// order posted, through a queued call.  Reports that come while that thread
// is busy are run together, a few milliseconds of them at a time, so that
// input and paints come in between however fast the work reports.
class BackgroundWork : public QObject {
    Q_OBJECT
public:
    explicit BackgroundWork(QObject* parent = nullptr);
    // Asks the work to stop and waits for it; what it posted is dropped.
    ~BackgroundWork() override;

    // `finished` runs on this object's thread after the work's last report.
    void Start(std::function<void(std::stop_token)> work, std::function<void()> finished);
    // From any thread.
    void Post(std::function<void()> report);
    void RequestStop();
    // From Start until `finished` has begun.
    bool Running() const { return running_; }

protected:
    bool event(QEvent* event) override;

private:
    void Deliver();

    std::mutex mutex_;
    std::deque<std::function<void()>> reports_;
    bool posted_ = false;
    bool running_ = false;
    std::jthread thread_;
};

}  // namespace talver
