#pragma once

#include <QList>
#include <QWidget>

class QPushButton;
class TrafficLogView;

// The tab "Инициализация карт": cards switched from their transport configuration to the working
// one, and the reader's traffic log.
class PersonalisationTab : public QWidget {
    Q_OBJECT

  public:
    explicit PersonalisationTab(QWidget* parent = nullptr);

    TrafficLogView* TrafficLog() const { return trafficLog_; }
    // The buttons that start an operation.
    QList<QWidget*> OperationButtons() const;

  signals:
    void PersonaliseToLevel3Pressed();
    void PersonaliseToLevel1Pressed();

  private:
    QPushButton* personaliseToLevel3Button_;
    // Level 1 is kept for service use: the button is never shown to the operator.
    QPushButton* personaliseToLevel1Button_;
    TrafficLogView* trafficLog_;
};
