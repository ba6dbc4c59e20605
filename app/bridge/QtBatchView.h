#pragma once

#include <QCoreApplication>

#include "desk/BatchIssuer.h"

class ElidedLabel;
class QCheckBox;
class QLabel;

// Batch issuing's box, tally and status bar panel.
class QtBatchView : public tessel::BatchView {
    // The texts keep the context they were translated in.
    Q_DECLARE_TR_FUNCTIONS(BatchIssuer)

  public:
    QtBatchView(QCheckBox* toggle, QLabel* tally, ElidedLabel* report)
        : toggle_(toggle), tally_(tally), report_(report) {}

    bool BatchTicked() const override;
    void UntickBatch() override;
    void ShowTally(int issued, std::optional<int> lastCode) override;
    void ShowBatchReport(const tessel::BatchReport& report) override;
    void ShowBatchPanel(bool shown) override;

  private:
    QCheckBox* toggle_;
    QLabel* tally_;
    ElidedLabel* report_;
};
