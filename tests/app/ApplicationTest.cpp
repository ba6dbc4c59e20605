// The application object as the program makes it, on a desktop whose language is English: the
// window's icon, and the window and the operations' messages in English.
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/OperationTexts.h"
#include "app/TesselApplication.h"
#include "app/journal/JournalText.h"
#include "app/window/MainWindow.h"
#include "tests/app/DeskWindow.h"
#include "tests/app/FindControl.h"
#include "tests/support/VirtualReaderFixture.h"

class ApplicationTest : public QObject {
    Q_OBJECT

  private slots:
    void windowsShowTheProgramIcon() {
        QWidget window;
        const QIcon icon = window.windowIcon();
        QVERIFY(!icon.isNull());
        // Drawn, not only named: the SVG must reach pixels for the window manager.
        const QImage image = icon.pixmap(QSize(48, 48)).toImage();
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(48, 48));
        QVERIFY(image.pixelColor(24, 4).alpha() > 0);
    }

    void englishOnlyWhereTheDesktopWantsItBeforeRussian() {
        const struct {
            QStringList Languages;
            bool English;
        } cases[] = {
            {{"en-US", "en"}, true},
            {{"en-GB", "en-Latn-GB"}, true},
            {{"ru-RU", "ru-Cyrl-RU", "ru"}, false},
            {{"ru", "en"}, false},
            {{"de", "de-DE", "en", "en-US"}, true},
            {{"uk", "ru", "en"}, false},
            {{"de-DE"}, false},
            {{"C"}, false},
            {{}, false},
        };
        for (const auto& c : cases) QCOMPARE(PrefersEnglish(c.Languages), c.English);
    }

    void englishDesktopGetsAnEnglishWindow() {
        tessel::test::VirtualReaderFixture reader;
        tessel::test::DeskWindow<> window(reader.Link, tessel::AppSettings{});
        QCOMPARE(QGuiApplication::applicationDisplayName(), QString("Mifare application example"));
        auto* tabs = tessel::test::FindTabs(&window, "Issuing");
        const QStringList captions = {"Card initialisation", "Issuing", "Settings",
                                      "Card test",           "Help",    "Journal"};
        QCOMPARE(tabs->count(), captions.size());
        for (int i = 0; i < tabs->count(); ++i) QCOMPARE(tabs->tabText(i), captions[i]);
        QVERIFY(tessel::test::FindControl<QPushButton>(&window, "Make a working card"));
        QCOMPARE(tessel::test::FindControl<QPushButton>(
                     &window, "Make an initialisation card for a new reader")
                     ->toolTip(),
                 QString("Give the reader's current System Key! For a new reader it is %1 by "
                         "default.")
                     .arg(tessel::kNewReaderSystemKeyText));
        // The reader's own texts stay as the reader link writes them.
        QVERIFY(window.findChild<QLabel*>("StatusPanel0")->text().startsWith("Reader "));

        // An operation's message: personalising with no card in the field.
        QString shown;
        QTimer answer;  // the box comes up once the operation asks
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&shown] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        answer.start();
        QTest::mouseClick(tessel::test::FindControl<QPushButton>(
                              &window, "Switch the card to working configuration"),
                          Qt::LeftButton);
        QTRY_VERIFY(!window.OperationRunning());
        QCOMPARE(shown, QString("No card"));
    }

    // The journal's headers, kinds and outcomes; Qt's own buttons stay as Qt writes them.
    void journalSpeaksEnglish() {
        QCOMPARE(JournalColumns(), QStringList({"Time", "Kind", "UID", "Facility", "Code", "Cell",
                                                "Mode", "Level", "Outcome", "Holds its code",
                                                "Removed", "On the card", "Workstation", "User"}));
        const struct {
            const char* Kind;
            const char* Label;
        } kinds[] = {
            {tessel::kRecordWorkingCard, "working card"},
            {tessel::kRecordPersonalisation, "personalisation"},
            {tessel::kRecordRemoval, "removal"},
        };
        for (const auto& k : kinds) QCOMPARE(JournalKindLabel(k.Kind), QString(k.Label));
        tessel::RegisterRow row;
        row.Entry.Kind = tessel::kRecordWorkingCard;
        row.Entry.Code = 5;
        row.Entry.Outcome = tessel::kOutcomeUnknown;
        row.Live = true;
        const QStringList fields = JournalFields(row);
        QCOMPARE(fields[JournalColumns().indexOf("Outcome")], QString("outcome unknown"));
        QCOMPARE(fields[JournalColumns().indexOf("Holds its code")], QString("yes"));
        QCOMPARE(JournalCsv({}, ',').mid(3).left(16), QByteArray("Time,Time (UTC),"));

        QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("Cancel"));
    }

    void operationTextsWithValuesAreTranslatedWithTheirValues() {
        const struct {
            const char* Shown;
            const char* Expected;
        } cases[] = {
            {"Рабочая карта 239:25604", "Working card 239:25604"},
            {"Рабочая карта -5:0", "Working card -5:0"},
            {"Инициализационная карта для Системных считывателей, Ячейка A",
             "Initialisation card for system readers, cell A"},
            {"ОK!", "OK!"},
            {"Карта уже чистая", "The card is already clean"},
            // A reason at the end may hold blanks.
            {"Реестр карт недоступен, карта с номером не выдаётся: server closed the connection",
             "The card register cannot be reached; no numbered card is issued: server closed the "
             "connection"},
            // Written in English by the operation, or not an operation's text: as it came.
            {"Clean card", "Clean card"},
            {"Рабочая карта 1:2 и ещё", "Рабочая карта 1:2 и ещё"},
        };
        for (const auto& c : cases)
            QCOMPARE(TranslateOperationText(c.Shown), QString::fromUtf8(c.Expected));
    }
};

int main(int argc, char** argv) {
    // The desktop's language, as the program reads it when it starts.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TesselApplication application(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ApplicationTest.moc"
