#include "app/bridge/GuiOperator.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <algorithm>

#include "app/ElidedLabel.h"
#include "app/bridge/OnOwnerThread.h"
#include "app/text/OperationTexts.h"

GuiOperator::GuiOperator(QObject* parent) : QObject(parent) {}

void GuiOperator::Attach(const Views& views, FormSnapshot::Limits limits) {
    views_ = views;
    attached_ = true;
    form_.SetLimits(std::move(limits));
}

void GuiOperator::Detach() {
    views_ = {};
    attached_ = false;
}

bool GuiOperator::OnGuiThread() const {
    return QThread::currentThread() == thread();
}

std::function<void()> GuiOperator::StartOnFormShown() {
    if (!views_.Form) return nullptr;
    return [this, taken = form_.Take(views_.Form->FormShown())] { form_.Begin(taken); };
}

tessel::MessageAnswer GuiOperator::ShowMessage(const tessel::OperatorText& text,
                                               tessel::MessageIcon icon,
                                               tessel::MessageButtons buttons) {
    return AskOwnerThread(this, [&] {
        // After the window has closed (a signal ends the program) the operation runs out
        // unheard.
        if (closing_ || !attached_) return tessel::MessageAnswer::Cancel;
        QMessageBox::Icon boxIcon = QMessageBox::Information;
        if (icon == tessel::MessageIcon::Warning) boxIcon = QMessageBox::Warning;
        if (icon == tessel::MessageIcon::Error) boxIcon = QMessageBox::Critical;
        QMessageBox::StandardButtons boxButtons = QMessageBox::Ok;
        if (buttons == tessel::MessageButtons::OkCancel) boxButtons |= QMessageBox::Cancel;
        QMessageBox box(boxIcon, QGuiApplication::applicationDisplayName(), TranslatedText(text),
                        boxButtons, views_.Window);
        return box.exec() == QMessageBox::Ok ? tessel::MessageAnswer::Ok
                                             : tessel::MessageAnswer::Cancel;
    });
}

int GuiOperator::AskChoice(const tessel::OperatorText& text, tessel::MessageIcon icon,
                           const std::vector<tessel::OperatorText>& choices, int defaultChoice) {
    return AskOwnerThread(this, [&] {
        if (closing_ || !attached_) return kNoChoice;
        QMessageBox::Icon boxIcon = QMessageBox::Question;
        if (icon == tessel::MessageIcon::Warning) boxIcon = QMessageBox::Warning;
        if (icon == tessel::MessageIcon::Error) boxIcon = QMessageBox::Critical;
        QMessageBox box(boxIcon, QGuiApplication::applicationDisplayName(), TranslatedText(text),
                        QMessageBox::NoButton, views_.Window);
        std::vector<QPushButton*> buttons;
        for (const tessel::OperatorText& choice : choices)
            buttons.push_back(box.addButton(TranslatedText(choice), QMessageBox::AcceptRole));
        // Escape and the title bar's close button end the box with Cancel, as does Enter when
        // no choice is the default.
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        box.setEscapeButton(cancel);
        const bool hasDefault =
            defaultChoice >= 0 && static_cast<size_t>(defaultChoice) < buttons.size();
        box.setDefaultButton(hasDefault ? buttons[static_cast<size_t>(defaultChoice)] : cancel);
        box.exec();
        const auto taken = std::find(buttons.begin(), buttons.end(), box.clickedButton());
        return taken == buttons.end() ? kNoChoice : static_cast<int>(taken - buttons.begin());
    });
}

void GuiOperator::SetCardStatus(const tessel::OperatorText& text) {
    TellOwnerThread(this, [this, text] {
        if (views_.CardStatus) views_.CardStatus->SetFullText(TranslatedText(text));
    });
}

tessel::FormValues GuiOperator::ReadForm() {
    if (OnGuiThread() && views_.Form) return views_.Form->FormShown();
    return form_.Read();
}

// The operation reads what it wrote at once; the controls follow in one call for the writes
// made meanwhile.
void GuiOperator::WriteForm(const tessel::FormValues& form) {
    if (OnGuiThread()) {
        if (views_.Form) views_.Form->ShowForm(form);
        return;
    }
    if (form_.Write(form)) {
        TellOwnerThread(this, [this] {
            const tessel::FormValues written = form_.TakeToShow();
            if (views_.Form) views_.Form->ShowForm(written);
        });
    }
}

void GuiOperator::SetReportText(const tessel::OperatorText& text) {
    TellOwnerThread(this, [this, text] {
        if (views_.Report) views_.Report->setPlainText(TranslatedText(text));
    });
}

void GuiOperator::AppendReportLine(const std::string& line) {
    TellOwnerThread(this, [this, line] {
        if (views_.Report) views_.Report->appendPlainText(QString::fromStdString(line));
    });
}

void GuiOperator::ShowProgress(int step, int total) {
    TellOwnerThread(this, [this, step, total] {
        QProgressBar* progress = views_.Progress;
        if (!progress) return;
        if (total <= 0) {
            progress->setVisible(false);
            return;
        }
        progress->setRange(0, total);
        progress->setValue(step);
        progress->setVisible(true);
    });
}
