#include "window/background_work.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace talver {

namespace {

// How long one delivery runs reports before it lets the event loop go on.
constexpr qint64 kDeliveryMs = 15;

// The rest of a delivery that ran out of time.  Posted at low priority, it
// comes after the paint requests the reports made (Qt posts those at low
// priority too, and events of one priority keep their order), so a busy
// worker never keeps the window from being painted.
constexpr QEvent::Type kMoreReports = QEvent::Type(QEvent::User + 1251);

}  // namespace

BackgroundWork::BackgroundWork(QObject* parent) : QObject(parent) {}

BackgroundWork::~BackgroundWork() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

void BackgroundWork::Start(std::function<void(std::stop_token)> work, std::function<void()> finished) {
    if (thread_.joinable())
        thread_.join();
    running_ = true;
    thread_ = std::jthread([this, work = std::move(work), finished = std::move(finished)](std::stop_token stop) {
        work(stop);
        Post([this, finished] {
            // The thread has nothing left to do but end.
            if (thread_.joinable())
                thread_.join();
            running_ = false;
            finished();
        });
    });
}

void BackgroundWork::Post(std::function<void()> report) {
    const std::lock_guard lock(mutex_);
    reports_.push_back(std::move(report));
    if (!posted_) {
        posted_ = true;
        QMetaObject::invokeMethod(this, &BackgroundWork::Deliver, Qt::QueuedConnection);
    }
}

void BackgroundWork::RequestStop() { thread_.request_stop(); }

bool BackgroundWork::event(QEvent* event) {
    if (event->type() != kMoreReports)
        return QObject::event(event);
    Deliver();
    return true;
}

void BackgroundWork::Deliver() {
    QElapsedTimer spent;
    spent.start();
    for (;;) {
        std::function<void()> report;
        {
            const std::lock_guard lock(mutex_);
            if (reports_.empty()) {
                posted_ = false;
                return;
            }
            if (spent.elapsed() >= kDeliveryMs) {
                QCoreApplication::postEvent(this, new QEvent(kMoreReports), Qt::LowEventPriority);
                return;
            }
            report = std::move(reports_.front());
            reports_.pop_front();
        }
        report();
    }
}

}  // namespace talver
