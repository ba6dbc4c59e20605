#include "app/bridge/QtBatchView.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>

#include "app/ElidedLabel.h"

bool QtBatchView::BatchTicked() const {
    return toggle_->isChecked();
}

void QtBatchView::UntickBatch() {
    const QSignalBlocker quiet(toggle_);
    toggle_->setChecked(false);
}

void QtBatchView::ShowTally(int issued, std::optional<int> lastCode) {
    tally_->setText(tr("Выдано: %1, последний код: %2")
                        .arg(issued)
                        .arg(lastCode ? QString::number(*lastCode) : QString("-")));
}

void QtBatchView::ShowBatchReport(const tessel::BatchReport& report) {
    using Kind = tessel::BatchReport::Kind;
    const QString uid = QString::fromStdString(report.Uid);
    switch (report.What) {
        case Kind::None:
            report_->SetFullText(QString());
            return;
        case Kind::Stopped:
            report_->SetFullText(tr("Серийная выдача остановлена"));
            return;
        case Kind::Issued:
            report_->SetFullText(tr("Карта %1 выдана с кодом %2").arg(uid).arg(report.Code));
            return;
        case Kind::NotClean:
            report_->SetFullText(tr("Карта %1 не чистая и не тронута").arg(uid));
            return;
    }
}

void QtBatchView::ShowBatchPanel(bool shown) {
    report_->setVisible(shown);
}
