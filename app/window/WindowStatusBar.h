#pragma once

#include <QStatusBar>

class ElidedLabel;
class QLabel;
class QProgressBar;
class QPushButton;
class RegisterPanel;

// The window's status bar, left to right: the reader, what the last identification found, what
// batch issuing did with the last card (while it runs), the progress of long work, the register
// and Cancel for the work that offers it.
class WindowStatusBar : public QStatusBar {
    Q_OBJECT

  public:
    // Without a register its panel stays hidden.
    explicit WindowStatusBar(bool withRegister, QWidget* parent = nullptr);

    QLabel* ReaderPanel() const { return readerPanel_; }
    ElidedLabel* CardPanel() const { return cardPanel_; }
    ElidedLabel* BatchPanel() const { return batchPanel_; }
    QProgressBar* Progress() const { return progress_; }
    RegisterPanel* Register() const { return registerPanel_; }
    QPushButton* CancelButton() const { return cancelButton_; }

  private:
    QLabel* readerPanel_;
    ElidedLabel* cardPanel_;
    ElidedLabel* batchPanel_;
    QProgressBar* progress_;
    RegisterPanel* registerPanel_;
    QPushButton* cancelButton_;
};
