/*
 * Each job is posted to an object living on the worker thread, whose event loop takes them in
 * order, and its ending is posted back to the runner's thread. The pending count changes only
 * there, so it needs no lock, provided Run is called there too.
 */
#include "app/bridge/OperationRunner.h"

#include <QEventLoop>
#include <QTimer>
#include <exception>

#include "app/TesselApplication.h"
#include "app/bridge/OnOwnerThread.h"

OperationRunner::OperationRunner(QObject* parent) : QObject(parent), worker_(new QObject) {
    thread_.setObjectName("operations");
    worker_->moveToThread(&thread_);
    // The worker has no parent, since Qt refuses to move a child to another thread; it is deleted
    // as its thread finishes.
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

OperationRunner::~OperationRunner() {
    thread_.quit();
    thread_.wait();
}

void OperationRunner::Run(std::function<void()> work, std::function<void()> done) {
    ++pending_;
    std::function<void()> start = prepare_ ? prepare_() : nullptr;
    QMetaObject::invokeMethod(
        worker_,
        [this, start = std::move(start), work = std::move(work), done = std::move(done)] {
            // An error escaping the operation is shown as one escaping a handler would be.
            QString error;
            try {
                if (start) start();
                work();
            } catch (const std::exception& escaped) {
                error = QString::fromLocal8Bit(escaped.what());
            } catch (...) {
                error = "Unknown error";
            }
            TellOwnerThread(this, [this, done, error] {
                if (!error.isEmpty()) ShowErrorBox(error);
                // Lowered before done, which may queue more work: 1 falls to 0, Run makes it 1
                // again, and Idle is held back.
                --pending_;
                if (done) done();
                if (pending_ == 0) emit Idle();
            });
        },
        Qt::QueuedConnection);
}

bool OperationRunner::WaitUntilIdle(int timeoutMs) {
    if (!Busy()) return true;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // Idle is emitted on this thread, so it cannot slip in between the Busy check and this
    // connection.
    connect(this, &OperationRunner::Idle, &loop, &QEventLoop::quit);
    loop.exec();
    return !Busy();
}
