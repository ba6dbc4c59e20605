#pragma once

#include <QObject>
#include <functional>

class QSpinBox;
class RegisterThread;

// "Код" follows the register: whenever it changes, here or on another workstation, the field
// shows the code the register proposes for the facility in "Фасилити". The operator's own value
// stays: nothing is written while the field has the focus or after it changed since the
// register was asked. A card operation of this window writes the field itself, so nothing is
// written while one runs; a change it kept out shows once it has ended.
class CodeFollower : public QObject {
    Q_OBJECT

  public:
    CodeFollower(RegisterThread& cards, QSpinBox* facility, QSpinBox* code,
                 std::function<bool()> operationRunning, QObject* parent = nullptr);

    // Asks the register for the code to propose now.
    void Propose();
    void OperationEnded();

  private:
    void Show(int facility, int code, int editsAsked);
    bool Editing() const;

    RegisterThread& cards_;
    QSpinBox* facility_;
    QSpinBox* code_;
    std::function<bool()> operationRunning_;
    int edits_ = 0;        // changes of the field by anybody but this follower
    bool asking_ = false;  // one question at a time; changes meanwhile ask once more after it
    bool askAgain_ = false;
    bool missed_ = false;  // a proposal came while an operation ran
};
