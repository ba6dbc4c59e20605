#include "desk/OperationThread.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace tessel {

namespace {

// How often a window waiting for the operation looks for questions to answer.
constexpr auto kAnswerQuestionsEvery = std::chrono::milliseconds(10);

}  // namespace

OperationThread::OperationThread(WindowThread& window,
                                 std::function<void(const std::string&)> showError)
    : window_(window), showError_(std::move(showError)), thread_([this] { Work(); }) {}

OperationThread::~OperationThread() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        queued_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void OperationThread::Run(std::function<void()> work, std::function<void()> done) {
    ++pending_;
    std::function<void()> start = prepare_ ? prepare_() : nullptr;
    {
        const std::lock_guard lock(mutex_);
        queued_.push_back({std::move(start), std::move(work), std::move(done)});
    }
    changed_.notify_all();
}

void OperationThread::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
        if (stopping_) return;
        Job job = std::move(queued_.front());
        queued_.pop_front();
        lock.unlock();
        std::string error;
        try {
            if (job.Start) job.Start();
            job.Work();
        } catch (const std::exception& escaped) {
            error = escaped.what();
        } catch (...) {
            error = "Unknown error";
        }
        lock.lock();
        ended_.push_back({std::move(job.Done), std::move(error)});
        changed_.notify_all();
        // Posted after whatever the work posted, so its done runs after that.
        window_.Post(alive_.Guard([this] { Deliver(); }));
    }
}

void OperationThread::Deliver() {
    for (;;) {
        Ended ended;
        {
            const std::lock_guard lock(mutex_);
            if (ended_.empty()) return;
            ended = std::move(ended_.front());
            ended_.pop_front();
        }
        if (!ended.Error.empty()) showError_(ended.Error);
        --pending_;
        if (ended.Done) ended.Done();
        if (pending_ == 0) {
            for (const auto& idle : idle_) idle();
        }
    }
}

bool OperationThread::WaitUntilIdle(int timeoutMs) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    while (Busy()) {
        window_.AnswerWaitingAsks();
        Deliver();
        if (!Busy()) break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, std::min(deadline, now + kAnswerQuestionsEvery),
                            [this] { return !ended_.empty(); });
    }
    return true;
}

}  // namespace tessel
