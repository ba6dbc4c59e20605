// The start-up report: every problem found at start in one box, in the window's language, with
// the same text on the error output; the register's problem may come after the window is up.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/StartupReportBox.h"
#include "desk/StartupProblems.h"
#include "link/ExecuteCommand.h"
#include "link/PosixSerialPort.h"
#include "link/ReaderLink.h"
#include "register/SqlCardRegister.h"

namespace {

using tessel::PortProblems;
using tessel::RegisterPlace;
using tessel::RegisterProblems;
using tessel::SettingsProblems;
using tessel::StartupProblem;

// Accepts every start-up box that comes up and keeps what it showed.
class BoxWatcher {
  public:
    BoxWatcher() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box || box->objectName() != "LongMessageBox") return;
            auto* details = box->findChild<QPlainTextEdit*>("Details");
            Boxes.append(box->findChild<QLabel*>("Heading")->text() + "\n\n" +
                         details->toPlainText());
            DetailsScrollSideways = details->horizontalScrollBar()->maximum() > 0;
            box->accept();
        });
        timer_.start();
    }
    QStringList Boxes;
    bool DetailsScrollSideways = false;

  private:
    QTimer timer_;
};

// What the program writes to its error output meanwhile.
class ErrorOutput {
  public:
    ErrorOutput() : saved_(::dup(STDERR_FILENO)) {
        std::fflush(stderr);
        file_.open();
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~ErrorOutput() { Restore(); }
    QString Text() {
        Restore();
        file_.seek(0);
        return QString::fromLocal8Bit(file_.readAll());
    }

  private:
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    int saved_;
    QTemporaryFile file_;
};

void WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

}  // namespace

