#pragma once

#include <QObject>
#include <mutex>
#include <string>
#include <vector>

#include "link/LinkWindow.h"
#include "link/ReaderLink.h"
#include "station/Workstation.h"

class QLabel;
class TrafficLogView;

// The reader link's window: the status bar's first panel shows the link's status, with the
// device of the open port, the port problems and the key problems as its tooltip; the traffic
// log shows the link's lines. Calls from the operation thread go over to the GUI thread.
class GuiLinkWindow : public QObject, public tessel::LinkWindow {
    Q_OBJECT

  public:
    // Becomes the link's window until destroyed. The link, the station and both widgets must
    // outlive it.
    GuiLinkWindow(tessel::ReaderLink& link, const tessel::Workstation& station, QLabel* readerPanel,
                  TrafficLogView* trafficLog);
    ~GuiLinkWindow() override;

    // tessel::LinkWindow
    void SetStatusText(const std::string& text) override;
    void AppendLog(const std::string& line) override;
    void SetPortPath(const std::string& path) override;

    // The reader panel's tooltip, with these port problems.
    void UpdateStatusToolTip(const std::vector<std::string>& portProblems);

  private:
    void ShowPendingLog();

    tessel::ReaderLink& link_;
    const tessel::Workstation& station_;
    QLabel* readerPanel_;
    TrafficLogView* trafficLog_;
    std::string portPath_;
    // Log lines from the operation thread not yet shown; one call to show them is queued.
    std::mutex pendingLogMutex_;
    std::vector<std::string> pendingLog_;
};
