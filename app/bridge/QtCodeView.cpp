#include "app/bridge/QtCodeView.h"

#include <QSignalBlocker>
#include <QSpinBox>

int QtCodeView::Facility() const {
    return facility_->value();
}

bool QtCodeView::CodeEditing() const {
    const QWidget* focus = code_->window()->focusWidget();
    return focus && (focus == code_ || code_->isAncestorOf(focus));
}

void QtCodeView::ShowCode(int code) {
    const QSignalBlocker programmatic(code_);
    code_->setValue(code);
}
