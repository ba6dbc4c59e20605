#include "app/bridge/CodeFollower.h"

#include <QSignalBlocker>
#include <QSpinBox>
#include <optional>

#include "app/bridge/RegisterThread.h"
#include "issue/CardRecording.h"

CodeFollower::CodeFollower(RegisterThread& cards, QSpinBox* facility, QSpinBox* code,
                           std::function<bool()> operationRunning, QObject* parent)
    : QObject(parent),
      cards_(cards),
      facility_(facility),
      code_(code),
      operationRunning_(std::move(operationRunning)) {
    connect(code_, &QSpinBox::valueChanged, this, [this] { ++edits_; });
    connect(&cards_, &RegisterThread::Changed, this, &CodeFollower::Propose);
}

void CodeFollower::Propose() {
    if (asking_) {
        askAgain_ = true;
        return;
    }
    asking_ = true;
    const int facility = facility_->value();
    const int editsAsked = edits_;
    // "Код" stays as it is when the register proposes nothing or cannot say.
    cards_.Post<std::optional<int>>(
        [facility](tessel::CardRegister& cards) -> std::optional<int> {
            if (!cards.EnsureOpen()) return std::nullopt;
            auto proposed = tessel::ProposedCode(cards, facility);
            if (!proposed) return std::nullopt;
            return std::move(proposed).Value();
        },
        this,
        [this, facility, editsAsked](std::optional<std::optional<int>> code) {
            asking_ = false;
            if (askAgain_) {
                askAgain_ = false;
                Propose();
                return;
            }
            if (code && *code) Show(facility, **code, editsAsked);
        });
}

void CodeFollower::OperationEnded() {
    if (!missed_) return;
    missed_ = false;
    Propose();
}

void CodeFollower::Show(int facility, int code, int editsAsked) {
    if (Editing() || edits_ != editsAsked) return;
    if (operationRunning_()) {
        missed_ = true;
        return;
    }
    if (facility_->value() != facility) {
        Propose();
        return;
    }
    const QSignalBlocker programmatic(code_);
    code_->setValue(code);
}

// The field has the focus in its window, also while another window is active for a moment.
bool CodeFollower::Editing() const {
    const QWidget* focus = code_->window()->focusWidget();
    return focus && (focus == code_ || code_->isAncestorOf(focus));
}
