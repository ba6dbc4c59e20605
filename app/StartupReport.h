#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <map>
#include <set>
#include <vector>

class QWidget;

// One problem found at start: what does not work, why, and what to do about it.
struct StartupProblem {
    QString What;
    QString Cause;
    QString Remedy;
};

// Gathers what went wrong at start from every source into one box, shown once: after the
// window is up and every expected source has reported, or when told that all is in. The same
// text goes to the error output for whoever started the program from a terminal or a script.
class StartupReport : public QObject {
    Q_OBJECT

  public:
    enum class Source { Settings, Register, Ports };

    explicit StartupReport(std::set<Source> expected, QObject* parent = nullptr);

    // A source's problems, none when it found nothing wrong. False once the box has been shown:
    // the report is closed.
    bool Add(Source source, std::vector<StartupProblem> problems);
    // The window is up; the box stands in front of it.
    void WindowShown(QWidget* window);
    // Shows what has come so far, without waiting for the sources that have not reported.
    void AllIn();

    // The report's text: a heading, then each problem's lines, a blank line between problems.
    // Empty while there is no problem.
    QString Text() const;
    bool Shown() const { return shown_; }

  private:
    void ShowWhenReady();
    void Show();

    std::set<Source> awaited_;
    std::map<Source, std::vector<StartupProblem>> problems_;
    QPointer<QWidget> window_;
    bool windowShown_ = false;
    bool allIn_ = false;
    bool queued_ = false;
    bool shown_ = false;
};
