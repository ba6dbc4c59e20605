// The application object as the program makes it, on a desktop whose language is English: the
// window's icon, and the window, the operations' messages and the start-up texts in English.
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <memory>
#include <utility>
#include <vector>

#include "app/DeskTexts.h"
#include "app/TesselApplication.h"
#include "app/journal/JournalText.h"
#include "app/tabs/HelpTab.h"
#include "app/text/HelpDocument.h"
#include "app/text/OperationTexts.h"
#include "app/window/MainWindow.h"
#include "desk/JournalCsv.h"
#include "station/OperatorTextEncoding.h"
#include "tests/app/DeskWindow.h"
#include "tests/app/FindControl.h"
#include "tests/support/VirtualReaderFixture.h"

namespace {

const char* const kShippedHelp = TESSEL_HELP_DIR;

QStringList Blocks(const QTextDocument& document) {
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks << block.text();
    return blocks;
}

}  // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

  private slots:
    // The English window shows HELP.en.rtf; without a readable one, the Russian page.
    void helpPageInTheWindowsLanguage() {
        const struct {
            const char* Case;
            const char* EnglishPage;  // nullptr: no HELP.en.rtf
            const char* Shown;
        } cases[] = {
            {"english", "HELP.en.rtf", "Batch issuing"},
            {"missing", nullptr, "Серийная выдача"},
            {"broken", "", "Серийная выдача"},
        };
        for (const auto& c : cases) {
            QTemporaryDir folder;
            QVERIFY(QFile::copy(kShippedHelp + QString("/HELP.rtf"), folder.filePath("HELP.rtf")));
            if (c.EnglishPage && *c.EnglishPage) {
                QVERIFY(QFile::copy(kShippedHelp + QString("/") + c.EnglishPage,
                                    folder.filePath("HELP.en.rtf")));
            } else if (c.EnglishPage) {
                QFile broken(folder.filePath("HELP.en.rtf"));
                QVERIFY(broken.open(QIODevice::WriteOnly));
                broken.write("not rtf at all");
            }
            HelpTab tab(folder.path());
            const QStringList blocks = Blocks(*tab.findChild<QTextEdit*>("RichEdit1")->document());
            QVERIFY2(blocks.contains(QString::fromUtf8(c.Shown)), c.Case);
        }
    }

    // Both shipped pages read, and each has a heading for every part of the tool.
    void shippedHelpCoversTheTool() {
        const struct {
            const char* File;
            QStringList Headings;
        } pages[] = {
            {"HELP.rtf",
             {"Вкладка «Инициализация карт»", "Вкладка «Эмиссия»", "Вкладка «Настройки»",
              "Вкладка «Тест карты»", "Реестр", "Вкладка «Журнал»", "Экспорт CSV...",
              "Серийная выдача", "Карта утеряна", "Если что-то не получается"}},
            {"HELP.en.rtf",
             {"The “Card initialisation” tab", "The “Issuing” tab", "The “Settings” tab",
              "The “Card test” tab", "Register", "The “Journal” tab", "Export CSV...",
              "Batch issuing", "Card lost", "If something goes wrong"}},
        };
        for (const auto& page : pages) {
            QFile file(kShippedHelp + QString("/") + page.File);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            const auto read = tessel::ReadRtf(
                std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
            QVERIFY2(read, page.File);
            QTextDocument document;
            FillTextDocument(document, *read);
            QStringList headings;
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
                if (block.begin() != block.end() &&
                    block.begin().fragment().charFormat().font().bold())
                    headings << block.text();
            QCOMPARE(headings.mid(1), page.Headings);
        }
    }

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
        QCOMPARE(tessel::JournalCsv({}, ',', WindowLanguage()).substr(3, 16),
                 std::string("Time,Time (UTC),"));

        QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("Cancel"));
    }

    // The English window shows every text the operations and the workstation core say in
    // English; a text said in English is shown as it is.
    void everyTextHasItsTranslation() {
        std::vector<std::pair<QString, QString>> texts;  // as said, as shown
        for (size_t i = 0; i < tessel::kTextIdCount; ++i) {
            const auto id = static_cast<tessel::TextId>(i);
            texts.emplace_back(QString::fromUtf8(tessel::TextPattern(id)), TranslatedText(id));
        }
        for (size_t i = 0; i < tessel::kDeskTextIdCount; ++i) {
            const auto id = static_cast<tessel::DeskTextId>(i);
            texts.emplace_back(QString::fromUtf8(tessel::DeskTextPattern(id)),
                               TranslatedDeskText(id));
        }
        for (const auto& [said, shown] : texts) {
            QVERIFY(!said.isEmpty());
            const bool russian = said.contains(QRegularExpression("\\p{Cyrillic}"));
            if (!russian) {
                QCOMPARE(shown, said);
                continue;
            }
            QVERIFY2(shown != said && !shown.contains(QRegularExpression("\\p{Cyrillic}")),
                     qPrintable(said));
        }
    }

    void deskTextsAreTranslatedWithTheirValues() {
        using tessel::DeskTextId;
        const struct {
            tessel::DeskText Said;
            const char* Expected;
        } cases[] = {
            {DeskTextId::StartupProblemsFound, "Problems found at start:"},
            {{DeskTextId::CheckRegisterFile, {"/var/lib/tessel/register.db", "/etc/tessel.ini"}},
             "Check the register file /var/lib/tessel/register.db, or name another one in the "
             "[register] section of the file /etc/tessel.ini."},
            // A value is put in as it is, even one that looks like a place for another value.
            {{DeskTextId::JoinGroupForRegisterFile, {"%2", "cards.db"}},
             "Ask your administrator to add you to group %2, then log in again: a new group takes "
             "effect at the next login. Register file: cards.db."},
            // Said in English: as it is.
            {{DeskTextId::ProgrammingKeyNote, {"no such file"}},
             "Programming key unavailable: no such file"},
        };
        for (const auto& c : cases)
            QCOMPARE(TranslatedDeskText(c.Said), QString::fromUtf8(c.Expected));
    }

    void operationTextsAreTranslatedWithTheirValues() {
        using tessel::TextId;
        const struct {
            tessel::OperatorText Said;
            const char* Expected;
        } cases[] = {
            {{TextId::WorkingCardNumber, {"239", "25604"}}, "Working card 239:25604"},
            {{TextId::WorkingCardNumber, {"-5", "0"}}, "Working card -5:0"},
            {{TextId::SystemReaderCard, {"A"}}, "Initialisation card for system readers, cell A"},
            {TextId::Personalised, "OK!"},
            {TextId::AlreadyClean, "The card is already clean"},
            {{TextId::RegisterUnavailable, {"server closed the connection"}},
             "The card register cannot be reached; no numbered card is issued: server closed the "
             "connection"},
            // A value is put in as it is, even one that looks like a place for another value.
            {{TextId::CodeJustTaken, {"%2", "04.11"}},
             "Code %2 has just been issued to card UID 04.11 at another workstation"},
            // Said in English: as it is.
            {TextId::CleanCardFound, "Clean card"},
            {{TextId::ProgrammingKeyUnavailable, {"no such file"}},
             "Programming key unavailable: no such file. No card operation that needs the key "
             "runs until this is fixed."},
        };
        for (const auto& c : cases) QCOMPARE(TranslatedText(c.Said), QString::fromUtf8(c.Expected));
    }

    // The journal shows what a card holds in English when the register kept it by its text's
    // identifier; a row that the program before kept in Russian is shown as it is.
    void storedTextsAreTranslatedWithTheirValues() {
        using tessel::TextId;
        const struct {
            std::string Stored;
            const char* Expected;
        } cases[] = {
            {tessel::EncodeOperatorText({TextId::HoldsBlockOrZeros, {"8"}}),
             "block 8: former content or zeros"},
            {tessel::EncodeOperatorText({TextId::HoldsWorkKeyAndBlock, {"2", "9"}}),
             "sector 2: work key; block 9: former content or the new number"},
            {tessel::EncodeOperatorText(TextId::HoldsProgrammingKeysPart),
             "sector 1: keys partly the programming key"},
            {"блок 8: прежнее содержимое или нули", "блок 8: прежнее содержимое или нули"},
            {"", ""},
        };
        const qsizetype onCard = JournalColumns().indexOf("On the card");
        QVERIFY(onCard >= 0);
        for (const auto& c : cases) {
            tessel::RegisterRow row;
            row.Entry.CardHolds = c.Stored;
            QCOMPARE(JournalFields(row)[onCard], QString::fromUtf8(c.Expected));
        }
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
