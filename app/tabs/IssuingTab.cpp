#include "app/tabs/IssuingTab.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <climits>
#include <vector>

#include "app/tabs/MadeControls.h"

IssuingTab::IssuingTab(QWidget* parent) : QWidget(parent) {
    setObjectName("TabSheet1");

    createGroup_ = Group("GroupBox2", tr("Создание рабочих карт"));
    // A new spin box allows only 0 to 99 and clamps what it is given; the full int range lets any
    // facility of the form through unchanged.
    facilitySpin_ = SpinEdit("CSpinEdit3", INT_MIN, INT_MAX);
    // The next code is looked up once the facility is typed in, not at every digit.
    facilitySpin_->setKeyboardTracking(false);
    codeSpin_ = SpinEdit("CSpinEdit4", 0, 65535);
    maskEdit_ = Named(new QLineEdit, "Edit1");
    maskEdit_->setToolTip(tr("8 байт, 16 цифр, шестнадцатиричный формат"));
    incrementBox_ = CheckBox("CheckBox1", tr("Инкрементировать"));
    counterSpin_ = SpinEdit("CSpinEdit9", 0, 65535);
    // Closed to the operator but not to the program: setValue still works on a disabled, read-only
    // spin box, so ShowForm can update the counter and FillForm reads it back.
    counterSpin_->setEnabled(false);
    counterSpin_->setReadOnly(true);
    createWorkingCardButton_ = Button("Button15", tr("Создать рабочую карту"));
    writeUidCardButton_ = Button("Button20", tr("Записать UID "));
    batchIssueBox_ = CheckBox("BatchIssue", tr("Серийная выдача"));
    batchTally_ = Named(new QLabel, "BatchTally");
    auto* createLayout = new QGridLayout(createGroup_);
    // Takes grid rows 0 and 1, which is why the group's own controls start at row 2.
    AddNumberFields(createLayout, facilitySpin_, codeSpin_, maskEdit_);
    createLayout->addWidget(incrementBox_, 2, 1);
    createLayout->addWidget(Caption(tr("Счетчик:"), counterSpin_), 2, 2);
    createLayout->addWidget(counterSpin_, 2, 3);
    createLayout->addWidget(createWorkingCardButton_, 3, 1);
    createLayout->addWidget(writeUidCardButton_, 3, 3);
    createLayout->addWidget(batchIssueBox_, 4, 1);
    createLayout->addWidget(batchTally_, 4, 2, 1, 2);

    checkGroup_ = Group("GroupBox3", tr("Проверка рабочих карт"));
    checkedFacilitySpin_ = SpinEdit("CSpinEdit7", INT_MIN, INT_MAX);
    checkedCodeSpin_ = SpinEdit("CSpinEdit8", 0, 65535);
    checkedMaskEdit_ = Named(new QLineEdit, "Edit2");
    // These fields only display what ShowForm puts into them; the operator cannot type here.
    for (QSpinBox* spin : {checkedFacilitySpin_, checkedCodeSpin_}) spin->setReadOnly(true);
    checkedMaskEdit_->setReadOnly(true);
    // The element type is spelled out because the pointers are of different classes, from which no
    // common type can be deduced.
    for (QWidget* field :
         std::initializer_list<QWidget*>{checkedFacilitySpin_, checkedCodeSpin_, checkedMaskEdit_})
        field->setEnabled(false);
    readCardButton_ = Button("Button2", tr("Прочесть карту"));
    copyCheckedUpButton_ = Button("Button6", "^");
    auto* checkLayout = new QGridLayout(checkGroup_);
    AddNumberFields(checkLayout, checkedFacilitySpin_, checkedCodeSpin_, checkedMaskEdit_);
    checkLayout->addWidget(readCardButton_, 2, 1);
    checkLayout->addWidget(copyCheckedUpButton_, 2, 3);

    removalGroup_ = Group("GroupBox7", tr("Удаление карт из системы"));
    removeCardButton_ = Button("Button3", tr("Удалить карту из системы"));
    auto* removalLayout = new QVBoxLayout(removalGroup_);
    removalLayout->addWidget(removeCardButton_, 0, Qt::AlignLeft);

    loadingGroup_ = Group("GroupBox9", "");
    loadProgrammingCardButton_ =
        Button("Button1", tr("Загрузить настройки с карты программирования"));
    lockButton_ = Button("Button4", tr("X Запретить изменения X"));
    checksumLabel_ = Named(new QLabel, "Label9");
    auto* loadingLayout = new QGridLayout(loadingGroup_);
    loadingLayout->addWidget(loadProgrammingCardButton_, 0, 0);
    loadingLayout->addWidget(checksumLabel_, 0, 1);
    loadingLayout->addWidget(lockButton_, 1, 0, Qt::AlignLeft);

    // The groups were made without a parent. Adding them to this layout makes them children of the
    // tab, which then deletes them.
    auto* layout = new QVBoxLayout(this);
    for (QGroupBox* group : {createGroup_, checkGroup_, removalGroup_, loadingGroup_})
        layout->addWidget(group);
    layout->addStretch(1);

    // Forwards a click to a signal of this tab. The checked flag that clicked carries is dropped,
    // since these signals take no arguments.
    const auto pressed = [this](QPushButton* button, void (IssuingTab::*signal)()) {
        connect(button, &QPushButton::clicked, this, signal);
    };
    pressed(createWorkingCardButton_, &IssuingTab::CreateWorkingCardPressed);
    pressed(writeUidCardButton_, &IssuingTab::WriteUidCardPressed);
    pressed(readCardButton_, &IssuingTab::ReadCardPressed);
    pressed(copyCheckedUpButton_, &IssuingTab::CopyCheckedValuesUpPressed);
    pressed(removeCardButton_, &IssuingTab::RemoveCardPressed);
    pressed(loadProgrammingCardButton_, &IssuingTab::LoadProgrammingCardPressed);
    pressed(lockButton_, &IssuingTab::LockPressed);
}

