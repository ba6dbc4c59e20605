#include "app/window/ReaderSearch.h"

#include <QMessageBox>
#include <QString>

#include "app/LongMessageBox.h"
#include "app/window/GuiLinkWindow.h"
#include "link/ExecuteCommand.h"
#include "link/PortProblems.h"

void ReaderSearch::AtStart(GuiLinkWindow& window) {
    tessel::FindReader(link_);
    window.UpdateStatusToolTip(tessel::PortProblemLines(link_));
}

std::string ReaderSearch::Problems() const {
    return tessel::PortProblemsText(link_);
}

void ReaderSearch::TellOnce(QWidget* parent, const std::string& problems) {
    if (told_) return;
    told_ = true;
    if (problems.empty()) return;
    const auto firstBreak = problems.find('\n');
    ShowLongMessage(
        parent, QMessageBox::Critical, QString::fromStdString(problems.substr(0, firstBreak)),
        QString::fromStdString(problems.substr(problems.find_first_not_of('\n', firstBreak))));
}
