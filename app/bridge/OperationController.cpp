#include "app/bridge/OperationController.h"

#include <QPushButton>
#include <climits>

#include "app/bridge/OnOwnerThread.h"
#include "app/bridge/OperationRunner.h"
#include "app/bridge/RegisterThread.h"
#include "link/ReaderLink.h"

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

OperationController::OperationController(tessel::ReaderLink& link, RegisterThread* cards,
                                         QPushButton* cancelButton,
                                         std::function<void(bool running)> showRunning,
                                         QObject* parent)
    : QObject(parent),
      link_(link),
      cards_(cards),
      cancelButton_(cancelButton),
      showRunning_(std::move(showRunning)),
      runner_(new OperationRunner(this)) {
    connect(runner_, &OperationRunner::Idle, this, &OperationController::Idle);
    connect(cancelButton_, &QPushButton::clicked, this, &OperationController::CancelRunning);
    closeTimer_.setInterval(kCloseTickMs);
    connect(&closeTimer_, &QTimer::timeout, this, &OperationController::PressToEnd);
    showRunningTimer_.setSingleShot(true);
    showRunningTimer_.setInterval(kShowRunningAfterMs);
    connect(&showRunningTimer_, &QTimer::timeout, this,
            [this] { ShowRunning(true, runningCancellable_); });
    if (!cards_) return;
    connect(runner_, &OperationRunner::Idle, cards_, &RegisterThread::ResumeCalls);
    registerWaitTimer_.setSingleShot(true);
    registerWaitTimer_.setInterval(kOfferRegisterCancelMs);
    connect(&registerWaitTimer_, &QTimer::timeout, this, [this] { OfferCancelForRegister(true); });
    connect(cards_, &RegisterThread::Waiting, this, [this](bool waiting) {
        if (waiting) {
            registerWaitTimer_.start();
        } else {
            registerWaitTimer_.stop();
            OfferCancelForRegister(false);
        }
    });
}

bool OperationController::Busy() const {
    return runner_->Busy();
}

void OperationController::Start(std::function<void()> operation, Cancel cancel,
                                std::function<void()> ended) {
    if (queued_) return;
    queued_ = true;
    const bool cancellable = cancel == Cancel::Offered;
    started_ = false;
    runningCancellable_ = cancellable;
    showRunningTimer_.start();
    runner_->Run(
        [this, operation = std::move(operation), cancellable] {
            // Cancel becomes clickable once this operation runs: a click while it still waits
            // behind other work would end that work instead.
            if (cancellable) {
                TellOwnerThread(this, [this] {
                    started_ = true;
                    cancelButton_->setEnabled(cancelOffered_);
                });
            }
            operation();
        },
        [this, ended = std::move(ended)] {
            queued_ = false;
            showRunningTimer_.stop();
            ShowRunning(false, false);
            if (ended) ended();
        });
}

// Shown only for an operation still running after a moment, as greying and restoring the
// controls repaints the whole tab twice; a second press meanwhile is turned away by the queued
// operation's guard.
void OperationController::ShowRunning(bool running, bool cancellable) {
    showRunning_(running);
    cancelOffered_ = running && cancellable;
    cancelButton_->setEnabled(cancelOffered_ && started_);
    cancelButton_->setVisible(cancelOffered_);
}

// Ends the wait for the register, and work that reads only at its next frame.
void OperationController::CancelRunning() {
    if (cards_) cards_->CancelWaits();
    if (cancelOffered_) link_.CancelOperation();
    cancelButton_->setEnabled(false);
}

// An operation that waits for the register can give up waiting, whatever it does with the card.
void OperationController::OfferCancelForRegister(bool waiting) {
    if (cancelOffered_ || !Busy()) return;
    cancelButton_->setVisible(waiting);
    cancelButton_->setEnabled(waiting);
}

bool OperationController::Close() {
    if (!Busy()) return true;
    link_.CancelOperation();
    if (!closeTimer_.isActive()) closeTimer_.start();
    return false;
}

// Whatever runs stops at its next frame; if it has not stopped by the end of the grace time
// the program is ending anyway, and the link stops waiting for replies.
void OperationController::PressToEnd() {
    if (!Busy()) {
        closeTimer_.stop();
        return;
    }
    link_.CancelOperation();
    if (cards_) cards_->CancelWaits();
    if (++closeTicks_ * kCloseTickMs >= kCloseGraceMs) link_.RequestStop();
}

void OperationController::EndNow() {
    link_.CancelOperation();
    if (cards_) cards_->CancelWaits();
    if (!runner_->WaitUntilIdle(kCloseGraceMs)) {
        link_.RequestStop();
        runner_->WaitUntilIdle(INT_MAX);
    }
}