// Fills rows 0 and 1 across columns 0 to 3, the mask spanning the last three. Caption also ties
// each label to its field and gives the field its accessible name.
void IssuingTab::AddNumberFields(QGridLayout* layout, QSpinBox* facility, QSpinBox* code,
                                 QLineEdit* mask) {
    layout->addWidget(Caption(tr("Фасилити:"), facility), 0, 0);
    layout->addWidget(facility, 0, 1);
    layout->addWidget(Caption(tr("Код:"), code), 0, 2);
    layout->addWidget(code, 0, 3);
    layout->addWidget(Caption(tr("Маска:"), mask), 1, 0);
    layout->addWidget(mask, 1, 1, 1, 3);
}

// Touches only the members this tab shows and leaves the rest of the form as it was, so one form
// can be filled by several tabs in turn.
void IssuingTab::FillForm(tessel::FormValues& form) const {
    form.Facility = facilitySpin_->value();
    form.Code = codeSpin_->value();
    form.Mask = maskEdit_->text().toStdString();
    form.Increment = incrementBox_->isChecked();
    form.Counter = counterSpin_->value();
    // The widget's own flag is read, not isEnabled, which is also false while a parent is
    // disabled. Otherwise a form taken while the group is disabled would carry false, and ShowForm
    // would leave the field disabled after the group came back.
    form.CreateEnabled = OwnEnabled(createWorkingCardButton_);
    form.FacilityEnabled = OwnEnabled(facilitySpin_);
    form.CodeEnabled = OwnEnabled(codeSpin_);
    form.MaskEnabled = OwnEnabled(maskEdit_);
    form.IncrementEnabled = OwnEnabled(incrementBox_);

    form.CheckFacility = checkedFacilitySpin_->value();
    form.CheckCode = checkedCodeSpin_->value();
    form.CheckMask = checkedMaskEdit_->text().toStdString();
    form.ChecksumText = checksumLabel_->text().toStdString();
}

void IssuingTab::ShowForm(const tessel::FormValues& form, bool locked) {
    // Writing values back is not an operator action: no change handler may run.
    const std::initializer_list<QObject*> written = {
        facilitySpin_,        codeSpin_,        maskEdit_,
        incrementBox_,        counterSpin_,     createWorkingCardButton_,
        checkedFacilitySpin_, checkedCodeSpin_, checkedMaskEdit_,
        checksumLabel_};
    // Each blocker restores its control's previous signal state when the vector is destroyed, so
    // the signals stay blocked until the method returns.
    std::vector<QSignalBlocker> blockers;
    blockers.reserve(written.size());
    for (QObject* control : written) blockers.emplace_back(control);

    facilitySpin_->setValue(form.Facility);
    // The spin box clamps silently: a code of 70000 would be shown as 65535, and the next FillForm
    // would return 65535.
    codeSpin_->setValue(form.Code);
    maskEdit_->setText(QString::fromStdString(form.Mask));
    incrementBox_->setChecked(form.Increment);
    counterSpin_->setValue(form.Counter);
    // The lock does not apply to this button; it follows the form alone.
    createWorkingCardButton_->setEnabled(form.CreateEnabled);
    // The lock holds for the rest of the run, whatever the number mode asks for.
    facilitySpin_->setEnabled(form.FacilityEnabled && !locked);
    // With CodeEnabled true and locked true the field ends up disabled, and the next FillForm then
    // reports CodeEnabled as false.
    codeSpin_->setEnabled(form.CodeEnabled && !locked);
    maskEdit_->setEnabled(form.MaskEnabled && !locked);
    incrementBox_->setEnabled(form.IncrementEnabled && !locked);

    checkedFacilitySpin_->setValue(form.CheckFacility);
    checkedCodeSpin_->setValue(form.CheckCode);
    checkedMaskEdit_->setText(QString::fromStdString(form.CheckMask));
    checksumLabel_->setText(QString::fromStdString(form.ChecksumText));
}

void IssuingTab::FillLimits(tessel::FormSnapshot::Limits& limits) const {
    const auto range = [](const QSpinBox* spin) {
        return std::pair<int, int>(spin->minimum(), spin->maximum());
    };
    limits.Code = range(codeSpin_);
    limits.Counter = range(counterSpin_);
    limits.CheckCode = range(checkedCodeSpin_);
}

// Nothing in this tab enables the load, lock and copy buttons again. The four input fields are
// different: a later ShowForm with locked false would enable them if the form says so.
void IssuingTab::Lock() {
    for (QWidget* widget : std::initializer_list<QWidget*>{
             facilitySpin_, codeSpin_, maskEdit_, incrementBox_, loadProgrammingCardButton_,
             lockButton_, copyCheckedUpButton_})
        widget->setEnabled(false);
}

// Whole groups are returned because disabling a group blocks its children without changing their
// own enabled flags, which come back into effect when the group is enabled.
QList<QWidget*> IssuingTab::OperationGroups() const {
    return {createGroup_, checkGroup_, removalGroup_, loadingGroup_};
}
