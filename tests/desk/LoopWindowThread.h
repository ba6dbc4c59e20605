#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>

#include "desk/WindowThread.h"

namespace tessel::test {

// A window's thread for the core's tests: a little event loop on a thread of its own that runs
// posted calls in order. Its timers run on a fake clock that only Advance moves, so every
// interval the core keeps is tested without waiting for it.
class LoopWindowThread : public WindowThread {
  public:
    LoopWindowThread() : thread_([this] { Loop(); }) {}
    ~LoopWindowThread() override {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        posted_.notify_all();
        thread_.join();
    }

    void Post(std::function<void()> call) override {
        {
            const std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        posted_.notify_all();
    }
    bool OnWindowThread() const override { return std::this_thread::get_id() == thread_.get_id(); }
    TimerId StartTimer(int intervalMs, bool singleShot, std::function<void()> tick) override {
        const TimerId id = nextTimer_++;
        timers_[id] = {nowMs_ + intervalMs, intervalMs, singleShot, std::move(tick)};
        return id;
    }
    void StopTimer(TimerId timer) override { timers_.erase(timer); }

    // Runs call on the loop and returns what it returns.
    template <class Call>
    auto Run(Call call) -> std::invoke_result_t<Call> {
        using Result = std::invoke_result_t<Call>;
        if constexpr (std::is_void_v<Result>) {
            Ask(call);
        } else {
            Result result{};
            Ask([&] { result = call(); });
            return result;
        }
    }

    // Moves the fake clock on by ms, running each timer as it falls due, in the order of time.
    void Advance(int ms) {
        Run([this, ms] {
            const int64_t until = nowMs_ + ms;
            for (;;) {
                auto due = timers_.end();
                for (auto t = timers_.begin(); t != timers_.end(); ++t)
                    if (t->second.DueMs <= until &&
                        (due == timers_.end() || t->second.DueMs < due->second.DueMs))
                        due = t;
                if (due == timers_.end()) break;
                nowMs_ = due->second.DueMs;
                std::function<void()> tick = due->second.Tick;
                if (due->second.SingleShot)
                    timers_.erase(due);
                else
                    due->second.DueMs += std::max(due->second.IntervalMs, 1);
                tick();
            }
            nowMs_ = until;
        });
    }

    // Waits, on the real clock, until condition holds on the loop; false after timeoutMs.
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!Run(condition)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

  private:
    struct Timer {
        int64_t DueMs;
        int IntervalMs;
        bool SingleShot;
        std::function<void()> Tick;
    };

    void Loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            posted_.wait(lock, [this] { return stopping_ || !calls_.empty(); });
            if (calls_.empty()) return;
            std::function<void()> call = std::move(calls_.front());
            calls_.pop_front();
            lock.unlock();
            call();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> calls_;
    bool stopping_ = false;
    // Loop's thread only.
    std::map<TimerId, Timer> timers_;
    TimerId nextTimer_ = 1;
    int64_t nowMs_ = 0;
    std::thread thread_;  // last: it starts once everything it uses is there
};

// Opens once and stays open: holds work on the operation thread until the test lets it go.
class Latch {
  public:
    void Open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

}  // namespace tessel::test
