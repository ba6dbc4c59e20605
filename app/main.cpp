#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "app/SettingsFile.h"
#include "app/StartupProblems.h"
#include "app/StartupReport.h"
#include "app/TesselApplication.h"
#include "app/bridge/GuiOperator.h"
#include "app/bridge/RegisterThread.h"
#include "app/window/MainWindow.h"
#include "base/ProcessSecrets.h"
#include "card/CardChannel.h"
#include "link/ReaderLink.h"
#include "register/SqlCardRegister.h"
#include "station/Workstation.h"
#ifndef _WIN32
#include "app/SignalCloser.h"
#include "link/PosixSerialPort.h"
#endif

namespace {

tessel::AppSettings ReadSettings(const QString& namedFile, std::string& path) {
    const std::string named = namedFile.toStdString();
    path = tessel::SettingsPath(named, QCoreApplication::applicationDirPath().toStdString(),
                                TESSEL_SYSTEM_SETTINGS);
    return tessel::ReadSettingsFile(path, !named.empty());
}

// The installed program keeps the register where the package made room for the operators'
// group; a program run from its build folder keeps it in the user's data folder, under a name of
// its own: the application's name is its title, which follows the interface's language.
std::string DefaultRegisterFile(const std::string& settingsPath) {
    if (settingsPath == TESSEL_SYSTEM_SETTINGS) return TESSEL_SYSTEM_REGISTER;
    return (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            "/tessel/register.sqlite")
        .toStdString();
}

// The outbox of results the register could not take: local, beside the default register file.
std::string OutboxFile(const std::string& settingsPath) {
    return QFileInfo(QString::fromStdString(DefaultRegisterFile(settingsPath)))
        .absoluteDir()
        .filePath("register-outbox.jsonl")
        .toStdString();
}

// Until the register opens, no numbered card is issued and each try says why. The register is
// asked on its own thread; the window does not wait for the answer.
void ReportRegister(StartupReport& report, RegisterThread& cards, const std::string& settingsPath,
                    QObject* context) {
    cards.Post<std::string>(
        [](tessel::CardRegister& opened) { return opened.EnsureOpen().Reason(); }, context,
        [&report, &cards, settingsPath](std::optional<std::string> problem) {
            RegisterPlace place;
            place.SettingsFile = settingsPath;
            const tessel::RegisterLocation location = cards.Location();
            if (location.Kind == tessel::RegisterLocation::Engine::Postgresql)
                place.Server = location.Describe();
            else
                place.SqliteFile = location.SqliteFile;
            report.Add(StartupReport::Source::Register,
                       RegisterProblems(problem.value_or(cards.NoAnswerReason()), place));
        });
}

}  // namespace

int main(int argc, char** argv) {
    tessel::KeepSecretsOutOfDumps();
    QCoreApplication::setApplicationName("tessel");
    QCoreApplication::setApplicationVersion(TESSEL_VERSION);
    CommandLine commandLine;
    {
        // A plain application object first: --help and --version need no display.
        QCoreApplication parsing(argc, argv);
        commandLine = ParseCommandLine(QCoreApplication::arguments());
    }
    switch (commandLine.What) {
        case CommandLine::Action::ShowHelp:
        case CommandLine::Action::ShowVersion:
            std::fputs(commandLine.Text.toLocal8Bit().constData(), stdout);
            return 0;
        case CommandLine::Action::Refuse:
            std::fprintf(stderr, "%s\n", commandLine.Text.toLocal8Bit().constData());
            return 2;
        case CommandLine::Action::Run:
            break;
    }

#ifndef _WIN32
    // Declared before the link so that it is destroyed after it: the link's destructor sends the
    // closing command through a port that the provider opened. Windows numbers its COM ports
    // itself, so there the link keeps the platform's ports.
    std::optional<tessel::PosixPortProvider> ports;
#endif
    // The one reader link of the program. It outlives the window (whose destructor detaches
    // itself), and its destructor sends the reader the closing command at program exit.
    tessel::ReaderLink link;

    TesselApplication application(argc, argv);
    try {
#ifndef _WIN32
        SignalCloser signalCloser(link);
#endif
        std::string settingsPath;
        tessel::AppSettings settings = ReadSettings(commandLine.SettingsFile, settingsPath);
        // Every problem found at start, told in one box once the window is up.
        StartupReport report({StartupReport::Source::Settings, StartupReport::Source::Register,
                              StartupReport::Source::Ports});
        report.Add(StartupReport::Source::Settings, SettingsProblems(settings));
        // Made on its own thread, where its connection lives.
        RegisterThread cardRegister(
            [database = settings.RegisterDatabase, passwordFile = settings.RegisterPasswordFile,
             file = DefaultRegisterFile(settingsPath)] {
                return tessel::ConfiguredRegister(database, passwordFile, file);
            },
            OutboxFile(settingsPath));
        ReportRegister(report, cardRegister, settingsPath, &report);
#ifndef _WIN32
        if (signalCloser.CloseRequested()) return 0;
        ports.emplace(settings.Ports);
        tessel::UsePorts(link, *ports);
#endif

        // What the card operations work with: the card channel over the link, the operator in
        // the window, the keys and the register. The window shows them and outlives none.
        tessel::CardChannel channel(link);
        GuiOperator ui;
        tessel::Workstation station{channel,
                                    ui,
                                    std::move(settings.ProgrammingKey),
                                    {},
                                    &cardRegister,
                                    settings.KeyProblem,
                                    std::move(settings.WorkKey),
                                    settings.WorkKeyProblem};
        MainWindow window(link, station, ui, &cardRegister);
        report.Add(StartupReport::Source::Ports, PortProblems(link, settingsPath));
#ifndef _WIN32
        signalCloser.SetWindow(&window);
#endif
        window.show();
        report.WindowShown(&window);
        return application.exec();
    } catch (const std::exception& error) {
        ShowErrorBox(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowErrorBox("Unknown error");
    }
    return 1;
}
