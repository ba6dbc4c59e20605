#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

// The tab "Тест карты": which of the issuing keys open each sector of a card, as a report.
class CardTestTab : public QWidget {
    Q_OBJECT

  public:
    explicit CardTestTab(QWidget* parent = nullptr);

    // The report that the card test writes.
    QPlainTextEdit* Report() const { return report_; }
    // The button that starts the test.
    QWidget* TestButton() const;

  signals:
    void TestCardPressed();

  private:
    QPushButton* testCardButton_;
    QPlainTextEdit* report_;
};
