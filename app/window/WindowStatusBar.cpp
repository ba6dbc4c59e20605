#include "app/window/WindowStatusBar.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <string>

#include "app/ElidedLabel.h"
#include "app/tabs/MadeControls.h"
#include "app/text/OperationTexts.h"
#include "app/window/RegisterPanel.h"

namespace {

constexpr int kReaderPanelWidth = 180;
constexpr int kCardPanelWidth = 140;
constexpr int kProgressWidth = 120;

// The widest text the card panel must show whole: a working card's facility and code at their
// widest.
QString WidestWorkingCardText(const QFontMetrics& metrics) {
    QString widest;
    for (char digit = '0'; digit <= '9'; ++digit) {
        const QString text = TranslatedText(
            {tessel::TextId::WorkingCardNumber, {std::string(3, digit), std::string(5, digit)}});
        if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest)) widest = text;
    }
    return widest;
}

}  // namespace

WindowStatusBar::WindowStatusBar(bool withRegister, QWidget* parent) : QStatusBar(parent) {
    setObjectName("Status");
    setSizeGripEnabled(false);
    readerPanel_ = Named(new QLabel("None reader found"), "StatusPanel0");
    readerPanel_->setFixedWidth(kReaderPanelWidth);
    cardPanel_ = Named(new ElidedLabel, "StatusPanel1");
    for (QLabel* panel : {readerPanel_, static_cast<QLabel*>(cardPanel_)})
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A working card's code always shows whole; longer texts are cut in the middle, never their
    // numbers, and the panel takes the room the progress display leaves.
    const int frame = 2 * cardPanel_->frameWidth() + 2 * cardPanel_->margin() + 4;
    cardPanel_->setMinimumWidth(
        std::max(kCardPanelWidth, cardPanel_->fontMetrics().horizontalAdvance(
                                      WidestWorkingCardText(cardPanel_->fontMetrics())) +
                                      frame));
    // While the batch runs, its reports take two thirds of what the card panel does not need; a
    // UID too long for that is cut in the middle, the code at the end stays.
    batchPanel_ = Named(new ElidedLabel, "StatusPanel2");
    batchPanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    batchPanel_->setVisible(false);
    progress_ = Named(new QProgressBar, "Progress");
    progress_->setFixedWidth(kProgressWidth);
    progress_->setVisible(false);
    registerPanel_ = new RegisterPanel;
    registerPanel_->setVisible(withRegister);
    // Offered while read-only work runs; here, so that no control moves for it.
    cancelButton_ = Named(new QPushButton(tr("Отмена")), "CancelOperation");
    cancelButton_->setVisible(false);
    addWidget(readerPanel_);
    addWidget(cardPanel_, 1);
    addWidget(batchPanel_, 2);
    addWidget(progress_);
    addWidget(registerPanel_, 1);
    addWidget(cancelButton_);
}
