#pragma once

#include <QString>
#include <QStringList>

// What tessel's command line asks for. It is read before the window's application object
// exists, so --help, --version and mistakes are answered without a display.
struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };
    Action What = Action::Run;
    QString Text;          // the help, the version line or the one-line error
    QString SettingsFile;  // the file of --settings; empty when it was not given
};

// Needs a QCoreApplication: the help names the program as it was started, the version line
// gives the application's name and version.
CommandLine ParseCommandLine(const QStringList& arguments);
