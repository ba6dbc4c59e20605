#pragma once

#include <QObject>
#include <QTimer>
#include <string>

#include "station/Workstation.h"

class QCheckBox;
class ElidedLabel;
class QLabel;

// "Серийная выдача": while the box is ticked, the reader is polled and each clean card put on it
// is issued as a working card with the next code. Any other card is left alone and reported.
class BatchIssuer : public QObject {
    Q_OBJECT

  public:
    // Between polls; each poll that finds no card costs the reader about 80 ms.
    static constexpr int kPollMs = 500;

    BatchIssuer(tessel::Workstation& station, QCheckBox* toggle, QLabel* tally, ElidedLabel* report,
                QObject* parent = nullptr);

  private:
    void Toggled(bool on);
    void Poll();
    void ShowTally();
    void Stop(const QString& report);

    tessel::Workstation& station_;
    QCheckBox* toggle_;
    QLabel* tally_;
    ElidedLabel* report_;
    QTimer timer_;
    std::string lastUid_;
    int issued_ = 0;
    int lastCode_ = -1;
};