// The program's name as the system lists the process.
QString ProgramOf(pid_t pid) {
    QFile comm(QString("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

class StartupReportTest : public QObject {
    Q_OBJECT

  private slots:
    // A malformed entry, a programming key that cannot be taken and a register that cannot be
    // opened: one box with all three, which waits for the register's late report, and the same
    // text on the error output.
    void everyProblemInOneBoxOnceEveryoneReported() {
        QTemporaryDir dir;
        const QString settingsPath = dir.filePath("tessel.ini");
        WriteFile(settingsPath, "[ports]\nCOMX=/dev/ttyUSB7\n[keys]\nprogramming=00112233\n");
        const tessel::AppSettings settings =
            tessel::ReadSettingsFile(settingsPath.toStdString(), true);
        // The register's folder cannot be made: a file of that name is in the way.
        WriteFile(dir.filePath("blocker"), "");
        tessel::RegisterLocation location;
        location.SqliteFile = dir.filePath("blocker/register.sqlite").toStdString();
        tessel::SqlCardRegister cards(location, {"desk", "anna"});
        const tessel::RegisterDone opened = cards.EnsureOpen();
        QVERIFY(!opened);

        BoxWatcher watcher;
        ErrorOutput errors;
        StartupReportBox report({StartupReportBox::Source::Settings,
                                 StartupReportBox::Source::Register,
                                 StartupReportBox::Source::Ports});
        QVERIFY(report.Add(StartupReportBox::Source::Settings, SettingsProblems(settings)));
        tessel::ReaderLink link;
        QVERIFY(report.Add(StartupReportBox::Source::Ports, PortProblems(link, settings.Path)));
        QWidget window;
        window.show();
        report.WindowShown(&window);
        QTest::qWait(50);
        QVERIFY(watcher.Boxes.isEmpty());  // the register has not reported yet

        RegisterPlace place;
        place.SqliteFile = location.SqliteFile;
        place.SettingsFile = settings.Path;
        QVERIFY(report.Add(StartupReportBox::Source::Register,
                           RegisterProblems(opened.Reason(), place)));
        QTRY_COMPARE(watcher.Boxes.size(), 1);
        const QString shown = watcher.Boxes[0];
        QCOMPARE(shown, report.Text());
        QVERIFY(!watcher.DetailsScrollSideways);
        QVERIFY(shown.startsWith("При запуске найдены проблемы:\n\n"));
        const QStringList expected = {
            // each problem, its cause, and what to do
            "Ключ программирования недоступен",
            QString::fromStdString(settings.KeyProblem),
            "Записи файла настроек не используются",
            "\"comx\" is not a port name",
            "Исправьте эти записи в файле " + settingsPath,
            "Реестр карт недоступен, карты с номером не выдаются, пока он не откроется:",
            QString::fromStdString(opened.Reason()),
            "Проверьте файл реестра " + QString::fromStdString(location.SqliteFile),
        };
        for (const QString& part : expected) QVERIFY2(shown.contains(part), qPrintable(part));
        QCOMPARE(errors.Text(), shown + "\n");

        // Closed once shown: a late problem is refused and no second box comes.
        QVERIFY(!report.Add(StartupReportBox::Source::Ports, SettingsProblems(settings)));
        QTest::qWait(50);
        QCOMPARE(watcher.Boxes.size(), 1);
    }

    // Told that all is in, the report shows what has come without waiting for the rest; with
    // nothing wrong it shows and writes nothing.
    void allInShowsWhatCameAndNothingWhenAllIsWell() {
        tessel::AppSettings settings = tessel::ParseSettingsText("[keys]\nsize=4\n");
        settings.Path = "/etc/tessel/tessel.ini";
        const struct {
            std::vector<StartupProblem> Problems;
            int Boxes;
        } cases[] = {{SettingsProblems(settings), 1}, {{}, 0}};
        for (const auto& c : cases) {
            BoxWatcher watcher;
            ErrorOutput errors;
            StartupReportBox report(
                {StartupReportBox::Source::Settings, StartupReportBox::Source::Register});
            report.Add(StartupReportBox::Source::Settings, c.Problems);
            QWidget window;
            window.show();
            report.WindowShown(&window);
            QTest::qWait(20);
            QVERIFY(watcher.Boxes.isEmpty());
            report.AllIn();
            QTRY_VERIFY(report.Shown());
            QTest::qWait(20);
            QCOMPARE(watcher.Boxes.size(), c.Boxes);
            const QString written = errors.Text();
            if (c.Boxes == 0) {
                QCOMPARE(written, QString());
                continue;
            }
            QVERIFY(watcher.Boxes[0].contains("line 2: unknown entry in [keys]"));
            QVERIFY(watcher.Boxes[0].contains("/etc/tessel/tessel.ini."));
            QCOMPARE(written, watcher.Boxes[0] + "\n");
        }
    }

    // Another program holds the reader's port: the box says the port is busy and who holds it,
    // and advises to free it, not to connect a reader.
    void busyPortIsToldAsBusyWithItsHolder() {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QCOMPARE(grantpt(master), 0);
        QCOMPARE(unlockpt(master), 0);
        const std::string slave = ptsname(master);
        int ready[2];
        QCOMPARE(pipe(ready), 0);
        const pid_t holder = fork();
        QVERIFY(holder >= 0);
        if (holder == 0) {
            const tessel::OpenResult held = tessel::PosixSerialPort::Open(slave);
            const char done = held.Port ? 'y' : 'n';
            (void)!write(ready[1], &done, 1);
            pause();
            _exit(0);
        }
        // The holder goes however the test ends.
        struct Reaper {
            pid_t Pid;
            ~Reaper() {
                kill(Pid, SIGKILL);
                waitpid(Pid, nullptr, 0);
            }
        } reaper{holder};
        char done = 0;
        QCOMPARE(read(ready[0], &done, 1), ssize_t(1));
        QCOMPARE(done, 'y');

        tessel::PosixPortProvider ports({{1, slave}});
        tessel::ReaderLink link;
        tessel::UsePorts(link, ports);
        tessel::FindReader(link);
        BoxWatcher watcher;
        ErrorOutput errors;
        StartupReportBox report({StartupReportBox::Source::Ports});
        report.Add(StartupReportBox::Source::Ports, PortProblems(link, "/etc/tessel/tessel.ini"));
        QWidget window;
        window.show();
        report.WindowShown(&window);
        QTRY_COMPARE(watcher.Boxes.size(), 1);
        const QString holderName = ProgramOf(holder);
        close(ready[0]);
        close(ready[1]);
        close(master);

        const QString shown = watcher.Boxes[0];
        const QString busy = QString("%1: порт занят, его держит программа %2 (PID %3).")
                                 .arg(QString::fromStdString(slave))
                                 .arg(holderName)
                                 .arg(holder);
        QVERIFY2(shown.contains("Считыватель не найден. Эти порты не открылись:"),
                 qPrintable(shown));
        QVERIFY2(shown.contains(busy), qPrintable(shown));
        QVERIFY2(shown.contains("Считыватель занят другой программой"), qPrintable(shown));
        QVERIFY2(!shown.contains("Подключите считыватель"), qPrintable(shown));
        QVERIFY2(!shown.contains("busy"), qPrintable(shown));
    }
};

QTEST_MAIN(StartupReportTest)
#include "StartupReportTest.moc"
