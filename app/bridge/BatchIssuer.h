#pragma once

#include <QObject>
#include <QTimer>
#include <string>

#include "station/Workstation.h"

class OperationRunner;
class QCheckBox;
class ElidedLabel;
class QLabel;

// "Серийная выдача": while the box is ticked, the reader is polled and each clean card put on it
// is issued as a working card with the next code. Any other card is left alone and reported.
class BatchIssuer : public QObject {
    Q_OBJECT

  public:
    // Between polls, so that a card put on the reader or taken off is seen soon; a poll that
    // finds no card keeps the reader about 65 ms, so the idle reader stays free most of the time.
    static constexpr int kPollMs = 150;

    // Each poll runs on the runner's operation thread, after the operations queued before it.
    BatchIssuer(tessel::Workstation& station, OperationRunner& runner, QCheckBox* toggle,
                QLabel* tally, ElidedLabel* report, QObject* parent = nullptr);

  private:
    void Toggled(bool on);
    void Start(bool allowed);
    struct PollResult;
    void Poll();
    void ShowPoll(const PollResult& result);
    void ShowTally();
    void Stop(const QString& report);

    tessel::Workstation& station_;
    OperationRunner& runner_;
    QCheckBox* toggle_;
    QLabel* tally_;
    ElidedLabel* report_;
    QTimer timer_;
    std::string lastUid_;  // used where the polls run: on the operation thread, or here when idle
    int issued_ = 0;
    int lastCode_ = -1;
};
