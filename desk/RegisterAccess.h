#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "station/CardRegister.h"

namespace tessel {

// The register's thread as the workstation core reaches it from the window's thread. The window
// never waits for the register: it posts work and gets the answer back later. The operations
// reach the same register as their CardRegister, each call bounded.
class RegisterAccess {
  public:
    virtual ~RegisterAccess() = default;

    // Runs work on the register's thread; done then runs on the window's thread. Without an
    // answer in time done gets none, and the register counts as unavailable (NoAnswerReason).
    template <class Result>
    void Post(std::function<Result(CardRegister&)> work,
              std::function<void(std::optional<Result>)> done) {
        PostWork(
            [work = std::move(work), done](CardRegister& cards) -> std::function<void()> {
                return [done, result = work(cards)]() mutable { done(std::move(result)); };
            },
            [done] { done(std::nullopt); });
    }

    // work runs on the register's thread; what it returns runs on the window's thread, or
    // unanswered does when no answer came in time.
    virtual void PostWork(std::function<std::function<void()>(CardRegister&)> work,
                          std::function<void()> unanswered) = 0;
    // "the register did not answer within N s"
    virtual std::string NoAnswerReason() const = 0;

    // Ends every wait of the operations under way at once, and every call after it until
    // ResumeCalls, as failed: the operator gave up on the operation.
    virtual void CancelWaits() = 0;
    // The operation that was cancelled has ended; calls go to the register again.
    virtual void ResumeCalls() = 0;

    // On the window's thread, for as long as this access lives: changed when the register was
    // changed, here or by another workstation; waiting when an operation starts (true) or stops
    // waiting for the register.
    virtual void WhenChanged(std::function<void()> changed) = 0;
    virtual void WhenWaiting(std::function<void(bool waiting)> waiting) = 0;
};

}  // namespace tessel
