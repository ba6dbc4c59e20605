#include "desk/LinkViewFeed.h"

#include "desk/WorkKeyNote.h"
#include "link/PortProblems.h"

namespace tessel {

LinkViewFeed::LinkViewFeed(ReaderLink& link, const Workstation& station, WindowThread& thread,
                           LinkView& view)
    : link_(link), station_(station), thread_(thread), view_(view) {
    SetLinkWindow(link_, this);
}

LinkViewFeed::~LinkViewFeed() {
    DetachLinkWindow(link_, this);
    *alive_ = false;
}

template <class Call>
void LinkViewFeed::OnWindow(Call call) {
    if (thread_.OnWindowThread()) {
        call();
        return;
    }
    thread_.Post([alive = alive_, call = std::move(call)] {
        if (*alive) call();
    });
}

void LinkViewFeed::SetStatusText(const std::string& text) {
    // The search results are read here, on the thread that uses the link.
    OnWindow([this, text, problems = PortProblemLines(link_)] {
        view_.ShowReaderStatus(text);
        ShowDetails(problems);
    });
}

// From another thread the lines gather and go over in one call, so that a card's seventy lines
// wake the window a few times rather than seventy.
void LinkViewFeed::AppendLog(const std::string& line) {
    if (thread_.OnWindowThread()) {
        view_.AppendLogLines({line});
        return;
    }
    bool showPosted = false;
    {
        const std::lock_guard<std::mutex> lock(pendingLogMutex_);
        showPosted = !pendingLog_.empty();
        pendingLog_.push_back(line);
    }
    if (!showPosted) OnWindow([this] { ShowPendingLog(); });
}

void LinkViewFeed::ShowPendingLog() {
    std::vector<std::string> lines;
    {
        const std::lock_guard<std::mutex> lock(pendingLogMutex_);
        lines.swap(pendingLog_);
    }
    view_.AppendLogLines(lines);
}

void LinkViewFeed::SetPortPath(const std::string& path) {
    OnWindow([this, path, problems = PortProblemLines(link_)] {
        portPath_ = path;
        ShowDetails(problems);
    });
}

// The device of the open port, or why no port could be used, and why a key is unavailable.
void LinkViewFeed::ShowDetails(const std::vector<std::string>& portProblems) {
    std::vector<DeskText> lines;
    if (!portPath_.empty()) lines.emplace_back(DeskTextId::AsIs, std::vector{portPath_});
    for (const std::string& line : portProblems)
        lines.emplace_back(DeskTextId::AsIs, std::vector{line});
    if (!station_.ProgrammingKeyProblem.empty())
        lines.emplace_back(DeskTextId::ProgrammingKeyNote,
                           std::vector{station_.ProgrammingKeyProblem});
    if (std::optional<DeskText> note = SettingsWorkKeyNote(station_)) lines.push_back(*note);
    view_.ShowReaderDetails(lines);
}

void LinkViewFeed::ShowPortProblems(const std::string& heading, const std::string& details) {
    view_.ShowPortProblems(heading, details);
}

}  // namespace tessel
