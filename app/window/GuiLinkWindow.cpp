#include "app/window/GuiLinkWindow.h"

#include <QLabel>
#include <QStringList>
#include <QThread>

#include "app/bridge/OnOwnerThread.h"
#include "app/tabs/SettingsTab.h"
#include "app/tabs/TrafficLogView.h"
#include "link/PortProblems.h"

namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

GuiLinkWindow::GuiLinkWindow(tessel::ReaderLink& link, const tessel::Workstation& station,
                             QLabel* readerPanel, TrafficLogView* trafficLog)
    : link_(link), station_(station), readerPanel_(readerPanel), trafficLog_(trafficLog) {
    tessel::SetLinkWindow(link_, this);
}

GuiLinkWindow::~GuiLinkWindow() {
    tessel::DetachLinkWindow(link_, this);
}

void GuiLinkWindow::SetStatusText(const std::string& text) {
    // The search results are read here, on the thread that uses the link.
    TellOwnerThread(this, [this, text, problems = tessel::PortProblemLines(link_)] {
        readerPanel_->setText(Text(text));
        UpdateStatusToolTip(problems);
    });
}

// From the operation thread the lines gather and go over in one call, so that a card's seventy
// lines wake the window a few times rather than seventy.
void GuiLinkWindow::AppendLog(const std::string& line) {
    if (QThread::currentThread() == thread()) {
        trafficLog_->AppendLine(Text(line));
        return;
    }
    bool flushQueued = false;
    {
        const std::lock_guard<std::mutex> lock(pendingLogMutex_);
        flushQueued = !pendingLog_.empty();
        pendingLog_.push_back(line);
    }
    if (!flushQueued) TellOwnerThread(this, [this] { ShowPendingLog(); });
}

void GuiLinkWindow::ShowPendingLog() {
    std::vector<std::string> lines;
    {
        const std::lock_guard<std::mutex> lock(pendingLogMutex_);
        lines.swap(pendingLog_);
    }
    for (const std::string& line : lines) trafficLog_->AppendLine(Text(line));
}

void GuiLinkWindow::SetPortPath(const std::string& path) {
    TellOwnerThread(this, [this, path, problems = tessel::PortProblemLines(link_)] {
        portPath_ = path;
        UpdateStatusToolTip(problems);
    });
}

// The device of the open port, or why no port could be used, and why the programming key is
// unavailable.
void GuiLinkWindow::UpdateStatusToolTip(const std::vector<std::string>& portProblems) {
    QStringList lines;
    if (!portPath_.empty()) lines.append(Text(portPath_));
    for (const std::string& line : portProblems) lines.append(Text(line));
    if (!station_.ProgrammingKeyProblem.empty())
        lines.append(Text("Programming key unavailable: " + station_.ProgrammingKeyProblem));
    if (const QString note = SettingsTab::SettingsWorkKeyNote(station_); !note.isEmpty())
        lines.append(note);
    readerPanel_->setToolTip(lines.join(QLatin1Char('\n')));
}
