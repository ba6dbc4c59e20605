#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStringList>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "app/LongMessageBox.h"
#include "app/MainWindow.h"
#include "app/RegisterThread.h"
#include "app/SettingsFile.h"
#include "app/TesselApplication.h"
#include "issue/OperationGuards.h"
#include "link/ReaderLink.h"
#include "link/Wipe.h"
#include "register/SqlCardRegister.h"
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

// One message for everything the settings file could not give, also on the error output for
// whoever started the program from a terminal or a script.
void ReportSettingsProblems(const tessel::AppSettings& settings) {
    if (settings.Problems.empty() && settings.KeyProblem.empty()) return;
    QString heading;
    QStringList details;
    if (!settings.KeyProblem.empty()) {
        heading =
            "The programming key cannot be taken from the settings file. Card operations that "
            "need it are stopped until this is fixed; the others work.";
        details.append(QString::fromStdString(settings.KeyProblem));
    }
    if (!settings.Problems.empty()) {
        if (heading.isEmpty())
            heading =
                "The settings file has entries that cannot be used; the built-in values stand "
                "in for them.";
        else
            details.append(QString());
        for (const std::string& problem : settings.Problems)
            details.append(QString::fromStdString(problem));
    }
    std::fprintf(stderr, "%s\n%s\n", heading.toLocal8Bit().constData(),
                 details.join('\n').toLocal8Bit().constData());
    ShowLongMessage(nullptr,
                    settings.KeyProblem.empty() ? QMessageBox::Warning : QMessageBox::Critical,
                    heading, details.join('\n'));
}

// The installed program keeps the register where the package made room for the operators'
// group; a program run from its build folder keeps it in the user's data folder.
std::string DefaultRegisterFile(const std::string& settingsPath) {
    if (settingsPath == TESSEL_SYSTEM_SETTINGS) return TESSEL_SYSTEM_REGISTER;
    return (QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/register.sqlite")
        .toStdString();
}

// The outbox of results the register could not take: local, beside the default register file.
std::string OutboxFile(const std::string& settingsPath) {
    return QFileInfo(QString::fromStdString(DefaultRegisterFile(settingsPath)))
        .absoluteDir()
        .filePath("register-outbox.jsonl")
        .toStdString();
}

// Said once, also on the error output; until the register opens, no numbered card is issued and
// each try says why. A database's reason can run long, hence the scrollable box. The register
// is asked on its own thread; the window does not wait for the answer.
void ReportRegisterProblem(RegisterThread& cards, QWidget* window) {
    cards.Post<std::string>(
        [](tessel::CardRegister& opened) {
            return opened.EnsureOpen() ? std::string() : opened.Problem();
        },
        window,
        [&cards, window](std::optional<std::string> problem) {
            if (problem && problem->empty()) return;
            const QString heading =
                "Реестр карт недоступен, карты с номером не выдаются, пока он не откроется:";
            const QString details =
                QString::fromStdString(problem.value_or(cards.NoAnswerReason()));
            std::fprintf(stderr, "%s\n%s\n", heading.toLocal8Bit().constData(),
                         details.toLocal8Bit().constData());
            ShowLongMessage(window, QMessageBox::Warning, heading, details);
        });
}

}  // namespace

int main(int argc, char** argv) {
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
        ReportSettingsProblems(settings);
        // Made on its own thread, where its connection lives.
        RegisterThread cardRegister(
            [database = settings.RegisterDatabase, passwordFile = settings.RegisterPasswordFile,
             file = DefaultRegisterFile(settingsPath)] {
                return tessel::ConfiguredRegister(database, passwordFile, file);
            },
            OutboxFile(settingsPath));
#ifndef _WIN32
        if (signalCloser.CloseRequested()) return 0;
        ports.emplace(settings.Ports);
        link.Ports = &*ports;
#endif

        MainWindow window(link, settings, &cardRegister);
        ReportRegisterProblem(cardRegister, &window);
        // The window tells the operator in a box; a terminal or a script reads it here.
        const std::string portProblems = tessel::PortProblemsText(link);
        if (!portProblems.empty()) std::fprintf(stderr, "%s\n", portProblems.c_str());
#ifndef _WIN32
        signalCloser.SetWindow(&window);
#endif
        window.show();
        const int status = application.exec();
        tessel::Wipe(settings.ProgrammingKey);
        return status;
    } catch (const std::exception& error) {
        ShowErrorBox(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowErrorBox("Unknown error");
    }
    return 1;
}
