#include "desk/OperationController.h"

#include <climits>

#include "link/ReaderLink.h"

namespace tessel {

namespace {

// How long a closing window waits for the operation to stop at its next frame before the link
// is told that the program is ending; and how often it repeats the cancel meanwhile.
constexpr int kCloseGraceMs = 1000;
constexpr int kCloseTickMs = 50;
// A wait for the register this long is no longer a passing one: Cancel is offered.
constexpr int kOfferRegisterCancelMs = 300;
// An operation that ends sooner leaves the controls as they are.
constexpr int kShowRunningAfterMs = 100;

}  // namespace

OperationController::OperationController(ReaderLink& link, RegisterAccess* cards,
                                         WindowThread& window, CancelView& cancel,
                                         std::function<void(bool running)> showRunning,
                                         std::function<void(const std::string&)> showError)
    : link_(link),
      cards_(cards),
      window_(window),
      cancel_(cancel),
      showRunning_(std::move(showRunning)),
      showRunningTimer_(window),
      registerWaitTimer_(window),
      closeTimer_(window),
      runner_(window, std::move(showError)) {
    runner_.WhenIdle([this] {
        for (const auto& idle : idle_) idle();
        if (cards_) cards_->ResumeCalls();
    });
    if (!cards_) return;
    cards_->WhenWaiting([this](bool waiting) {
        if (waiting) {
            registerWaitTimer_.Start(kOfferRegisterCancelMs, true,
                                     [this] { OfferCancelForRegister(true); });
        } else {
            registerWaitTimer_.Stop();
            OfferCancelForRegister(false);
        }
    });
}

void OperationController::Start(std::function<void()> operation, Cancel cancel,
                                std::function<void()> ended) {
    if (queued_) return;
    queued_ = true;
    const bool cancellable = cancel == Cancel::Offered;
    started_ = false;
    runningCancellable_ = cancellable;
    showRunningTimer_.Start(kShowRunningAfterMs, true,
                            [this] { ShowRunning(true, runningCancellable_); });
    runner_.Run(
        [this, operation = std::move(operation), cancellable] {
            // Cancel becomes clickable once this operation runs: a click while it still waits
            // behind other work would end that work instead.
            if (cancellable) {
                window_.Post(alive_.Guard([this] {
                    started_ = true;
                    ShowCancel(cancelShown_, cancelOffered_);
                }));
            }
            operation();
        },
        alive_.Guard([this, ended = std::move(ended)] {
            queued_ = false;
            showRunningTimer_.Stop();
            ShowRunning(false, false);
            if (ended) ended();
        }));
}

void OperationController::ShowCancel(bool shown, bool enabled) {
    cancelShown_ = shown;
    cancel_.ShowCancel(shown, enabled);
}

// Shown only for an operation still running after a moment, as greying and restoring the
// controls repaints the whole tab twice; a second press meanwhile is turned away by the queued
// operation's guard.
void OperationController::ShowRunning(bool running, bool cancellable) {
    showRunning_(running);
    cancelOffered_ = running && cancellable;
    ShowCancel(cancelOffered_, cancelOffered_ && started_);
}

void OperationController::CancelPressed() {
    if (cards_) cards_->CancelWaits();
    if (cancelOffered_) link_.CancelOperation();
    ShowCancel(cancelShown_, false);
}

// An operation that waits for the register can give up waiting, whatever it does with the card.
void OperationController::OfferCancelForRegister(bool waiting) {
    if (cancelOffered_ || !Busy()) return;
    ShowCancel(waiting, waiting);
}

bool OperationController::Close() {
    if (!Busy()) return true;
    link_.CancelOperation();
    if (!closeTimer_.Active()) closeTimer_.Start(kCloseTickMs, false, [this] { PressToEnd(); });
    return false;
}

// Whatever runs stops at its next frame; if it has not stopped by the end of the grace time
// the program is ending anyway, and the link stops waiting for replies.
void OperationController::PressToEnd() {
    if (!Busy()) {
        closeTimer_.Stop();
        return;
    }
    link_.CancelOperation();
    if (cards_) cards_->CancelWaits();
    if (++closeTicks_ * kCloseTickMs >= kCloseGraceMs) link_.RequestStop();
}

void OperationController::EndNow() {
    link_.CancelOperation();
    if (cards_) cards_->CancelWaits();
    if (!runner_.WaitUntilIdle(kCloseGraceMs)) {
        link_.RequestStop();
        runner_.WaitUntilIdle(INT_MAX);
    }
}

}  // namespace tessel
