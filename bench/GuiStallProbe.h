#pragma once

#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace tessel::bench {

// The GUI thread's longest stall: another thread posts it a timestamped call every few
// milliseconds, and the latest one handled late tells how long the thread answered nothing.
class GuiStallProbe : public QObject {
  public:
    explicit GuiStallProbe(int everyMs = 5) {
        sender_ = std::thread([this, everyMs] {
            while (!stop_) {
                const auto sent = std::chrono::steady_clock::now();
                QMetaObject::invokeMethod(
                    this,
                    [this, sent] {
                        const double late = std::chrono::duration<double, std::milli>(
                                                std::chrono::steady_clock::now() - sent)
                                                .count();
                        worstMs_ = std::max(worstMs_, late);
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
            }
        });
    }
    ~GuiStallProbe() override { Stop(); }
    void Stop() {
        stop_ = true;
        if (sender_.joinable()) sender_.join();
    }
    double WorstMs() const { return worstMs_; }

  private:
    std::atomic<bool> stop_{false};
    std::thread sender_;
    double worstMs_ = 0;
};

}  // namespace tessel::bench
