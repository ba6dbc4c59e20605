#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "app/bridge/FormSnapshot.h"
#include "station/Operator.h"

class ElidedLabel;
class QPlainTextEdit;
class QProgressBar;
class QWidget;

// The form's controls, read and written on the GUI thread.
class FormView {
  public:
    virtual ~FormView() = default;
    virtual tessel::FormValues FormShown() const = 0;
    // Writing values is not an operator action: no change handler runs.
    virtual void ShowForm(const tessel::FormValues& form) = 0;
};

// The card operations' operator in the window. The operations run on a thread of their own:
// what they tell the window goes over without waiting, a question waits for the operator's
// answer, and the form is read from a snapshot taken when the work was queued. Called on the GUI
// thread, everything happens at once.
class GuiOperator : public QObject, public tessel::Operator {
    Q_OBJECT

  public:
    // Where the operator sees what the operations say.
    struct Views {
        QWidget* Window = nullptr;  // the message boxes' parent
        FormView* Form = nullptr;
        ElidedLabel* CardStatus = nullptr;  // panel 1 of the status bar
        QPlainTextEdit* Report = nullptr;   // the card test report
        QProgressBar* Progress = nullptr;
    };

    explicit GuiOperator(QObject* parent = nullptr);

    // The window's views, and the limits its form controls set on values.
    void Attach(const Views& views, FormSnapshot::Limits limits);
    // The window is gone: what is still on its way to it is dropped.
    void Detach();
    // The window has closed: nothing may hold the program any more, so every question is
    // answered as a closed box would answer it.
    void Close() { closing_ = true; }
    // The issuing fields stay disabled for the rest of the run.
    void LockForm() { form_.Lock(); }
    // For each work as it is queued, on the GUI thread: what starts the work on the form shown.
    std::function<void()> StartOnFormShown();

    // tessel::Operator
    tessel::MessageAnswer ShowMessage(const tessel::OperatorText& text, tessel::MessageIcon icon,
                                      tessel::MessageButtons buttons) override;
    int AskChoice(const tessel::OperatorText& text, tessel::MessageIcon icon,
                  const std::vector<tessel::OperatorText>& choices, int defaultChoice) override;
    void SetCardStatus(const tessel::OperatorText& text) override;
    tessel::FormValues ReadForm() override;
    void WriteForm(const tessel::FormValues& form) override;
    void SetReportText(const tessel::OperatorText& text) override;
    void AppendReportLine(const std::string& line) override;
    void ShowProgress(int step, int total) override;

  private:
    bool OnGuiThread() const;

    Views views_;
    bool attached_ = false;
    bool closing_ = false;
    FormSnapshot form_;
};
