#include "app/StartupReport.h"

#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <cstdio>

#include "app/LongMessageBox.h"

StartupReport::StartupReport(std::set<Source> expected, QObject* parent)
    : QObject(parent), awaited_(std::move(expected)) {}

bool StartupReport::Add(Source source, std::vector<StartupProblem> problems) {
    if (shown_) return false;
    awaited_.erase(source);
    auto& kept = problems_[source];
    kept.insert(kept.end(), problems.begin(), problems.end());
    ShowWhenReady();
    return true;
}

void StartupReport::WindowShown(QWidget* window) {
    window_ = window;
    windowShown_ = true;
    ShowWhenReady();
}

void StartupReport::AllIn() {
    allIn_ = true;
    ShowWhenReady();
}

QString StartupReport::Text() const {
    QStringList sections;
    for (const auto& [source, problems] : problems_) {
        for (const StartupProblem& problem : problems) {
            QStringList lines = {problem.What, problem.Cause, problem.Remedy};
            lines.removeAll(QString());
            sections.append(lines.join('\n'));
        }
    }
    if (sections.isEmpty()) return {};
    return tr("При запуске найдены проблемы:") + "\n\n" + sections.join("\n\n");
}

// Queued, so that the box comes once the window has been painted and any addition made in
// the same turn of the event loop is in it.
void StartupReport::ShowWhenReady() {
    if (shown_ || queued_ || !windowShown_ || (!awaited_.empty() && !allIn_)) return;
    queued_ = true;
    QTimer::singleShot(0, this, &StartupReport::Show);
}

void StartupReport::Show() {
    shown_ = true;
    const QString text = Text();
    if (text.isEmpty()) return;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    const qsizetype headingEnd = text.indexOf("\n\n");
    ShowLongMessage(window_, QMessageBox::Warning, text.left(headingEnd), text.mid(headingEnd + 2));
}
