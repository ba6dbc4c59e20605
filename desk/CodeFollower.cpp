#include "desk/CodeFollower.h"

#include <optional>

#include "issue/CardRecording.h"

namespace tessel {

CodeFollower::CodeFollower(RegisterAccess& cards, CodeView& view,
                           std::function<bool()> operationRunning)
    : cards_(cards), view_(view), operationRunning_(std::move(operationRunning)) {
    cards_.WhenChanged(alive_.Guard([this] { Propose(); }));
}

void CodeFollower::Propose() {
    if (asking_) {
        askAgain_ = true;
        return;
    }
    asking_ = true;
    const int facility = view_.Facility();
    const int editsAsked = edits_;
    // "Код" stays as it is when the register proposes nothing or cannot say.
    cards_.Post<std::optional<int>>(
        [facility](CardRegister& cards) -> std::optional<int> {
            if (!cards.EnsureOpen()) return std::nullopt;
            auto proposed = ProposedCode(cards, facility);
            if (!proposed) return std::nullopt;
            return std::move(proposed).Value();
        },
        alive_.Guard([this, facility, editsAsked](std::optional<std::optional<int>> code) {
            asking_ = false;
            if (askAgain_) {
                askAgain_ = false;
                Propose();
                return;
            }
            if (code && *code) Show(facility, **code, editsAsked);
        }));
}

void CodeFollower::OperationEnded() {
    if (!missed_) return;
    missed_ = false;
    Propose();
}

void CodeFollower::Show(int facility, int code, int editsAsked) {
    if (view_.CodeEditing() || edits_ != editsAsked) return;
    if (operationRunning_()) {
        missed_ = true;
        return;
    }
    if (view_.Facility() != facility) {
        Propose();
        return;
    }
    view_.ShowCode(code);
}

}  // namespace tessel
