#include "desk/StartupReport.h"

#include <cstdio>

namespace tessel {

StartupReport::StartupReport(std::set<Source> expected, WindowThread& thread,
                             StartupReportView& view)
    : thread_(thread), view_(view), awaited_(std::move(expected)) {}

StartupReport::~StartupReport() {
    *alive_ = false;
}

bool StartupReport::Add(Source source, std::vector<StartupProblem> problems) {
    if (shown_) return false;
    awaited_.erase(source);
    auto& kept = problems_[source];
    kept.insert(kept.end(), problems.begin(), problems.end());
    ShowWhenReady();
    return true;
}

void StartupReport::WindowShown() {
    windowShown_ = true;
    ShowWhenReady();
}

void StartupReport::AllIn() {
    allIn_ = true;
    ShowWhenReady();
}

std::string StartupReport::Details() const {
    std::string details;
    for (const auto& [source, problems] : problems_) {
        for (const StartupProblem& problem : problems) {
            std::vector<std::string> lines{view_.Say(problem.What), problem.Cause};
            for (const DeskText& detail : problem.Details) lines.push_back(view_.Say(detail));
            lines.push_back(view_.Say(problem.Remedy));
            std::string section;
            for (const std::string& line : lines) {
                if (line.empty()) continue;
                if (!section.empty()) section += '\n';
                section += line;
            }
            if (!details.empty()) details += "\n\n";
            details += section;
        }
    }
    return details;
}

std::string StartupReport::Text() const {
    const std::string details = Details();
    if (details.empty()) return {};
    return view_.Say(DeskTextId::StartupProblemsFound) + "\n\n" + details;
}

// Posted, so that the box comes once the window has been painted and any addition made before
// the window's thread turns to it is in it.
void StartupReport::ShowWhenReady() {
    if (shown_ || posted_ || !windowShown_ || (!awaited_.empty() && !allIn_)) return;
    posted_ = true;
    thread_.Post([this, alive = alive_] {
        if (*alive) Show();
    });
}

void StartupReport::Show() {
    shown_ = true;
    const std::string details = Details();
    if (details.empty()) return;
    const std::string heading = view_.Say(DeskTextId::StartupProblemsFound);
    std::fprintf(stderr, "%s\n\n%s\n", heading.c_str(), details.c_str());
    std::fflush(stderr);
    view_.ShowReport(heading, details);
}

}  // namespace tessel
