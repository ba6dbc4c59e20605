#include "app/bridge/BatchIssuer.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <memory>

#include "app/ElidedLabel.h"
#include "app/bridge/OperationRunner.h"
#include "issue/BatchIssuing.h"

struct BatchIssuer::PollResult {
    tessel::FieldChange Change = tessel::FieldChange::Empty;
    int Code = 0;
    QString Uid;
    tessel::BatchCard Card = tessel::BatchCard::NotClean;
};

BatchIssuer::BatchIssuer(tessel::Workstation& station, OperationRunner& runner, QCheckBox* toggle,
                         QLabel* tally, ElidedLabel* report, QObject* parent)
    : QObject(parent),
      station_(station),
      runner_(runner),
      toggle_(toggle),
      tally_(tally),
      report_(report) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &BatchIssuer::Poll);
    connect(toggle_, &QCheckBox::toggled, this, &BatchIssuer::Toggled);
}

void BatchIssuer::Toggled(bool on) {
    if (!on) {
        timer_.stop();
        report_->SetFullText(QString());
        report_->setVisible(false);
        return;
    }
    const auto mayStart = [this] {
        lastUid_.clear();
        return tessel::BatchMayStart(station_);
    };
    // Asked at once when the reader is free, else after the polls still under way.
    if (!runner_.Busy()) {
        Start(mayStart());
        return;
    }
    auto allowed = std::make_shared<bool>(false);
    runner_.Run([allowed, mayStart] { *allowed = mayStart(); },
                [this, allowed] { Start(*allowed); });
}

void BatchIssuer::Start(bool allowed) {
    if (!allowed || !toggle_->isChecked()) {
        const QSignalBlocker quiet(toggle_);
        toggle_->setChecked(false);
        return;
    }
    report_->setVisible(true);
    issued_ = 0;
    lastCode_ = -1;
    ShowTally();
    timer_.start(0);
}

void BatchIssuer::ShowTally() {
    tally_->setText(tr("Выдано: %1, последний код: %2")
                        .arg(issued_)
                        .arg(lastCode_ < 0 ? QString("-") : QString::number(lastCode_)));
}

// The tick goes, the last report stays in view.
void BatchIssuer::Stop(const QString& report) {
    const QSignalBlocker quiet(toggle_);
    toggle_->setChecked(false);
    report_->SetFullText(report);
}

// Ends before the next poll is planned: a message box on the way must not let the timer start
// a second card.
void BatchIssuer::Poll() {
    auto result = std::make_shared<PollResult>();
    runner_.Run(
        [this, result] {
            result->Change = tessel::WatchField(station_, lastUid_);
            if (result->Change != tessel::FieldChange::NewCard) return;
            result->Code = station_.Ui.ReadForm().Code;
            result->Uid = QString::fromStdString(lastUid_);
            result->Card = tessel::IssueBatchCard(station_);
        },
        [this, result] { ShowPoll(*result); });
}

void BatchIssuer::ShowPoll(const PollResult& result) {
    switch (result.Change) {
        case tessel::FieldChange::NoReader:
            Stop(tr("Серийная выдача остановлена"));
            return;
        case tessel::FieldChange::Empty:
        case tessel::FieldChange::SameCard:
            break;
        case tessel::FieldChange::NewCard:
            switch (result.Card) {
                case tessel::BatchCard::Issued:
                    ++issued_;
                    lastCode_ = result.Code;
                    ShowTally();
                    report_->SetFullText(
                        tr("Карта %1 выдана с кодом %2").arg(result.Uid).arg(result.Code));
                    break;
                case tessel::BatchCard::NotClean:
                    report_->SetFullText(tr("Карта %1 не чистая и не тронута").arg(result.Uid));
                    break;
                case tessel::BatchCard::Failed:
                    Stop(tr("Серийная выдача остановлена"));
                    return;
            }
            break;
    }
    if (toggle_->isChecked()) timer_.start(kPollMs);
}
