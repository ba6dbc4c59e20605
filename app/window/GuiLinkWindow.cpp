#include "app/window/GuiLinkWindow.h"

#include <QLabel>
#include <QMessageBox>
#include <QStringList>

#include "app/DeskTexts.h"
#include "app/LongMessageBox.h"
#include "app/tabs/TrafficLogView.h"

GuiLinkWindow::GuiLinkWindow(tessel::ReaderLink& link, const tessel::Workstation& station,
                             QLabel* readerPanel, TrafficLogView* trafficLog)
    : readerPanel_(readerPanel), trafficLog_(trafficLog), feed_(link, station, thread_, *this) {}

void GuiLinkWindow::ShowReaderStatus(const std::string& text) {
    readerPanel_->setText(QString::fromStdString(text));
}

void GuiLinkWindow::ShowReaderDetails(const std::vector<tessel::DeskText>& lines) {
    QStringList shown;
    for (const tessel::DeskText& line : lines) shown.append(TranslatedDeskText(line));
    readerPanel_->setToolTip(shown.join(QLatin1Char('\n')));
}

void GuiLinkWindow::AppendLogLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) trafficLog_->AppendLine(QString::fromStdString(line));
}

void GuiLinkWindow::ShowPortProblems(const std::string& heading, const std::string& details) {
    ShowLongMessage(readerPanel_->window(), QMessageBox::Critical, QString::fromStdString(heading),
                    QString::fromStdString(details));
}
