#include "app/BatchIssuer.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>

#include "app/ElidedLabel.h"
#include "issue/BatchIssuing.h"

BatchIssuer::BatchIssuer(tessel::Workstation& station, QCheckBox* toggle, QLabel* tally,
                         ElidedLabel* report, QObject* parent)
    : QObject(parent), station_(station), toggle_(toggle), tally_(tally), report_(report) {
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
    if (!tessel::BatchMayStart(station_)) {
        const QSignalBlocker quiet(toggle_);
        toggle_->setChecked(false);
        return;
    }
    report_->setVisible(true);
    issued_ = 0;
    lastCode_ = -1;
    lastUid_.clear();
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

// Runs to its end before the next poll is planned: a message box on the way must not let the
// timer start a second card.
void BatchIssuer::Poll() {
    switch (tessel::WatchField(station_, lastUid_)) {
        case tessel::FieldChange::NoReader:
            Stop(tr("Серийная выдача остановлена"));
            return;
        case tessel::FieldChange::Empty:
        case tessel::FieldChange::SameCard:
            break;
        case tessel::FieldChange::NewCard: {
            const int code = station_.Ui.ReadForm().Code;
            const QString uid = QString::fromStdString(lastUid_);
            switch (tessel::IssueBatchCard(station_)) {
                case tessel::BatchCard::Issued:
                    ++issued_;
                    lastCode_ = code;
                    ShowTally();
                    report_->SetFullText(tr("Карта %1 выдана с кодом %2").arg(uid).arg(code));
                    break;
                case tessel::BatchCard::NotClean:
                    report_->SetFullText(tr("Карта %1 не чистая и не тронута").arg(uid));
                    break;
                case tessel::BatchCard::Failed:
                    Stop(tr("Серийная выдача остановлена"));
                    return;
            }
            break;
        }
    }
    if (toggle_->isChecked()) timer_.start(kPollMs);
}
