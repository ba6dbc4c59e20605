#pragma once

#include <QLabel>

namespace tessel {
struct RegisterState;
}

// The status bar's panel of the register: whether it answers and since when, how many results
// wait in the outbox for it, and where the register is. The tooltip and the accessible name tell
// which register it is and why it does not answer.
class RegisterPanel : public QLabel {
    Q_OBJECT

  public:
    explicit RegisterPanel(QWidget* parent = nullptr);

    void Show(const tessel::RegisterState& state);
    const QString& FullText() const { return full_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Elide();

    QString full_;
};
