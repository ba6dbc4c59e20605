#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// Options that QApplication takes out of the command line itself, as in every Qt program. They
// are accepted here and left for it.
const char* const kQtOptionsWithValue[] = {
    "display", "geometry",      "platform",        "platformpluginpath", "platformtheme",
    "plugin",  "qmljsdebugger", "qwindowgeometry", "qwindowicon",        "qwindowtitle",
    "session", "style",         "stylesheet"};
const char* const kQtFlags[] = {"dograb", "nograb", "reverse", "sync", "widgetcount"};

CommandLine Refused(const QString& reason) {
    const QString program = QCoreApplication::applicationName();
    return {CommandLine::Action::Refuse,
            QStringLiteral("%1: %2 Try '%1 --help'.").arg(program, reason),
            {}};
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's own options are spelled with one dash (-platform offscreen).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        "Prepares Mifare Plus cards through a contactless reader on a serial port.");
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption version({"v", "version"}, "Show the version and exit.");
    const QCommandLineOption settings(
        "settings",
        "Read the settings from FILE instead of tessel.ini beside the program or "
        "/etc/tessel/tessel.ini.",
        "FILE");
    parser.addOptions({help, version, settings});
    for (const char* name : kQtOptionsWithValue) {
        QCommandLineOption option(name, {}, "value");
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kQtFlags) {
        QCommandLineOption option(name);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    if (!parser.parse(arguments)) return Refused(parser.errorText());
    if (parser.isSet(help)) return {CommandLine::Action::ShowHelp, parser.helpText(), {}};
    if (parser.isSet(version)) {
        return {CommandLine::Action::ShowVersion,
                QCoreApplication::applicationName() + ' ' + QCoreApplication::applicationVersion() +
                    '\n',
                {}};
    }
    if (!parser.positionalArguments().isEmpty())
        return Refused(QStringLiteral("Unexpected argument '%1'.")
                           .arg(parser.positionalArguments().constFirst()));
    const QString file = parser.value(settings);
    if (parser.isSet(settings) && file.isEmpty())
        return Refused("The option '--settings' needs a file name.");
    return {CommandLine::Action::Run, {}, file};
}
