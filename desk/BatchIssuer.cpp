#include "desk/BatchIssuer.h"

#include <memory>

#include "issue/BatchIssuing.h"

namespace tessel {

struct BatchIssuer::PollResult {
    FieldChange Change = FieldChange::Empty;
    int Code = 0;
    std::string Uid;
    BatchCard Card = BatchCard::NotClean;
};

BatchIssuer::BatchIssuer(Workstation& station, OperationThread& runner, WindowThread& window,
                         BatchView& view)
    : station_(station), runner_(runner), view_(view), timer_(window) {}

void BatchIssuer::Toggled(bool on) {
    if (!on) {
        timer_.Stop();
        view_.ShowBatchReport({});
        view_.ShowBatchPanel(false);
        return;
    }
    const auto mayStart = [this] {
        lastUid_.clear();
        return BatchMayStart(station_);
    };
    // Asked at once when the reader is free, else after the polls still under way.
    if (!runner_.Busy()) {
        Start(mayStart());
        return;
    }
    auto allowed = std::make_shared<bool>(false);
    runner_.Run([allowed, mayStart] { *allowed = mayStart(); },
                alive_.Guard([this, allowed] { Start(*allowed); }));
}

void BatchIssuer::TurnOff() {
    if (!view_.BatchTicked()) return;
    view_.UntickBatch();
    Toggled(false);
}

void BatchIssuer::Start(bool allowed) {
    if (!allowed || !view_.BatchTicked()) {
        view_.UntickBatch();
        return;
    }
    view_.ShowBatchPanel(true);
    issued_ = 0;
    lastCode_.reset();
    ShowTally();
    timer_.Start(0, true, [this] { Poll(); });
}

void BatchIssuer::ShowTally() {
    view_.ShowTally(issued_, lastCode_);
}

// The tick goes, the last report stays in view.
void BatchIssuer::Stop() {
    view_.UntickBatch();
    view_.ShowBatchReport({BatchReport::Kind::Stopped, {}, 0});
}

// Ends before the next poll is planned: a message box on the way must not let the timer start
// a second card.
void BatchIssuer::Poll() {
    auto result = std::make_shared<PollResult>();
    runner_.Run(
        [this, result] {
            result->Change = WatchField(station_, lastUid_);
            if (result->Change != FieldChange::NewCard) return;
            result->Code = station_.Ui.ReadForm().Code;
            result->Uid = lastUid_;
            result->Card = IssueBatchCard(station_);
        },
        alive_.Guard([this, result] { ShowPoll(*result); }));
}

void BatchIssuer::ShowPoll(const PollResult& result) {
    switch (result.Change) {
        case FieldChange::NoReader:
            Stop();
            return;
        case FieldChange::Empty:
        case FieldChange::SameCard:
            break;
        case FieldChange::NewCard:
            switch (result.Card) {
                case BatchCard::Issued:
                    ++issued_;
                    lastCode_ = result.Code;
                    ShowTally();
                    view_.ShowBatchReport({BatchReport::Kind::Issued, result.Uid, result.Code});
                    break;
                case BatchCard::NotClean:
                    view_.ShowBatchReport({BatchReport::Kind::NotClean, result.Uid, 0});
                    break;
                case BatchCard::Failed:
                    Stop();
                    return;
            }
            break;
    }
    if (view_.BatchTicked()) timer_.Start(kPollMs, true, [this] { Poll(); });
}

}  // namespace tessel
