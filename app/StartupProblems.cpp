#include "app/StartupProblems.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "link/PortProblems.h"
#include "link/ReaderLink.h"

namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

QString JoinGroup(const QString& group) {
    return QCoreApplication::translate(
               "StartupProblems",
               "Попросите администратора добавить вас в группу %1, затем войдите в систему "
               "заново: новая группа действует со следующего входа.")
        .arg(group);
}

// The file, or the nearest folder above it that exists: what decides whether it can be made.
QFileInfo ExistingPlace(const QString& path) {
    QFileInfo place(path);
    while (!place.exists() && !place.isRoot() && place.absolutePath() != place.absoluteFilePath())
        place = QFileInfo(place.absolutePath());
    return place;
}

}  // namespace

std::vector<StartupProblem> SettingsProblems(const tessel::AppSettings& settings) {
    std::vector<StartupProblem> problems;
    const QString file = QDir::toNativeSeparators(Text(settings.Path));
    const QString keyRemedy =
        settings.KeyReaderGroup.empty()
            ? QCoreApplication::translate("StartupProblems", "Исправьте файл настроек %1.")
                  .arg(file)
            : JoinGroup(Text(settings.KeyReaderGroup));
    // A file that could not be read takes both keys: one entry says so.
    const bool bothKeys = settings.WorkKeyProblem == settings.KeyProblem;
    if (!settings.KeyProblem.empty()) {
        problems.push_back(
            {bothKeys ? QCoreApplication::translate(
                            "StartupProblems",
                            "Ключ программирования и рабочий ключ недоступны: операции с картами, "
                            "которым они нужны, не выполняются, пока это не исправлено; остальные "
                            "работают.")
                      : QCoreApplication::translate(
                            "StartupProblems",
                            "Ключ программирования недоступен: операции с картами, которым он "
                            "нужен, не выполняются, пока это не исправлено; остальные работают."),
             Text(settings.KeyProblem), keyRemedy});
    }
    if (!settings.WorkKeyProblem.empty() && !bothKeys) {
        problems.push_back(
            {QCoreApplication::translate("StartupProblems",
                                         "Рабочий ключ из файла настроек недоступен: операции с "
                                         "ним не выполняются, пока это не исправлено или в списке "
                                         "«Ключ:» не выбран другой ключ."),
             Text(settings.WorkKeyProblem), keyRemedy});
    }
    if (!settings.Problems.empty()) {
        QStringList lines;
        for (const std::string& line : settings.Problems) lines.append(Text(line));
        problems.push_back(
            {QCoreApplication::translate("StartupProblems",
                                         "Записи файла настроек не используются, вместо них "
                                         "действуют встроенные значения:"),
             lines.join('\n'),
             QCoreApplication::translate("StartupProblems", "Исправьте эти записи в файле %1.")
                 .arg(file)});
    }
    return problems;
}

std::vector<StartupProblem> RegisterProblems(const std::string& problem,
                                             const RegisterPlace& place) {
    if (problem.empty()) return {};
    const QString settingsFile = QDir::toNativeSeparators(Text(place.SettingsFile));
    QString remedy;
    if (!place.Server.empty()) {
        remedy = QCoreApplication::translate("StartupProblems",
                                             "Проверьте, что сервер %1 работает и доступен с "
                                             "этого рабочего места, или исправьте раздел "
                                             "[register] файла %2.")
                     .arg(Text(place.Server), settingsFile);
    } else if (place.SqliteFile.empty()) {
        remedy =
            QCoreApplication::translate("StartupProblems", "Исправьте раздел [register] файла %1.")
                .arg(settingsFile);
    } else {
        // The register is shared through its file's group: the file and its folder, where the
        // database keeps its journal, must both be writable.
        const QFileInfo file = ExistingPlace(Text(place.SqliteFile));
        const QFileInfo folder = file.isDir() ? file : QFileInfo(file.absolutePath());
        if (!file.isWritable() || !folder.isWritable()) {
            remedy = JoinGroup(file.group()) + ' ' +
                     QCoreApplication::translate("StartupProblems", "Файл реестра: %1.")
                         .arg(QDir::toNativeSeparators(Text(place.SqliteFile)));
        } else {
            remedy = QCoreApplication::translate("StartupProblems",
                                                 "Проверьте файл реестра %1 или назовите другой "
                                                 "в разделе [register] файла %2.")
                         .arg(QDir::toNativeSeparators(Text(place.SqliteFile)), settingsFile);
        }
    }
    return {{QCoreApplication::translate(
                 "StartupProblems",
                 "Реестр карт недоступен, карты с номером не выдаются, пока он не откроется:"),
             Text(problem), remedy}};
}

std::vector<StartupProblem> PortProblems(const tessel::ReaderLink& link,
                                         const std::string& settingsFile) {
    const std::vector<std::string> lines = tessel::PortProblemLines(link);
    if (lines.empty()) return {};
    QStringList causes;
    for (const std::string& line : lines) causes.append(Text(line));
    return {{QCoreApplication::translate("StartupProblems",
                                         "Считыватель не найден. Эти порты не открылись:"),
             causes.join('\n'),
             QCoreApplication::translate("StartupProblems",
                                         "Подключите считыватель или назовите его порт в разделе "
                                         "[ports] файла %1.")
                 .arg(QDir::toNativeSeparators(Text(settingsFile)))}};
}
