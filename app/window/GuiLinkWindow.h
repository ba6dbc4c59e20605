#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "app/bridge/QtWindowThread.h"
#include "desk/LinkView.h"
#include "desk/LinkViewFeed.h"
#include "link/ReaderLink.h"
#include "station/Workstation.h"

class QLabel;
class TrafficLogView;

// The reader link's view in the Qt window: the status bar's first panel shows the link's status,
// with the device of the open port, the port problems and the key problems as its tooltip; the
// traffic log shows the link's lines. The core's feed brings them over to the GUI thread.
class GuiLinkWindow : public QObject, public tessel::LinkView {
    Q_OBJECT

  public:
    // Makes the link's window until destroyed. The link, the station and both widgets must
    // outlive it.
    GuiLinkWindow(tessel::ReaderLink& link, const tessel::Workstation& station, QLabel* readerPanel,
                  TrafficLogView* trafficLog);

    tessel::LinkViewFeed& Feed() { return feed_; }

    // tessel::LinkView
    void ShowReaderStatus(const std::string& text) override;
    void ShowReaderDetails(const std::vector<tessel::DeskText>& lines) override;
    void AppendLogLines(const std::vector<std::string>& lines) override;
    void ShowPortProblems(const std::string& heading, const std::string& details) override;

  private:
    QLabel* readerPanel_;
    TrafficLogView* trafficLog_;
    // Declared in this order: the feed goes first, then the thread with the calls not yet run.
    QtWindowThread thread_;
    tessel::LinkViewFeed feed_;
};
