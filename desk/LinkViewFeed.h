#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "desk/LinkView.h"
#include "desk/WindowThread.h"
#include "link/LinkWindow.h"
#include "link/ReaderLink.h"
#include "station/Workstation.h"

namespace tessel {

// The reader link's window as the core keeps it: what the link says on any thread reaches the
// view on the window's thread. The reader panel's tooltip holds the device of the open port, the
// port problems and the key problems; the traffic log's lines from another thread are gathered
// and go over in one call.
class LinkViewFeed : public LinkWindow {
  public:
    // Becomes the link's window until destroyed, which happens on the window's thread. The
    // link, the station, the thread and the view must outlive it.
    LinkViewFeed(ReaderLink& link, const Workstation& station, WindowThread& thread,
                 LinkView& view);
    ~LinkViewFeed() override;

    // LinkWindow
    void SetStatusText(const std::string& text) override;
    void AppendLog(const std::string& line) override;
    void SetPortPath(const std::string& path) override;

    // The reader panel's tooltip, with these port problems. On the window's thread.
    void ShowDetails(const std::vector<std::string>& portProblems);
    // Why no port could be used, in a box. On the window's thread.
    void ShowPortProblems(const std::string& heading, const std::string& details);

  private:
    // Runs call on the window's thread: at once when already there, else posted; a call posted
    // and not yet run when the feed goes is dropped.
    template <class Call>
    void OnWindow(Call call);
    void ShowPendingLog();

    ReaderLink& link_;
    const Workstation& station_;
    WindowThread& thread_;
    LinkView& view_;
    std::string portPath_;
    // Read and cleared on the window's thread only.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Log lines from another thread not yet shown; one call to show them is posted.
    std::mutex pendingLogMutex_;
    std::vector<std::string> pendingLog_;
};

}  // namespace tessel
