#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <set>
#include <string>
#include <vector>

#include "app/bridge/QtWindowThread.h"
#include "desk/StartupReport.h"

class QWidget;

// The start-up report in the Qt window: the core's report, shown in one box in front of the
// window and said in the window's language.
class StartupReportBox : public QObject, public tessel::StartupReportView {
    Q_OBJECT

  public:
    using Source = tessel::StartupReport::Source;

    explicit StartupReportBox(std::set<Source> expected, QObject* parent = nullptr);

    // A source's problems, none when it found nothing wrong. False once the box has been shown.
    bool Add(Source source, std::vector<tessel::StartupProblem> problems);
    // The window is up; the box stands in front of it.
    void WindowShown(QWidget* window);
    // Shows what has come so far, without waiting for the sources that have not reported.
    void AllIn() { report_.AllIn(); }

    // The report's text as the box shows it; empty while there is no problem.
    QString Text() const { return QString::fromStdString(report_.Text()); }
    bool Shown() const { return report_.Shown(); }

    // tessel::StartupReportView
    std::string Say(const tessel::DeskText& text) const override;
    void ShowReport(const std::string& heading, const std::string& details) override;

  private:
    QPointer<QWidget> window_;
    // Declared in this order: the report goes first, then the thread with the calls not yet run.
    QtWindowThread thread_;
    tessel::StartupReport report_;
};
