#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "desk/DeskText.h"
#include "desk/WindowThread.h"

namespace tessel {

// One problem found at start: what does not work, why (as the settings file, the register or
// the link said it), and what to do about it.
struct StartupProblem {
    DeskText What;
    std::string Cause;
    DeskText Remedy;
    std::vector<DeskText> Details{};  // said after the cause, one line each, before the remedy
};

// Where the start-up report shows: the window's box, and the window's language.
class StartupReportView {
  public:
    virtual ~StartupReportView() = default;

    // A text of the core in the window's language.
    virtual std::string Say(const DeskText& text) const = 0;
    // The report's box in front of the window: its heading, then the problems below it.
    virtual void ShowReport(const std::string& heading, const std::string& details) = 0;
};

// Gathers what went wrong at start from every source into one box, shown once: after the
// window is up and every expected source has reported, or when told that all is in. The same
// text goes to the error output for whoever started the program from a terminal or a script.
// Used on the window's thread.
class StartupReport {
  public:
    enum class Source { Settings, Register, Ports };

    // The thread and the view must outlive the report.
    StartupReport(std::set<Source> expected, WindowThread& thread, StartupReportView& view);
    ~StartupReport();

    // A source's problems, none when it found nothing wrong. False once the box has been shown:
    // the report is closed.
    bool Add(Source source, std::vector<StartupProblem> problems);
    // The window is up; the box stands in front of it.
    void WindowShown();
    // Shows what has come so far, without waiting for the sources that have not reported.
    void AllIn();

    // The report's text: a heading, then each problem's lines, a blank line between problems.
    // Empty while there is no problem.
    std::string Text() const;
    bool Shown() const { return shown_; }

  private:
    std::string Details() const;
    void ShowWhenReady();
    void Show();

    WindowThread& thread_;
    StartupReportView& view_;
    std::set<Source> awaited_;
    std::map<Source, std::vector<StartupProblem>> problems_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool windowShown_ = false;
    bool allIn_ = false;
    bool posted_ = false;
    bool shown_ = false;
};

}  // namespace tessel
