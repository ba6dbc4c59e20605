#include "app/StartupReportBox.h"

#include <QMessageBox>

#include "app/DeskTexts.h"
#include "app/LongMessageBox.h"

StartupReportBox::StartupReportBox(std::set<Source> expected, QObject* parent)
    : QObject(parent), report_(std::move(expected), thread_, *this) {}

bool StartupReportBox::Add(Source source, std::vector<tessel::StartupProblem> problems) {
    return report_.Add(source, std::move(problems));
}

void StartupReportBox::WindowShown(QWidget* window) {
    window_ = window;
    report_.WindowShown();
}

std::string StartupReportBox::Say(const tessel::DeskText& text) const {
    return TranslatedDeskText(text).toStdString();
}

void StartupReportBox::ShowReport(const std::string& heading, const std::string& details) {
    ShowLongMessage(window_, QMessageBox::Warning, QString::fromStdString(heading),
                    QString::fromStdString(details));
}
