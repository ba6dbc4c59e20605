#include "desk/ReaderSearch.h"

#include "desk/StartupProblems.h"
#include "link/ExecuteCommand.h"
#include "link/PortProblems.h"

namespace tessel {

void ReaderSearch::AtStart(LinkViewFeed& feed) {
    feed_ = &feed;
    FindReader(link_);
    feed.ShowDetails(PortProblemLines(link_));
}

std::string ReaderSearch::Problems(const std::function<std::string(const DeskText&)>& say) const {
    const std::vector<DeskText> ports = RefusedPortTexts(link_);
    if (ports.empty()) return {};
    std::string text = say(DeskTextId::NoReaderPortsRefused) + "\n";
    for (const DeskText& port : ports) text += "\n" + say(port);
    return text;
}

void ReaderSearch::TellOnce(const std::string& problems) {
    if (told_) return;
    told_ = true;
    if (problems.empty() || !feed_) return;
    const size_t firstBreak = problems.find('\n');
    const size_t detailsStart = problems.find_first_not_of('\n', firstBreak);
    feed_->ShowPortProblems(problems.substr(0, firstBreak), detailsStart == std::string::npos
                                                                ? std::string()
                                                                : problems.substr(detailsStart));
}

}  // namespace tessel
