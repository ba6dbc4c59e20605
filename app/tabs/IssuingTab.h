#pragma once

#include <QList>
#include <QWidget>

#include "desk/FormSnapshot.h"
#include "station/Operator.h"

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The tab "Эмиссия": working cards created and checked, cards removed from the system, the
// settings loaded from a programming card and locked. It shows its half of the form.
class IssuingTab : public QWidget {
    Q_OBJECT

  public:
    explicit IssuingTab(QWidget* parent = nullptr);

    // Its fields of the form, as shown.
    void FillForm(tessel::FormValues& form) const;
    // Writes its fields without running a change handler; while locked the issuing fields stay
    // disabled whatever the form says.
    void ShowForm(const tessel::FormValues& form, bool locked);
    // The limits the spin boxes set on the values written to them.
    void FillLimits(tessel::FormSnapshot::Limits& limits) const;
    // Disables the issuing fields and the buttons that change the settings, for the rest of the
    // run.
    void Lock();

    // The groups that start an operation or change what it reads.
    QList<QWidget*> OperationGroups() const;
    QSpinBox* FacilitySpin() const { return facilitySpin_; }
    QSpinBox* CodeSpin() const { return codeSpin_; }
    QCheckBox* BatchIssueBox() const { return batchIssueBox_; }
    QLabel* BatchTally() const { return batchTally_; }

  signals:
    void CreateWorkingCardPressed();
    void WriteUidCardPressed();
    void ReadCardPressed();
    void CopyCheckedValuesUpPressed();
    void RemoveCardPressed();
    void LoadProgrammingCardPressed();
    void LockPressed();

  private:
    // Facility and code side by side, the mask under them: both number groups are laid out so.
    void AddNumberFields(QGridLayout* layout, QSpinBox* facility, QSpinBox* code, QLineEdit* mask);

    QGroupBox* createGroup_;
    QSpinBox* facilitySpin_;
    QSpinBox* codeSpin_;
    QLineEdit* maskEdit_;
    QCheckBox* incrementBox_;
    QSpinBox* counterSpin_;
    QPushButton* createWorkingCardButton_;
    QPushButton* writeUidCardButton_;
    QCheckBox* batchIssueBox_;
    QLabel* batchTally_;
    QGroupBox* checkGroup_;
    QSpinBox* checkedFacilitySpin_;
    QSpinBox* checkedCodeSpin_;
    QLineEdit* checkedMaskEdit_;
    QPushButton* readCardButton_;
    QPushButton* copyCheckedUpButton_;
    QGroupBox* removalGroup_;
    QPushButton* removeCardButton_;
    QGroupBox* loadingGroup_;
    QPushButton* loadProgrammingCardButton_;
    QPushButton* lockButton_;
    QLabel* checksumLabel_;
};
